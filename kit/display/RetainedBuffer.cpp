/*
 * Keeps a window's last presented pixels and a list of the parts still to be pushed to the screen,
 * and moves images to and from PNG files through cairo. Update copies the changed parts in and
 * passes each to MarkPending, which merges it into the list; TakePending then hands the list over
 * and CopyOut supplies the pixels. Rectangles are clipped to the buffer before pixels are touched.
 * The pending rectangles never overlap one another.
 */
#include "kit/display/RetainedBuffer.h"

#include <cairo.h>

#include <algorithm>
#include <cstring>
#include <memory>

namespace kit {

namespace {

struct SurfaceDeleter {
	void operator()(cairo_surface_t* s) const { cairo_surface_destroy(s); }
};
using Surface = std::unique_ptr<cairo_surface_t, SurfaceDeleter>;

}  // namespace

status_t RetainedBuffer::Image::WritePng(const std::string& path) const
{
	if (IsEmpty())
		return B_BAD_VALUE;
	// Cairo reports failure through a surface in an error state, not a null pointer, hence the
	// status check that follows.
	Surface surface(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height));
	if (cairo_surface_status(surface.get()) != CAIRO_STATUS_SUCCESS)
		return B_NO_MEMORY;
	cairo_surface_flush(surface.get());
	uint8* data = cairo_image_surface_get_data(surface.get());
	int stride = cairo_image_surface_get_stride(surface.get());
	// Copied by rows, since cairo chooses the stride of its own surface while the image's rows are
	// packed.
	for (int32 y = 0; y < height; y++)
		std::memcpy(data + size_t(y) * stride, &pixels[size_t(y) * width], size_t(width) * 4);
	cairo_surface_mark_dirty(surface.get());
	return cairo_surface_write_to_png(surface.get(), path.c_str()) == CAIRO_STATUS_SUCCESS
		? B_OK
		: B_IO_ERROR;
}

// A file that cairo cannot load, a missing one included, gives B_BAD_DATA and leaves image
// untouched.
status_t RetainedBuffer::Image::ReadPng(const std::string& path, Image& image)
{
	Surface png(cairo_image_surface_create_from_png(path.c_str()));
	if (cairo_surface_status(png.get()) != CAIRO_STATUS_SUCCESS)
		return B_BAD_DATA;
	int w = cairo_image_surface_get_width(png.get());
	int h = cairo_image_surface_get_height(png.get());
	// Redraw into ARGB32 whatever format the file had (RGB24 leaves alpha undefined).
	Surface argb(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h));
	cairo_t* cr = cairo_create(argb.get());
	cairo_set_source_surface(cr, png.get(), 0, 0);
	// SOURCE replaces the target's pixels, alpha included, instead of blending over them.
	cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
	cairo_paint(cr);
	cairo_destroy(cr);
	cairo_surface_flush(argb.get());
	const uint8* data = cairo_image_surface_get_data(argb.get());
	int stride = cairo_image_surface_get_stride(argb.get());
	image.width = w;
	image.height = h;
	image.pixels.assign(size_t(w) * h, 0);
	for (int y = 0; y < h; y++)
		std::memcpy(&image.pixels[size_t(y) * w], data + size_t(y) * stride, size_t(w) * 4);
	return B_OK;
}

status_t RetainedBuffer::Update(const uint8* pixels, int32 stride, int32 width, int32 height,
	const std::vector<IntRect>& dirty)
{
	// Checked before anything changes, so a refused image leaves the old pixels and pending list
	// intact.
	if (pixels == nullptr || width <= 0 || height <= 0 || stride < width * 4)
		return B_BAD_VALUE;
	if (width != fImage.width || height != fImage.height) {
		fImage.width = width;
		fImage.height = height;
		// The old pixels go before the new ones come, so a large window is never held
		// twice (assign alone would allocate first).
		fImage.pixels.clear();
		fImage.pixels.shrink_to_fit();
		fImage.pixels.assign(size_t(width) * height, 0xffffffff);
		fPending.clear();
		fPending.push_back({0, 0, width, height});
	}
	IntRect bounds{0, 0, width, height};
	for (const IntRect& d : dirty) {
		// In an 8 x 6 image, {6, 4, 10, 10} becomes {6, 4, 2, 2}; a part wholly outside is
		// skipped.
		IntRect r = d.Intersect(bounds);
		if (r.IsEmpty())
			continue;
		for (int32 y = r.y; y < r.Bottom(); y++) {
			std::memcpy(&fImage.pixels[size_t(y) * width + r.x],
				pixels + size_t(y) * stride + size_t(r.x) * 4, size_t(r.width) * 4);
		}
		MarkPending(r);
	}
	return B_OK;
}

void RetainedBuffer::MarkPending(const IntRect& rect)
{
	IntRect r = rect.Intersect({0, 0, fImage.width, fImage.height});
	if (r.IsEmpty())
		return;
	// Merge with what it overlaps so that repeated small updates stay a short list.
	// A grown rectangle may meet earlier ones, hence the restart.
	for (auto it = fPending.begin(); it != fPending.end();) {
		// Rectangles that merely share an edge do not count as overlapping and stay separate. Each
		// restart follows an erase, so the loop ends.
		if (!it->Intersect(r).IsEmpty()) {
			r = r.Union(*it);
			fPending.erase(it);
			it = fPending.begin();
		} else {
			++it;
		}
	}
	fPending.push_back(r);
	// Caps the list: a 33rd rectangle collapses it into one that bounds them all, pushing some
	// unchanged pixels in return for a short list.
	if (fPending.size() > 32) {
		IntRect all;
		for (const IntRect& p : fPending)
			all = all.Union(p);
		fPending.assign(1, all);
	}
}

std::vector<IntRect> RetainedBuffer::TakePending()
{
	std::vector<IntRect> out;
	// Swapping with an empty vector returns the list and clears it in one step, without copying.
	out.swap(fPending);
	return out;
}

// The returned rectangle is the clipped one, and callers need its width to find the rows in out.
// When nothing overlaps, it is empty and so is out.
IntRect RetainedBuffer::CopyOut(const IntRect& rect, std::vector<uint8>& out) const
{
	IntRect r = rect.Intersect({0, 0, fImage.width, fImage.height});
	out.resize(size_t(std::max(r.width, 0)) * std::max(r.height, 0) * 4);
	for (int32 y = 0; y < r.height; y++) {
		std::memcpy(out.data() + size_t(y) * r.width * 4,
			&fImage.pixels[size_t(r.y + y) * fImage.width + r.x], size_t(r.width) * 4);
	}
	return r;
}

}  // namespace kit
