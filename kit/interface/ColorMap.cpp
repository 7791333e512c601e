/*
 * Fills one shared palette and converts between colours and indices. The work has two stages, each
 * run once: Colors() fills the colour list, and system_colors() adds the lookup tables after it.
 * The single colour functions need just the first stage and search the list directly.
 */
#include "kit/interface/ColorMap.h"

#include <mutex>

#include "kit/interface/InterfaceDefs.h"

namespace {

// The channels are widened before subtracting so differences can be negative. The largest result,
// 9 * 255 * 255 = 585225, fits easily.
int32 Distance(rgb_color a, uint8 r, uint8 g, uint8 b)
{
	// Weighted toward green, as the eye sees differences.
	int32 dr = int32(a.red) - r, dg = int32(a.green) - g, db = int32(a.blue) - b;
	return 3 * dr * dr + 4 * dg * dg + 2 * db * db;
}

uint8 Nearest(const color_map& map, uint8 r, uint8 g, uint8 b)
{
	uint8 best = 0;
	int32 bestDistance = INT32_MAX;
	// Entry 255 is left out, so an opaque colour never becomes transparent. On a tie the lower
	// index stays: white gives 215 from the cube, not 247 from the greys.
	for (int i = 0; i < 255; i++) {
		int32 d = Distance(map.color_list[i], r, g, b);
		if (d < bestDistance) {
			bestDistance = d;
			best = (uint8)i;
			if (d == 0)
				break;
		}
	}
	return best;
}

void Build(color_map& map)
{
	map.id = 1;
	int n = 0;
	for (int r = 0; r < 6; r++)
		for (int g = 0; g < 6; g++)
			for (int b = 0; b < 6; b++)
				map.color_list[n++] = make_color(uint8(r * 51), uint8(g * 51), uint8(b * 51));
	for (int i = 0; i < 32; i++) {
		// Adding 15 rounds to the nearest level: step 1 gives 270 / 31 = 8, step 31 gives 255.
		uint8 v = uint8((i * 255 + 15) / 31);
		map.color_list[n++] = make_color(v, v, v);
	}
	const color_which ui[] = {B_PANEL_BACKGROUND_COLOR, B_CONTROL_BACKGROUND_COLOR,
		B_CONTROL_BORDER_COLOR, B_CONTROL_HIGHLIGHT_COLOR, B_CONTROL_MARK_COLOR,
		B_NAVIGATION_BASE_COLOR, B_WINDOW_TAB_COLOR};
	for (color_which which : ui)
		map.color_list[n++] = ui_color(which);
	map.color_list[n++] = B_TRANSPARENT_COLOR;
}

// The lookup tables take a good part of a start to compute, and only a caller of
// system_colors() reads them: the colours themselves come first and alone.
void BuildTables(color_map& map)
{
	for (int i = 0; i < 256; i++) {
		rgb_color c = map.color_list[i];
		// The transparent entry has no opposite and maps to itself.
		map.inversion_map[i] =
			i == 255 ? 255 : Nearest(map, 255 - c.red, 255 - c.green, 255 - c.blue);
	}
	for (int i = 0; i < 32768; i++) {
		// Repeating the top bits at the bottom reaches the full range: 31 becomes 255 and 16
		// becomes 132, where a plain shift would end at 248.
		auto expand = [](int v) { return uint8((v << 3) | (v >> 2)); };
		map.index_map[i] =
			Nearest(map, expand((i >> 10) & 31), expand((i >> 5) & 31), expand(i & 31));
	}
}

color_map& TheMap()
{
	// Handed out as it is, filled or not; callers go through a stage first.
	static color_map map;
	return map;
}

const color_map& Colors()
{
	static std::once_flag once;
	std::call_once(once, [] { Build(TheMap()); });
	return TheMap();
}

}  // namespace

const color_map* system_colors()
{
	static std::once_flag once;
	std::call_once(once, [] {
		Colors();
		BuildTables(TheMap());
	});
	return &TheMap();
}

uint8 index_for_color(rgb_color color)
{
	if (color.alpha < 128)
		return B_TRANSPARENT_MAGIC_CMAP8;
	return Nearest(Colors(), color.red, color.green, color.blue);
}

uint8 index_for_color(uint8 r, uint8 g, uint8 b, uint8 a)
{
	return index_for_color(make_color(r, g, b, a));
}

rgb_color color_for_index(uint8 index)
{
	return Colors().color_list[index];
}
