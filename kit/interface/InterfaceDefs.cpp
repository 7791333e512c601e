/*
 * Supplies a fixed palette and the arithmetic that shades it. A role goes through a switch to its
 * colour, and that colour can then be tinted channel by channel. Neither function keeps state, so
 * calls need no order.
 */
#include "kit/interface/InterfaceDefs.h"

#include <algorithm>
#include <cmath>

rgb_color ui_color(color_which which)
{
	switch (which) {
		case B_PANEL_BACKGROUND_COLOR: return make_color(216, 216, 216);
		case B_PANEL_TEXT_COLOR: return make_color(0, 0, 0);
		case B_DOCUMENT_BACKGROUND_COLOR: return make_color(255, 255, 255);
		case B_DOCUMENT_TEXT_COLOR: return make_color(0, 0, 0);
		case B_CONTROL_BACKGROUND_COLOR: return make_color(245, 245, 245);
		case B_CONTROL_TEXT_COLOR: return make_color(0, 0, 0);
		case B_CONTROL_BORDER_COLOR: return make_color(120, 120, 120);
		case B_CONTROL_HIGHLIGHT_COLOR: return make_color(115, 120, 184);
		case B_CONTROL_MARK_COLOR: return make_color(50, 100, 190);
		// B_KEYBOARD_NAVIGATION_COLOR has the same value and lands here; a case of its own would
		// be a duplicate and not compile.
		case B_NAVIGATION_BASE_COLOR: return make_color(0, 0, 229);
		case B_NAVIGATION_PULSE_COLOR: return make_color(0, 0, 0);
		case B_SHINE_COLOR: return make_color(255, 255, 255);
		case B_SHADOW_COLOR: return make_color(0, 0, 0);
		case B_MENU_BACKGROUND_COLOR: return make_color(216, 216, 216);
		case B_MENU_SELECTED_BACKGROUND_COLOR: return make_color(115, 120, 184);
		case B_MENU_ITEM_TEXT_COLOR: return make_color(0, 0, 0);
		case B_MENU_SELECTED_ITEM_TEXT_COLOR: return make_color(255, 255, 255);
		case B_WINDOW_TAB_COLOR: return make_color(255, 203, 0);
		case B_WINDOW_TEXT_COLOR: return make_color(0, 0, 0);
		case B_WINDOW_INACTIVE_TAB_COLOR: return make_color(232, 232, 232);
		case B_WINDOW_INACTIVE_TEXT_COLOR: return make_color(80, 80, 80);
		case B_TOOLTIP_BACKGROUND_COLOR: return make_color(255, 255, 208);
		case B_TOOLTIP_TEXT_COLOR: return make_color(0, 0, 0);
		case B_SUCCESS_COLOR: return make_color(0, 160, 0);
		case B_FAILURE_COLOR: return make_color(220, 0, 0);
	}
	return make_color(0, 0, 0);
}

rgb_color tint_color(rgb_color color, float tint)
{
	// NaN would pass through the clamp and has no defined rounding; infinities also leave the
	// colour unchanged.
	if (!std::isfinite(tint))
		return color;
	tint = std::clamp(tint, 0.0f, 2.0f);
	auto channel = [tint](uint8 c) -> uint8 {
		// Channel 216 at tint 0.385 gives 216 + 39 * 0.615 = 239.985, so 240; at 1.147 it gives
		// 216 * 0.853 = 184.2, so 184.
		float v = tint < 1 ? c + (255 - c) * (1 - tint) : c * (2 - tint);
		return (uint8)std::clamp(std::lround(v), 0l, 255l);
	};
	return make_color(channel(color.red), channel(color.green), channel(color.blue), color.alpha);
}
