// Saving what an X window shows, for people looking at test results.
#pragma once

#include <xcb/xcb.h>

#include <string>

#include "kit/display/RetainedBuffer.h"
#include "kit/support/SupportDefs.h"

namespace kit {

/// Reads the pixels of a mapped X window (24- or 32-bit visual) from the server; an
/// empty image when it cannot. Makes a round trip on the connection.
RetainedBuffer::Image ReadWindowPixels(xcb_connection_t* connection, xcb_window_t window);

/// Saves the window's pixels as a PNG file.
status_t SaveWindowScreenshot(xcb_connection_t* connection, xcb_window_t window,
	const std::string& path);

}  // namespace kit
