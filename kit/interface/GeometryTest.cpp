// Tints, the colour map and bitmap layouts.
#include <gtest/gtest.h>

#include "kit/interface/Bitmap.h"
#include "kit/interface/ColorMap.h"
#include "kit/interface/InterfaceDefs.h"

// The step is a share of the distance left to the end: lightening 100 to 164 covers 64 of the 155
// up to white, and darkening 200 to 171 takes 29 of the 200 down to black.
TEST(TintTest, MovesLinearlyTowardWhiteOrBlack)
{
	struct Case {
		uint8 value;
		float tint;
		uint8 expected;
	} cases[] = {
		{216, B_DARKEN_2_TINT, 152},  // the stripe of the program's views
		{216, B_NO_TINT, 216},
		{216, B_DARKEN_MAX_TINT, 0},
		{216, B_LIGHTEN_MAX_TINT, 255},
		{0, B_LIGHTEN_2_TINT, 157},
		{200, B_DARKEN_1_TINT, 171},
		{100, B_LIGHTEN_1_TINT, 164},
	};
	for (const Case& c : cases) {
		rgb_color tinted = tint_color(make_color(c.value, c.value, c.value, 77), c.tint);
		EXPECT_EQ(tinted.red, c.expected) << int(c.value) << " by " << c.tint;
		EXPECT_EQ(tinted.blue, c.expected);
		EXPECT_EQ(tinted.alpha, 77) << "alpha is kept";
	}
}

TEST(ColorMapTest, PaletteColoursMapBackToThemselves)
{
	const color_map* map = system_colors();
	// Stops before index 255, the transparent one, which is checked by itself below. Colours are
	// compared, not indices, so two entries of the same colour would still pass.
	for (int i = 0; i < 255; i++) {
		rgb_color c = map->color_list[i];
		EXPECT_EQ(color_for_index(index_for_color(c)), c) << "index " << i;
	}
	EXPECT_EQ(color_for_index(B_TRANSPARENT_MAGIC_CMAP8), B_TRANSPARENT_COLOR);
	// The low alpha decides here, whatever the red, green and blue are.
	EXPECT_EQ(index_for_color(make_color(10, 200, 30, 100)), B_TRANSPARENT_MAGIC_CMAP8);
	// A colour outside the palette goes to a near entry: 250, 3, 2 lands on pure red.
	EXPECT_EQ(color_for_index(index_for_color(250, 3, 2)), make_color(255, 0, 0));
	EXPECT_EQ(color_for_index(index_for_color(ui_color(B_PANEL_BACKGROUND_COLOR))),
		ui_color(B_PANEL_BACKGROUND_COLOR));
	// The 15-bit table agrees with the exact search on a colour of the cube.
	EXPECT_EQ(map->index_map[(31 << 10) | (31 << 5) | 31], index_for_color(255, 255, 255));
}

TEST(BitmapTest, RowsArePaddedToFourBytes)
{
	// Bounds include both edges, so 0 to 29 is 30 pixels: at one byte each, 30 is padded to 32,
	// and two rows make 64. The last case starts at 5, not 0: 5 to 7 is 3 pixels of four bytes, 12
	// in its single row.
	struct Case {
		BRect bounds;
		color_space space;
		int32 bytesPerRow;
		int32 length;
	} cases[] = {
		{BRect(0, 0, 31, 31), B_CMAP8, 32, 32 * 32},
		{BRect(0, 0, 29, 1), B_CMAP8, 32, 64},
		{BRect(0, 0, 9, 9), B_RGBA32, 40, 400},
		{BRect(5, 5, 7, 5), B_RGB32, 12, 12},
	};
	for (const Case& c : cases) {
		BBitmap bitmap(c.bounds, c.space);
		ASSERT_TRUE(bitmap.IsValid());
		EXPECT_EQ(bitmap.BytesPerRow(), c.bytesPerRow);
		EXPECT_EQ(bitmap.BitsLength(), c.length);
		EXPECT_EQ(bitmap.ColorSpace(), c.space);
	}
	BBitmap icon(BRect(0, 0, 31, 31), B_CMAP8);
	EXPECT_EQ(icon.Bounds(), BRect(0, 0, 31, 31));
	EXPECT_EQ(static_cast<const uint8*>(icon.Bits())[0], B_TRANSPARENT_MAGIC_CMAP8)
		<< "a new colour-mapped bitmap is transparent";

	// With inclusive edges, a right edge of -1 from a left of 0 leaves a width of 0.
	EXPECT_FALSE(BBitmap(BRect(0, 0, -1, 5), B_CMAP8).IsValid());
	EXPECT_FALSE(BBitmap(BRect(0, 0, 5, 5), B_NO_COLOR_SPACE).IsValid());
	// An invalid bitmap has no pixel memory, so IsValid must be checked before its bits are
	// indexed.
	EXPECT_EQ(BBitmap(BRect(0, 0, 5, 5), B_NO_COLOR_SPACE).Bits(), nullptr);
}
