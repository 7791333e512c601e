// What keys mean to windows, through xkbcommon, as both display backends read them: the
// special key bytes of InputDefs.h, text, and the keys' plain characters.
#pragma once

#include <xkbcommon/xkbcommon.h>

#include <string>

#include "kit/display/InputDefs.h"

namespace kit {

// The byte (InputDefs.h) for keys that have no text of their own; 0 for others.
inline uint8 SpecialByte(xkb_keysym_t sym)
{
	switch (sym) {
		case XKB_KEY_Return:
		case XKB_KEY_KP_Enter:
		case XKB_KEY_ISO_Enter: return B_ENTER;
		case XKB_KEY_Tab:
		case XKB_KEY_ISO_Left_Tab:
		case XKB_KEY_KP_Tab: return B_TAB;
		case XKB_KEY_Escape: return B_ESCAPE;
		case XKB_KEY_BackSpace: return B_BACKSPACE;
		case XKB_KEY_Left:
		case XKB_KEY_KP_Left: return B_LEFT_ARROW;
		case XKB_KEY_Right:
		case XKB_KEY_KP_Right: return B_RIGHT_ARROW;
		case XKB_KEY_Up:
		case XKB_KEY_KP_Up: return B_UP_ARROW;
		case XKB_KEY_Down:
		case XKB_KEY_KP_Down: return B_DOWN_ARROW;
		case XKB_KEY_Delete:
		case XKB_KEY_KP_Delete: return B_DELETE;
		case XKB_KEY_Home:
		case XKB_KEY_KP_Home: return B_HOME;
		case XKB_KEY_End:
		case XKB_KEY_KP_End: return B_END;
		case XKB_KEY_Prior:
		case XKB_KEY_KP_Prior: return B_PAGE_UP;
		case XKB_KEY_Next:
		case XKB_KEY_KP_Next: return B_PAGE_DOWN;
		case XKB_KEY_Insert:
		case XKB_KEY_KP_Insert: return B_INSERT;
		default: break;
	}
	if (sym >= XKB_KEY_F1 && sym <= XKB_KEY_F12)
		return B_FUNCTION_KEY;
	return 0;
}

/// What one key event means.
struct KeyMeaning {
	std::string bytes;  ///< UTF-8 text or the special key byte; empty for modifiers
	int32 keyCode = 0;
	int32 rawChar = 0;
};

/// The key of XKB keycode code in state (whose keymap is keymap; null before the keymap
/// is known): a special key's byte, else its text; keyCode is code, or the key code of a
/// function key or escape; rawChar is the ASCII character of the key's first level.
inline KeyMeaning TranslateKey(xkb_state* state, xkb_keymap* keymap, xkb_keycode_t code)
{
	KeyMeaning key;
	key.keyCode = int32(code);
	if (state == nullptr)
		return key;
	xkb_keysym_t sym = xkb_state_key_get_one_sym(state, code);
	if (uint8 special = SpecialByte(sym)) {
		key.bytes.assign(1, char(special));
		key.rawChar = special;
		if (special == B_FUNCTION_KEY)
			key.keyCode = B_F1_KEY + int32(sym - XKB_KEY_F1);
		else if (special == B_ESCAPE)
			key.keyCode = B_ESCAPE_KEY;
		return key;
	}
	char buffer[64];
	int length = xkb_state_key_get_utf8(state, code, buffer, sizeof(buffer));
	if (length > 0 && size_t(length) < sizeof(buffer))
		key.bytes.assign(buffer, size_t(length));
	const xkb_keysym_t* plain = nullptr;
	xkb_layout_index_t layout = xkb_state_key_get_layout(state, code);
	if (layout != XKB_LAYOUT_INVALID
		&& xkb_keymap_key_get_syms_by_level(keymap, code, layout, 0, &plain) > 0) {
		uint32_t c = xkb_keysym_to_utf32(plain[0]);
		key.rawChar = c < 0x80 ? int32(c) : 0;
	}
	return key;
}

}  // namespace kit
