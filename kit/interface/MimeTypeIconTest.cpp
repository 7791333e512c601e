/*
 * Fetches icons for real types through BMimeType::GetIcon and examines the resulting pixels, then
 * the error codes. The successful cases need a MIME database and an icon theme on the machine that
 * cover these types. The detail scale is shared by the whole process, and the scale test counts on
 * it not having been raised before it starts.
 */
#include <gtest/gtest.h>

#include "kit/interface/Bitmap.h"
#include "kit/interface/ColorMap.h"
#include "kit/storage/MimeType.h"

namespace {

struct IconCase {
	const char* type;
	icon_size size;
};

TEST(MimeTypeIconTest, AliasGetsTheThemesIconMappedOntoTheColourMap)
{
	for (IconCase c : {IconCase{"application/x-zip-compressed", B_LARGE_ICON},
			 IconCase{"application/zip", B_MINI_ICON}, IconCase{"text/plain", B_LARGE_ICON}}) {
		int32 size = int32(c.size);
		// BRect includes its right and bottom edges, so 0 to 31 makes 32 pixels.
		BBitmap icon(BRect(0, 0, size - 1, size - 1), B_CMAP8);
		ASSERT_EQ(BMimeType(c.type).GetIcon(&icon, c.size), B_OK) << c.type;
		EXPECT_EQ(icon.ColorSpace(), B_CMAP8);
		EXPECT_EQ(icon.Bounds(), BRect(0, 0, size - 1, size - 1));

		const uint8* bits = static_cast<const uint8*>(icon.Bits());
		auto at = [&](int32 x, int32 y) { return bits[y * icon.BytesPerRow() + x]; };
		// Transparent corners show that empty pixels get the magic index and not the nearest
		// colour.
		for (auto [x, y] : {std::pair{0, 0}, {size - 1, 0}, {0, size - 1}, {size - 1, size - 1}})
			EXPECT_EQ(at(x, y), B_TRANSPARENT_MAGIC_CMAP8) << c.type << " corner " << x << "," << y;
		int opaque = 0;
		for (int32 y = 0; y < size; y++) {
			for (int32 x = 0; x < size; x++)
				opaque += at(x, y) != B_TRANSPARENT_MAGIC_CMAP8;
		}
		// A large icon needs more than 256 of its 1024 pixels drawn, so a blank result fails.
		EXPECT_GT(opaque, size * size / 4) << c.type;
	}
}

TEST(MimeTypeIconTest, OnAScreenOfScaleTwoTheIconCarriesTheThemesPictureAtTwiceTheSize)
{
	BBitmap icon(BRect(0, 0, 31, 31), B_CMAP8);
	ASSERT_EQ(BMimeType("application/zip").GetIcon(&icon, B_LARGE_ICON), B_OK);
	EXPECT_EQ(icon.kit_Detail(), nullptr) << "no screen needs more than the bits yet";

	// The scale is part of the icon cache's key, so the next call does not get the entry kept
	// without a detail.
	kit::SetDetailScale(2);
	ASSERT_EQ(BMimeType("application/zip").GetIcon(&icon, B_LARGE_ICON), B_OK);
	const kit::BitmapDetail* detail = icon.kit_Detail();
	ASSERT_NE(detail, nullptr);
	EXPECT_EQ(detail->width, 64);
	EXPECT_EQ(detail->height, 64);
	int opaque = 0;
	// The top byte of a pixel is its alpha.
	for (uint32 pixel : detail->pixels)
		opaque += (pixel >> 24) != 0;
	EXPECT_GT(opaque, 64 * 64 / 4);
	// New bits drop the picture they no longer match.
	uint8 index = 0;
	// Replacing a single byte is enough to drop the detail.
	icon.SetBits(&index, 1, 0, B_CMAP8);
	EXPECT_EQ(icon.kit_Detail(), nullptr);
}

TEST(MimeTypeIconTest, Failures)
{
	BBitmap icon(BRect(0, 0, 31, 31), B_CMAP8);
	// Not a type at all.
	EXPECT_EQ(BMimeType("not a type").GetIcon(&icon, B_LARGE_ICON), B_BAD_VALUE);
	EXPECT_EQ(BMimeType().GetIcon(&icon, B_LARGE_ICON), B_BAD_VALUE);
	// A well-formed type that the database does not know has no icon of its own.
	EXPECT_EQ(BMimeType("application/x-archiver-none").GetIcon(&icon, B_LARGE_ICON),
		B_ENTRY_NOT_FOUND);
	// No bitmap, or one the icon cannot go into.
	EXPECT_EQ(BMimeType("application/zip").GetIcon(nullptr, B_LARGE_ICON), B_BAD_VALUE);
	// GetIcon writes one colour map index per pixel, so it takes only B_CMAP8.
	BBitmap rgba(BRect(0, 0, 31, 31), B_RGBA32);
	EXPECT_EQ(BMimeType("application/zip").GetIcon(&rgba, B_LARGE_ICON), B_BAD_VALUE);
}

}  // namespace
