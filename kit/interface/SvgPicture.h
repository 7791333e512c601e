// SVG files drawn into pictures, by librsvg loaded on the first SVG to draw.
#pragma once

#include <cairo.h>

#include <string>

namespace kit {

/// The SVG file at path drawn into a new size x size ARGB picture, its document scaled
/// into that square; the caller destroys it. Null when the file cannot be read or drawn,
/// or when librsvg is not installed: such a picture is simply not drawn.
cairo_surface_t* DrawSvgPicture(const std::string& path, int size);

}  // namespace kit
