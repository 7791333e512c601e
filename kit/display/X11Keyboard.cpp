/*
 * Loads the keymap of the X server's core keyboard into xkbcommon objects and uses them to
 * interpret key events. Load must succeed once before Translate can give text; until then
 * Translate yields little more than the keycode. Modifiers needs no keymap, as it only maps bits
 * of the event state.
 */
#include "kit/display/X11Keyboard.h"

#include <xkbcommon/xkbcommon-x11.h>
#include <xkbcommon/xkbcommon.h>

#include "kit/display/InputDefs.h"
#include "kit/display/XkbKeys.h"

namespace kit {

void X11Keyboard::ContextDeleter::operator()(xkb_context* c) const
{
	xkb_context_unref(c);
}
void X11Keyboard::KeymapDeleter::operator()(xkb_keymap* k) const
{
	xkb_keymap_unref(k);
}
void X11Keyboard::StateDeleter::operator()(xkb_state* s) const
{
	xkb_state_unref(s);
}

X11Keyboard::X11Keyboard() = default;
X11Keyboard::~X11Keyboard() = default;

bool X11Keyboard::Load(xcb_connection_t* connection)
{
	// Set up once per object; a reload goes straight on to the keymap.
	if (!fExtensionReady) {
		if (!xkb_x11_setup_xkb_extension(connection, XKB_X11_MIN_MAJOR_XKB_VERSION,
				XKB_X11_MIN_MINOR_XKB_VERSION, XKB_X11_SETUP_XKB_EXTENSION_NO_FLAGS, nullptr,
				nullptr, nullptr, nullptr))
			return false;
		fExtensionReady = true;
	}
	if (!fContext)
		fContext.reset(xkb_context_new(XKB_CONTEXT_NO_FLAGS));
	if (!fContext)
		return false;
	int32_t device = xkb_x11_get_core_keyboard_device_id(connection);
	if (device < 0)
		return false;
	std::unique_ptr<xkb_keymap, KeymapDeleter> keymap(xkb_x11_keymap_new_from_device(fContext.get(),
		connection, device, XKB_KEYMAP_COMPILE_NO_FLAGS));
	if (!keymap)
		return false;
	std::unique_ptr<xkb_state, StateDeleter> state(xkb_state_new(keymap.get()));
	if (!state)
		return false;
	// Replaced only after both new objects exist, so a failed reload keeps the previous keymap and
	// state working together.
	fKeymap = std::move(keymap);
	fState = std::move(state);
	return true;
}

uint32 X11Keyboard::Modifiers(uint16 state)
{
	uint32 modifiers = 0;
	if (state & XCB_MOD_MASK_SHIFT)
		modifiers |= B_SHIFT_KEY;
	if (state & XCB_MOD_MASK_LOCK)
		modifiers |= B_CAPS_LOCK;
	if (state & XCB_MOD_MASK_CONTROL)
		modifiers |= B_CONTROL_KEY;
	if (state & XCB_MOD_MASK_1)
		modifiers |= B_COMMAND_KEY;
	if (state & XCB_MOD_MASK_2)
		modifiers |= B_NUM_LOCK;
	if (state & XCB_MOD_MASK_4)
		modifiers |= B_OPTION_KEY;
	return modifiers;
}

KeyMeaning X11Keyboard::Translate(xcb_keycode_t keycode, uint16 state) const
{
	if (fState) {
		// The event carries the full modifier and group state, so no XKB state events are
		// needed.
		uint32 mods = state & 0xff;
		uint32 locked = state & (XCB_MOD_MASK_LOCK | XCB_MOD_MASK_2);
		uint32 group = (state >> 13) & 3;
		// Button bits are masked off and the group goes in as the locked layout. State 0x2003
		// gives depressed 1 (Shift), locked 2 (Lock) and group 1.
		xkb_state_update_mask(fState.get(), mods & ~locked, 0, locked, 0, 0, group);
	}
	return TranslateKey(fState.get(), fKeymap.get(), keycode);
}

}  // namespace kit
