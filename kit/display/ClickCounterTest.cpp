/*
 * Feeds made-up times and positions to one counter per test, so the order of the presses matters.
 */
#include "kit/display/ClickCounter.h"

#include <gtest/gtest.h>

namespace kit {
namespace {

TEST(ClickCounterTest, CountsQuickPressesOfOneButtonInPlace)
{
	ClickCounter counter;
	EXPECT_EQ(counter.Press(1, 10, 10, 1000), 1);
	EXPECT_EQ(counter.Press(1, 12, 9, 1300), 2);
	// The limit runs from the previous press: 400 ms, not 700 from the first.
	EXPECT_EQ(counter.Press(1, 12, 9, 1700), 3);
	// Too late, too far, another button: each starts again.
	EXPECT_EQ(counter.Press(1, 12, 9, 2300), 1);
	EXPECT_EQ(counter.Press(1, 20, 9, 2400), 1);
	EXPECT_EQ(counter.Press(2, 20, 9, 2500), 1);
	counter.Reset();
	// Without the reset this would count 2.
	EXPECT_EQ(counter.Press(2, 20, 9, 2600), 1);
}

TEST(ClickCounterTest, SurvivesTheServerClockWrapping)
{
	ClickCounter counter;
	EXPECT_EQ(counter.Press(1, 0, 0, 0xffffff00u), 1);
	// The unsigned difference is 0x110, or 272 ms, within the 500 allowed.
	EXPECT_EQ(counter.Press(1, 0, 0, 0x00000010u), 2);
}

}  // namespace
}  // namespace kit
