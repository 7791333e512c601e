// Rectangles with inclusive edges.
#include <gtest/gtest.h>

#include "kit/support/Rect.h"

// Walks the inclusive-edge rule through BRect's size, containment, intersection, inset and offset.
TEST(RectTest, EdgesAreInclusive)
{
	BRect r(0, 0, 31, 31);
	EXPECT_EQ(r.Width(), 31);
	EXPECT_EQ(r.IntegerWidth(), 31);
	EXPECT_TRUE(r.Contains(BPoint(0, 0)));
	EXPECT_TRUE(r.Contains(BPoint(31, 31)));
	EXPECT_FALSE(r.Contains(BPoint(32, 0)));
	EXPECT_FALSE(r.Contains(BPoint(0, -0.5f)));

	// Touching at x = 10 leaves a rectangle of width 0, which is still valid.
	EXPECT_EQ(BRect(0, 0, 10, 10) & BRect(10, 5, 20, 20), BRect(10, 5, 10, 10));
	EXPECT_TRUE(BRect(0, 0, 10, 10).Intersects(BRect(10, 10, 20, 20)));
	// One further, 11 lies beyond 10, so no edge is shared.
	EXPECT_FALSE(BRect(0, 0, 10, 10).Intersects(BRect(11, 0, 20, 20)));
	EXPECT_EQ(BRect(0, 0, 10, 10).InsetByCopy(2, 3), BRect(2, 3, 8, 7));
	EXPECT_EQ(BRect(0, 0, 10, 10).OffsetByCopy(5, -5), BRect(5, -5, 15, 5));
}
