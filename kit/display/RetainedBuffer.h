// The display's copy of what a window last presented.
#pragma once

#include <string>
#include <vector>

#include "kit/display/IntRect.h"
#include "kit/support/SupportDefs.h"

namespace kit {

/// A 32-bit premultiplied ARGB image (cairo's ARGB32 layout) with a list of parts not yet
/// pushed to the screen. Not locked: its owner locks around it.
class RetainedBuffer {
public:
	/// A plain copy of pixels: width x height words 0xAARRGGBB, premultiplied.
	struct Image {
		int32 width = 0;
		int32 height = 0;
		std::vector<uint32> pixels;

		bool IsEmpty() const { return width <= 0 || height <= 0; }
		uint32 At(int32 x, int32 y) const { return pixels[size_t(y) * size_t(width) + size_t(x)]; }
		/// Writes the image as a PNG file.
		status_t WritePng(const std::string& path) const;
		/// Reads a PNG file into an image (converted to ARGB32).
		static status_t ReadPng(const std::string& path, Image& image);
	};

	int32 Width() const { return fImage.width; }
	int32 Height() const { return fImage.height; }

	/// Copies the dirty parts of a source image in; a source of another size first
	/// resets the buffer to that size, white, and marks all of it pending.
	/// Returns B_BAD_VALUE for a bad size, stride or null pixels.
	status_t Update(const uint8* pixels, int32 stride, int32 width, int32 height,
		const std::vector<IntRect>& dirty);
	/// Adds a part to push again (an exposed area); clipped to the buffer.
	void MarkPending(const IntRect& rect);
	/// Takes the pending parts (merged where they overlap) and clears the list.
	std::vector<IntRect> TakePending();
	/// Copies one rectangle (clipped to the buffer) into out, row by row, width*4 a row.
	IntRect CopyOut(const IntRect& rect, std::vector<uint8>& out) const;
	const Image& Pixels() const { return fImage; }

private:
	Image fImage;
	std::vector<IntRect> fPending;
};

}  // namespace kit
