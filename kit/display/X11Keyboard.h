// Turns X key events into the bytes, key codes and modifiers windows expect.
#pragma once

#include <xcb/xcb.h>

#include <memory>

#include "kit/support/SupportDefs.h"

struct xkb_context;
struct xkb_keymap;
struct xkb_state;

namespace kit {

struct KeyMeaning;  // XkbKeys.h

/// The keyboard map of the server's core keyboard, through xkbcommon. Used on the
/// display's thread only.
class X11Keyboard {
public:
	X11Keyboard();
	~X11Keyboard();
	X11Keyboard(const X11Keyboard&) = delete;
	X11Keyboard& operator=(const X11Keyboard&) = delete;

	/// Sets up the XKB extension and reads the keymap; false when the server has none.
	bool Load(xcb_connection_t* connection);
	/// Reads the keymap again (after a MappingNotify).
	bool Reload(xcb_connection_t* connection) { return Load(connection); }
	/// Translates a key of a press or release with the event's modifier state.
	KeyMeaning Translate(xcb_keycode_t keycode, uint16 state) const;
	/// The modifier bits (InputDefs.h) for an X event state.
	static uint32 Modifiers(uint16 state);

private:
	struct ContextDeleter {
		void operator()(xkb_context* c) const;
	};
	struct KeymapDeleter {
		void operator()(xkb_keymap* k) const;
	};
	struct StateDeleter {
		void operator()(xkb_state* s) const;
	};

	std::unique_ptr<xkb_context, ContextDeleter> fContext;
	std::unique_ptr<xkb_keymap, KeymapDeleter> fKeymap;
	std::unique_ptr<xkb_state, StateDeleter> fState;
	bool fExtensionReady = false;
};

}  // namespace kit
