/*
 * Asks the server for a window's geometry, waits, then asks for an image of that size and copies
 * it out as opaque pixels. A failed read leaves the image empty, which saving turns into
 * B_BAD_VALUE.
 */
#include "kit/display/WindowScreenshot.h"

#include <cstdlib>
#include <cstring>
#include <memory>

namespace kit {

RetainedBuffer::Image ReadWindowPixels(xcb_connection_t* c, xcb_window_t window)
{
	RetainedBuffer::Image image;
	std::unique_ptr<xcb_get_geometry_reply_t, decltype(&std::free)>
		geometry(xcb_get_geometry_reply(c, xcb_get_geometry(c, window), nullptr), &std::free);
	if (!geometry || geometry->width == 0 || geometry->height == 0)
		return image;
	std::unique_ptr<xcb_get_image_reply_t, decltype(&std::free)>
		reply(xcb_get_image_reply(c,
				  xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, window, 0, 0, geometry->width,
					  geometry->height, ~0u),
				  nullptr),
			&std::free);
	if (!reply || (reply->depth != 24 && reply->depth != 32))
		return image;
	size_t count = size_t(geometry->width) * geometry->height;
	// The copy below takes four bytes per pixel without row padding, so a 100 x 50 window needs
	// 20000 bytes; a shorter reply is refused before memcpy could read past its end.
	if (size_t(xcb_get_image_data_length(reply.get())) < count * 4)
		return image;
	image.width = geometry->width;
	image.height = geometry->height;
	image.pixels.resize(count);
	std::memcpy(image.pixels.data(), xcb_get_image_data(reply.get()), count * 4);
	// What the server shows is opaque, whatever the top byte holds.
	for (uint32& p : image.pixels)
		p |= 0xff000000u;
	return image;
}

status_t SaveWindowScreenshot(xcb_connection_t* connection, xcb_window_t window,
	const std::string& path)
{
	RetainedBuffer::Image image = ReadWindowPixels(connection, window);
	return image.IsEmpty() ? B_BAD_VALUE : image.WritePng(path);
}

}  // namespace kit
