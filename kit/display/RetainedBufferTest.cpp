/*
 * Checks the retained buffer on its own, without a display or threads. Source images carry each
 * pixel's coordinates in its colour, so a misplaced copy shows at once. The pending list is read
 * through TakePending, which also empties it, so each check starts the next step from a clean
 * list.
 */
#include "kit/display/RetainedBuffer.h"
#include "kit/support/testing/TempFolder.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstring>
#include <filesystem>

namespace kit {
namespace {

// An image whose every pixel tells where it came from.
std::vector<uint8> Source(int32 width, int32 height, int32 stride)
{
	// Padding bytes keep the value 0xee, so a copy that ignored the stride would bring them in.
	// Pixel 7,5 is 0xff000705: x in the second-lowest byte, y in the lowest.
	std::vector<uint8> bytes(size_t(stride) * height, 0xee);
	for (int32 y = 0; y < height; y++) {
		for (int32 x = 0; x < width; x++) {
			uint32 p = 0xff000000u | uint32(x) << 8 | uint32(y);
			std::memcpy(&bytes[size_t(y) * stride + size_t(x) * 4], &p, 4);
		}
	}
	return bytes;
}

TEST(RetainedBufferTest, CopiesOnlyDirtyPartsAndClipsThem)
{
	RetainedBuffer buffer;
	const int32 w = 8, h = 6, stride = w * 4 + 12;  // a padded stride
	std::vector<uint8> src = Source(w, h, stride);
	// The first part covers columns 2 to 4 and rows 1 to 2, so 4,2 is its last pixel and 5,1 lies
	// just outside.
	ASSERT_EQ(buffer.Update(src.data(), stride, w, h, {{2, 1, 3, 2}, {6, 4, 10, 10}}), B_OK);
	const RetainedBuffer::Image& image = buffer.Pixels();
	EXPECT_EQ(image.At(2, 1), 0xff000201u);
	EXPECT_EQ(image.At(4, 2), 0xff000402u);
	EXPECT_EQ(image.At(7, 5), 0xff000705u);  // the clipped rectangle's corner
	EXPECT_EQ(image.At(0, 0), 0xffffffffu);  // never presented: white
	EXPECT_EQ(image.At(5, 1), 0xffffffffu);
	// A new size resets the buffer and asks for all of it to be pushed.
	EXPECT_EQ(buffer.TakePending(), (std::vector<IntRect>{{0, 0, w, h}}));
	// A stride wider than the new 4 x 4 size is fine. With no dirty parts nothing is copied, so
	// 2,1, filled earlier, must be white again.
	ASSERT_EQ(buffer.Update(src.data(), stride, 4, 4, {}), B_OK);
	EXPECT_EQ(buffer.TakePending(), (std::vector<IntRect>{{0, 0, 4, 4}}));
	EXPECT_EQ(buffer.Pixels().At(2, 1), 0xffffffffu);
}

TEST(RetainedBufferTest, RefusesBadImages)
{
	RetainedBuffer buffer;
	std::vector<uint8> src(64);
	EXPECT_EQ(buffer.Update(nullptr, 16, 4, 4, {}), B_BAD_VALUE);
	// Four pixels need 16 bytes a row, and 8 is less.
	EXPECT_EQ(buffer.Update(src.data(), 8, 4, 4, {}), B_BAD_VALUE);  // stride too small
	EXPECT_EQ(buffer.Update(src.data(), 16, 0, 4, {}), B_BAD_VALUE);
	EXPECT_EQ(buffer.Width(), 0);
}

TEST(RetainedBufferTest, MergesOverlappingPendingParts)
{
	RetainedBuffer buffer;
	std::vector<uint8> src = Source(20, 20, 80);
	buffer.Update(src.data(), 80, 20, 20, {});
	// Drops the whole-buffer part left by the first Update, which would swallow the rectangles
	// marked next.
	buffer.TakePending();
	buffer.MarkPending({0, 0, 5, 5});
	buffer.MarkPending({10, 10, 5, 5});
	// Covers 4 to 10 both ways. Joined with the first it makes {0, 0, 11, 11}, and that joined
	// with the second makes {0, 0, 15, 15}.
	buffer.MarkPending({4, 4, 7, 7});  // meets both
	buffer.MarkPending({30, 30, 5, 5});  // outside
	EXPECT_EQ(buffer.TakePending(), (std::vector<IntRect>{{0, 0, 15, 15}}));
	EXPECT_TRUE(buffer.TakePending().empty());
}

TEST(RetainedBufferTest, PngKeepsThePixels)
{
	RetainedBuffer buffer;
	std::vector<uint8> src = Source(5, 3, 20);
	buffer.Update(src.data(), 20, 5, 3, {{0, 0, 5, 3}});
	const kit::testing::TempFolder temp("retained");
	const std::string path = temp / "picture.png";
	ASSERT_EQ(buffer.Pixels().WritePng(path), B_OK);
	RetainedBuffer::Image back;
	ASSERT_EQ(RetainedBuffer::Image::ReadPng(path, back), B_OK);
	std::filesystem::remove(path);
	EXPECT_EQ(back.width, 5);
	EXPECT_EQ(back.height, 3);
	EXPECT_EQ(back.pixels, buffer.Pixels().pixels);
	// The file has been removed, so reading it again must fail.
	EXPECT_NE(RetainedBuffer::Image::ReadPng(path, back), B_OK);
}

}  // namespace
}  // namespace kit
