// Colours, colour spaces, patterns and drawing modes.
#pragma once

#include "kit/support/SupportDefs.h"

/// An 8-bit-per-channel colour; alpha 255 is opaque.
struct rgb_color {
	uint8 red = 0;
	uint8 green = 0;
	uint8 blue = 0;
	uint8 alpha = 255;

	constexpr void set_to(uint8 r, uint8 g, uint8 b, uint8 a = 255)
	{
		red = r;
		green = g;
		blue = b;
		alpha = a;
	}
	constexpr bool operator==(const rgb_color& o) const = default;
};

/// Builds a colour in an expression: make_color(216, 216, 216).
constexpr rgb_color make_color(uint8 r, uint8 g, uint8 b, uint8 a = 255)
{
	return rgb_color{r, g, b, a};
}

/// The view colour that means "do not fill the background", and the colour of the
/// transparent index of the system colour map.
inline constexpr rgb_color B_TRANSPARENT_COLOR{0x77, 0x74, 0x77, 0x00};
inline constexpr rgb_color B_TRANSPARENT_32_BIT = B_TRANSPARENT_COLOR;
/// The index of the system colour map that stands for "no pixel".
inline constexpr uint8 B_TRANSPARENT_MAGIC_CMAP8 = 255;
inline constexpr uint8 B_TRANSPARENT_8_BIT = B_TRANSPARENT_MAGIC_CMAP8;
/// A B_RGB32/B_RGBA32 pixel value (as a little-endian 32-bit word) that B_OP_OVER skips.
inline constexpr uint32 B_TRANSPARENT_MAGIC_RGBA32 = 0x00777477;

/// Pixel layouts of bitmaps. B_RGB32 and B_RGBA32 keep one 32-bit little-endian word
/// 0xAARRGGBB per pixel (bytes B, G, R, A), not premultiplied; B_CMAP8 one index of the
/// system colour map per pixel.
enum color_space : uint32 {
	B_NO_COLOR_SPACE = 0x0000,
	B_RGB32 = 0x0008,
	B_RGBA32 = 0x2008,
	B_CMAP8 = 0x0004,
	B_GRAY8 = 0x0002,
};

/// An 8x8 two-colour pattern: a set bit draws the high colour, a clear bit the low one.
struct pattern {
	uint8 data[8];
	constexpr bool operator==(const pattern& o) const = default;
};

inline constexpr pattern B_SOLID_HIGH{{0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff}};
inline constexpr pattern B_SOLID_LOW{{0, 0, 0, 0, 0, 0, 0, 0}};
inline constexpr pattern B_MIXED_COLORS{{0xaa, 0x55, 0xaa, 0x55, 0xaa, 0x55, 0xaa, 0x55}};

/// How drawn pixels combine with what is in the view. B_OP_COPY replaces; B_OP_OVER
/// draws only the non-transparent pixels (the low colour of a pattern, index 255 of a
/// CMAP8 bitmap and alpha 0 of a 32-bit bitmap are transparent); B_OP_ALPHA blends by the
/// source's alpha. The other modes draw as B_OP_COPY.
enum drawing_mode {
	B_OP_COPY,
	B_OP_OVER,
	B_OP_ERASE,
	B_OP_INVERT,
	B_OP_ADD,
	B_OP_SUBTRACT,
	B_OP_BLEND,
	B_OP_MIN,
	B_OP_MAX,
	B_OP_SELECT,
	B_OP_ALPHA,
};
