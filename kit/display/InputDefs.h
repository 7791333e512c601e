// Key bytes and modifier bits that the display hands to windows: one set of values for
// every backend, so that views read keys the same way wherever they came from.
#pragma once

#include "kit/support/SupportDefs.h"

/// Bytes of special keys, as delivered in a key's UTF-8 text.
enum : uint8 {
	B_BACKSPACE = 0x08,
	B_RETURN = 0x0a,
	B_ENTER = 0x0a,
	B_SPACE = 0x20,
	B_TAB = 0x09,
	B_ESCAPE = 0x1b,
	B_SUBSTITUTE = 0x1a,
	B_LEFT_ARROW = 0x1c,
	B_RIGHT_ARROW = 0x1d,
	B_UP_ARROW = 0x1e,
	B_DOWN_ARROW = 0x1f,
	B_INSERT = 0x05,
	B_DELETE = 0x7f,
	B_HOME = 0x01,
	B_END = 0x04,
	B_PAGE_UP = 0x0b,
	B_PAGE_DOWN = 0x0c,
	/// Every function key; the key code tells which (B_F1_KEY …).
	B_FUNCTION_KEY = 0x10,
};

/// Key codes of the function keys (the keyCode of a B_FUNCTION_KEY press).
enum : int32 {
	B_ESCAPE_KEY = 0x01,
	B_F1_KEY = 0x02,
	B_F2_KEY,
	B_F3_KEY,
	B_F4_KEY,
	B_F5_KEY,
	B_F6_KEY,
	B_F7_KEY,
	B_F8_KEY,
	B_F9_KEY,
	B_F10_KEY,
	B_F11_KEY,
	B_F12_KEY,
};

/// Modifier bits. Alt is the command key and the Super (Windows) key the option key, so
/// that Control stays a key of its own: the desktop's shortcuts (Ctrl+W, Ctrl+Q) are
/// Control alone.
enum : uint32 {
	B_SHIFT_KEY = 0x00000001,
	B_COMMAND_KEY = 0x00000002,
	B_CONTROL_KEY = 0x00000004,
	B_CAPS_LOCK = 0x00000008,
	B_SCROLL_LOCK = 0x00000010,
	B_NUM_LOCK = 0x00000020,
	B_OPTION_KEY = 0x00000040,
	B_MENU_KEY = 0x00000080,
};
