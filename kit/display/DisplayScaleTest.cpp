#include "kit/display/DisplayScale.h"

#include <gtest/gtest.h>

namespace kit {
namespace {

TEST(DisplayScaleTest, ACompositorsScaleIsWholeOrAFraction)
{
	struct Case {
		int32 scale120;
		DisplayScale expected;
	} cases[] = {
		{0, {1, 1.0, 0}},  // none asked for
		{120, {1, 1.0, 0}}, {240, {2, 1.0, 0}}, {360, {3, 1.0, 0}}, {150, {1, 1.0, 1.25}},
		{180, {2, 1.0, 1.5}}, {210, {2, 1.0, 1.75}},
		{90, {1, 1.0, 0.75}},  // below one: pictures still at their own size
	};
	for (const Case& c : cases) {
		EXPECT_EQ(ScaleFrom120ths(c.scale120), c.expected) << c.scale120;
		EXPECT_DOUBLE_EQ(ScaleFrom120ths(c.scale120).Factor(), c.scale120 ? c.scale120 / 120.0 : 1);
	}
}

// The compositor expects an image of the logical size times the scale, rounded.
TEST(DisplayScaleTest, AnImageHasTheLogicalSizeTimesTheScaleRounded)
{
	EXPECT_EQ(DeviceLength(369, 1.0), 369);
	EXPECT_EQ(DeviceLength(369, 2.0), 738);
	EXPECT_EQ(DeviceLength(369, 1.25), 461);  // 461.25
	EXPECT_EQ(DeviceLength(369, 1.5), 554);  // 553.5, halves up
	EXPECT_EQ(DeviceLength(132, 1.75), 231);
}

TEST(DisplayScaleTest, AChangedSpanCoversEveryDevicePixelItTouches)
{
	int32 from, to;
	DeviceSpan(3, 2, 1.5, from, to);  // 4.5 .. 7.5
	EXPECT_EQ(from, 4);
	EXPECT_EQ(to, 8);
	DeviceSpan(4, 4, 2.0, from, to);  // whole pixels stay exact
	EXPECT_EQ(from, 8);
	EXPECT_EQ(to, 16);
	// Neighbouring spans leave no pixel between them uncovered.
	for (double factor : {1.25, 1.5, 1.75}) {
		for (int32 start = 0; start < 100; start++) {
			int32 endOfThis, startOfNext, unused;
			DeviceSpan(start, 1, factor, unused, endOfThis);
			DeviceSpan(start + 1, 1, factor, startOfNext, unused);
			ASSERT_GE(endOfThis, startOfNext) << factor << " " << start;
		}
	}
}

}  // namespace
}  // namespace kit
