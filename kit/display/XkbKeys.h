// Key symbols that both display backends turn into the special key bytes of InputDefs.h.
#pragma once

#include <xkbcommon/xkbcommon.h>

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

}  // namespace kit
