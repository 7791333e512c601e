// Interface constants: system colours and tints, resizing modes, view flags, mouse and
// key codes.
#pragma once

#include "kit/interface/GraphicsDefs.h"
#include "kit/support/SupportDefs.h"

#include "kit/display/InputDefs.h"

// System colours ------------------------------------------------------------------------
enum color_which {
	B_PANEL_BACKGROUND_COLOR = 1,
	B_PANEL_TEXT_COLOR,
	B_DOCUMENT_BACKGROUND_COLOR,
	B_DOCUMENT_TEXT_COLOR,
	B_CONTROL_BACKGROUND_COLOR,
	B_CONTROL_TEXT_COLOR,
	B_CONTROL_BORDER_COLOR,
	B_CONTROL_HIGHLIGHT_COLOR,
	B_CONTROL_MARK_COLOR,
	B_NAVIGATION_BASE_COLOR,
	B_NAVIGATION_PULSE_COLOR,
	B_SHINE_COLOR,
	B_SHADOW_COLOR,
	B_MENU_BACKGROUND_COLOR,
	B_MENU_SELECTED_BACKGROUND_COLOR,
	B_MENU_ITEM_TEXT_COLOR,
	B_MENU_SELECTED_ITEM_TEXT_COLOR,
	B_WINDOW_TAB_COLOR,
	B_WINDOW_TEXT_COLOR,
	B_WINDOW_INACTIVE_TAB_COLOR,
	B_WINDOW_INACTIVE_TEXT_COLOR,
	B_TOOLTIP_BACKGROUND_COLOR,
	B_TOOLTIP_TEXT_COLOR,
	B_SUCCESS_COLOR,
	B_FAILURE_COLOR,
	B_KEYBOARD_NAVIGATION_COLOR = B_NAVIGATION_BASE_COLOR,
};

/// The desktop's colour for a role; black for a role it does not know.
rgb_color ui_color(color_which which);

/// Moves a colour toward white (tint below 1: 0 gives white) or toward black (above 1:
/// 2 gives black), linearly per channel; alpha is kept.
rgb_color tint_color(rgb_color color, float tint);

inline constexpr float B_LIGHTEN_MAX_TINT = 0.0f;
inline constexpr float B_LIGHTEN_2_TINT = 0.385f;
inline constexpr float B_LIGHTEN_1_TINT = 0.590f;
inline constexpr float B_NO_TINT = 1.0f;
inline constexpr float B_DARKEN_1_TINT = 1.147f;
inline constexpr float B_DARKEN_2_TINT = 1.295f;
inline constexpr float B_DARKEN_3_TINT = 1.407f;
inline constexpr float B_DARKEN_4_TINT = 1.555f;
inline constexpr float B_DARKEN_MAX_TINT = 2.0f;
inline constexpr float B_DISABLED_LABEL_TINT = B_DARKEN_3_TINT;
inline constexpr float B_HIGHLIGHT_BACKGROUND_TINT = B_DARKEN_2_TINT;
inline constexpr float B_DISABLED_MARK_TINT = B_LIGHTEN_2_TINT;

// Resizing modes ------------------------------------------------------------------------
// Each of a view's four edges follows one side of its parent: the parent's left or top
// (distance kept), its right or bottom, or its centre (moves by half the change).
namespace kit {
enum : uint32 { kFollowNear = 1, kFollowFar = 2, kFollowCenter = 3 };
constexpr uint32 ResizingRule(uint32 left, uint32 top, uint32 right, uint32 bottom)
{
	return (left << 12) | (top << 8) | (right << 4) | bottom;
}
}  // namespace kit

enum : uint32 {
	B_FOLLOW_NONE = 0,
	B_FOLLOW_LEFT = kit::ResizingRule(kit::kFollowNear, 0, kit::kFollowNear, 0),
	B_FOLLOW_RIGHT = kit::ResizingRule(kit::kFollowFar, 0, kit::kFollowFar, 0),
	B_FOLLOW_LEFT_RIGHT = kit::ResizingRule(kit::kFollowNear, 0, kit::kFollowFar, 0),
	B_FOLLOW_H_CENTER = kit::ResizingRule(kit::kFollowCenter, 0, kit::kFollowCenter, 0),
	B_FOLLOW_TOP = kit::ResizingRule(0, kit::kFollowNear, 0, kit::kFollowNear),
	B_FOLLOW_BOTTOM = kit::ResizingRule(0, kit::kFollowFar, 0, kit::kFollowFar),
	B_FOLLOW_TOP_BOTTOM = kit::ResizingRule(0, kit::kFollowNear, 0, kit::kFollowFar),
	B_FOLLOW_V_CENTER = kit::ResizingRule(0, kit::kFollowCenter, 0, kit::kFollowCenter),
	B_FOLLOW_ALL_SIDES = B_FOLLOW_LEFT_RIGHT | B_FOLLOW_TOP_BOTTOM,
	B_FOLLOW_ALL = B_FOLLOW_ALL_SIDES,
};

// View flags ----------------------------------------------------------------------------
enum : uint32 {
	/// Draw() is called for the view.
	B_WILL_DRAW = 0x02000000,
	B_PULSE_NEEDED = 0x04000000,
	/// A group of navigable views (the kit does not move the focus into it by Tab).
	B_NAVIGABLE_JUMP = 0x08000000,
	/// FrameMoved and FrameResized are called.
	B_FRAME_EVENTS = 0x10000000,
	/// Tab and Shift+Tab can give the view the focus.
	B_NAVIGABLE = 0x20000000,
	B_SUBPIXEL_PRECISE = 0x40000000,
	B_DRAW_ON_CHILDREN = 0x80000000,
	/// The whole view is redrawn after a resize, not only what it gained.
	B_FULL_UPDATE_ON_RESIZE = 0x01000000,
};

// Mouse -------------------------------------------------------------------------------
enum : uint32 {
	B_PRIMARY_MOUSE_BUTTON = 0x01,
	B_SECONDARY_MOUSE_BUTTON = 0x02,
	B_TERTIARY_MOUSE_BUTTON = 0x04,
};

/// The transit argument of MouseMoved.
enum : uint32 {
	B_ENTERED_VIEW = 0,
	B_INSIDE_VIEW,
	B_EXITED_VIEW,
	B_OUTSIDE_VIEW,
};

/// SetMouseEventMask: B_POINTER_EVENTS sends the view every move and the release until
/// the buttons are up, wherever the pointer goes.
enum : uint32 {
	B_POINTER_EVENTS = 0x00000001,
	B_KEYBOARD_EVENTS = 0x00000002,
};
enum : uint32 {
	B_LOCK_WINDOW_FOCUS = 0x00000001,
	B_SUSPEND_VIEW_FOCUS = 0x00000002,
	B_NO_POINTER_HISTORY = 0x00000004,
};
