/*
 * Keeps a process-wide detail scale that can only grow, and the pixel storage of bitmaps. The
 * constructor settles size, row length and status together; a refused bitmap holds no pixels, and
 * SetBits checks the status before it writes.
 */
#include "kit/interface/Bitmap.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <limits>

#include "kit/interface/ColorMap.h"

namespace kit {

namespace {

constinit std::atomic<int32> sDetailScale{1};

}  // namespace

void SetDetailScale(int32 scale)
{
	scale = std::clamp<int32>(scale, 1, 8);
	int32 now = sDetailScale.load();
	// A failed exchange reloads now, so a larger scale stored meanwhile by another thread ends the
	// loop instead of being overwritten.
	while (scale > now && !sDetailScale.compare_exchange_weak(now, scale)) {
	}
}

int32 DetailScale()
{
	return sDetailScale.load();
}

}  // namespace kit

BBitmap::BBitmap(BRect bounds, color_space space, bool, bool)
{
	if (!bounds.IsValid() || !std::isfinite(bounds.left) || !std::isfinite(bounds.right)
		|| !std::isfinite(bounds.top) || !std::isfinite(bounds.bottom)) {
		fStatus = B_BAD_VALUE;
		return;
	}
	int32 bytesPerPixel;
	switch (space) {
		case B_CMAP8:
		case B_GRAY8: bytesPerPixel = 1; break;
		case B_RGB32:
		case B_RGBA32: bytesPerPixel = 4; break;
		default: fStatus = B_BAD_VALUE; return;
	}
	double width = std::floor(bounds.right - bounds.left) + 1;
	double height = std::floor(bounds.bottom - bounds.top) + 1;
	// Refuse sizes whose byte count would not fit an int32.
	if (width * height * bytesPerPixel > double(std::numeric_limits<int32>::max() / 2)) {
		fStatus = B_NO_MEMORY;
		return;
	}
	fWidth = (int32)width;
	fHeight = (int32)height;
	fSpace = space;
	fBounds = BRect(0, 0, fWidth - 1, fHeight - 1);
	// Rounds up to a multiple of 4: 33 one-byte pixels give (33 + 3) & ~3 = 36.
	fBytesPerRow = (fWidth * bytesPerPixel + 3) & ~3;
	fBits.assign(size_t(fBytesPerRow) * fHeight, 0);
	// In this space transparency is an index of its own, not 0.
	if (space == B_CMAP8) {
		std::memset(fBits.data(), B_TRANSPARENT_MAGIC_CMAP8, fBits.size());
	}
	fStatus = B_OK;
}

BBitmap::~BBitmap() = default;

void BBitmap::SetBits(const void* data, int32 length, int32 offset, color_space space)
{
	if (fStatus != B_OK || data == nullptr || space != fSpace || offset < 0 || length < 0
		|| offset > BitsLength())
		return;
	// Data running past the end is cut off; an offset equal to the length copies nothing.
	size_t count = std::min<size_t>(size_t(length), fBits.size() - size_t(offset));
	std::memcpy(fBits.data() + offset, data, count);
	fDetail.reset();
}
