// An off-screen picture in one of the kit's colour spaces.
#pragma once

#include <memory>
#include <vector>

#include "kit/interface/GraphicsDefs.h"
#include "kit/support/Rect.h"

namespace kit {

/// The same picture as a bitmap at a higher resolution, for screens with more than one
/// pixel to the unit: premultiplied ARGB words, row by row.
struct BitmapDetail {
	int32 width = 0;
	int32 height = 0;
	std::vector<uint32> pixels;
};

/// The largest scale of the screens windows are shown on, for pictures loaded with detail
/// (at least 1). Safe from any thread.
void SetDetailScale(int32 scale);
int32 DetailScale();

}  // namespace kit

class BBitmap {
public:
	/// A bitmap covering bounds (inclusive edges: BRect(0, 0, 31, 31) is 32 x 32) in
	/// B_CMAP8, B_RGB32 or B_RGBA32, cleared to transparent (index 255 / alpha 0).
	/// acceptsViews and needsContiguous are accepted and ignored. Another colour space
	/// or an empty rectangle gives a bitmap whose InitCheck is B_BAD_VALUE.
	BBitmap(BRect bounds, color_space space, bool acceptsViews = false,
		bool needsContiguous = false);
	BBitmap(const BBitmap& other) = default;
	BBitmap& operator=(const BBitmap& other) = default;
	virtual ~BBitmap();

	status_t InitCheck() const { return fStatus; }
	bool IsValid() const { return fStatus == B_OK; }

	/// The pixels, row after row; null when not valid.
	void* Bits() { return fBits.empty() ? nullptr : fBits.data(); }
	const void* Bits() const { return fBits.empty() ? nullptr : fBits.data(); }
	int32 BitsLength() const { return (int32)fBits.size(); }
	/// Bytes per row: rows are padded to 4 bytes (a 32-pixel CMAP8 row is 32 bytes).
	int32 BytesPerRow() const { return fBytesPerRow; }
	/// (0, 0, width - 1, height - 1) for the bounds it was made with, moved to the origin.
	BRect Bounds() const { return fBounds; }
	color_space ColorSpace() const { return fSpace; }
	int32 Width() const { return fWidth; }
	int32 Height() const { return fHeight; }

	/// Copies length bytes from data to the pixels at offset, given in the bitmap's own
	/// colour space (other spaces are not converted: B_BAD_VALUE).
	void SetBits(const void* data, int32 length, int32 offset, color_space space);

	/// The picture at a higher resolution, drawn instead of the bits where the screen has
	/// the pixels for it; null for none. SetBits drops it; whoever changes the bits
	/// through Bits() drops it too.
	void kit_SetDetail(std::shared_ptr<const kit::BitmapDetail> detail)
	{
		fDetail = std::move(detail);
	}
	const kit::BitmapDetail* kit_Detail() const { return fDetail.get(); }

private:
	status_t fStatus = B_NO_INIT;
	BRect fBounds;
	color_space fSpace = B_NO_COLOR_SPACE;
	int32 fWidth = 0;
	int32 fHeight = 0;
	int32 fBytesPerRow = 0;
	std::vector<uint8> fBits;
	std::shared_ptr<const kit::BitmapDetail> fDetail;
};
