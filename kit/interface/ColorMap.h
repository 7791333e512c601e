// The system colour map: 256 colours that B_CMAP8 indices stand for; index 255 is
// transparent.
//
// Layout: 0-215 a 6x6x6 colour cube (red slowest, levels 0, 51, 102, 153, 204, 255),
// 216-247 a ramp of 32 greys between black and white, 248-254 colours of the desktop's
// panels and controls, 255 B_TRANSPARENT_COLOR.
#pragma once

#include "kit/interface/GraphicsDefs.h"

struct color_map {
	int32 id;
	rgb_color color_list[256];
	uint8 inversion_map[256];
	/// Nearest index for each 15-bit colour (5 bits per channel, red highest).
	uint8 index_map[32768];
};

/// The map, built once; safe from any thread.
const color_map* system_colors();

/// The opaque index nearest to the colour; 255 (transparent) when alpha is below 128.
uint8 index_for_color(rgb_color color);
uint8 index_for_color(uint8 r, uint8 g, uint8 b, uint8 a = 255);
/// The colour of an index; index 255 gives B_TRANSPARENT_COLOR.
rgb_color color_for_index(uint8 index);
