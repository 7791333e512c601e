// The Wayland display's input: the seat's pointer (buttons, motion, wheel) and keyboard
// (the compositor's keymap through xkbcommon, repeat on a timer at the rate it gives).
#include <linux/input-event-codes.h>
#include <sys/mman.h>
#include <sys/timerfd.h>
#include <unistd.h>

#include <cstring>

#include "kit/display/InputDefs.h"
#include "kit/display/WaylandDisplayShared.h"
#include "kit/display/XkbKeys.h"

namespace kit {

// Turns the seat's events into calls on the sink of the window that has the pointer or the
// keyboard. ListenToSeat creates and drops both devices as the seat's capabilities change; their
// listeners keep the position, buttons, modifiers and latest serial in Input, which InitInput must
// have made first. Enter events choose the target window and leave events clear it. Held keys arm
// a timer, and HandleRepeat turns its ticks into further key presses. The destructor gives back
// the protocol objects and the xkb ones.
WaylandDisplay::Input::~Input()
{
	for (auto& [offer, types] : offers)
		wl_data_offer_destroy(offer);
	if (dataDevice)
		wl_data_device_release(dataDevice);
	if (pointer)
		wl_pointer_release(pointer);
	if (keyboard)
		wl_keyboard_release(keyboard);
	// The state is built on the keymap and the keymap on the context, so they go in the reverse
	// order of their making.
	if (state)
		xkb_state_unref(state);
	if (keymap)
		xkb_keymap_unref(keymap);
	if (context)
		xkb_context_unref(context);
}

namespace {

// Other buttons give 0, which the button listener takes as a sign to ignore the event.
uint32 ButtonBit(uint32 button)
{
	switch (button) {
		case BTN_LEFT: return kPrimaryButton;
		case BTN_RIGHT: return kSecondaryButton;
		case BTN_MIDDLE: return kTertiaryButton;
		default: return 0;
	}
}

// The centre of the first pixel, 0.5 on the surface, becomes 0.0, and its left edge becomes -0.5.
BPoint Where(double x, double y)
{
	// Surface coordinates have pixel edges at whole numbers; the sinks want centres.
	return BPoint(float(x - 0.5), float(y - 0.5));
}

uint32 Modifiers(xkb_state* state)
{
	if (state == nullptr)
		return 0;
	const auto on = [&](const char* name) {
		// Effective covers held, latched and locked modifiers together. The call gives -1 for a
		// name the keymap lacks, so the test is for more than zero and not for non-zero.
		return xkb_state_mod_name_is_active(state, name, XKB_STATE_MODS_EFFECTIVE) > 0;
	};
	uint32 modifiers = 0;
	if (on(XKB_MOD_NAME_SHIFT))
		modifiers |= B_SHIFT_KEY;
	if (on(XKB_MOD_NAME_CAPS))
		modifiers |= B_CAPS_LOCK;
	if (on(XKB_MOD_NAME_CTRL))
		modifiers |= B_CONTROL_KEY;
	if (on(XKB_MOD_NAME_ALT))
		modifiers |= B_COMMAND_KEY;
	if (on(XKB_MOD_NAME_NUM))
		modifiers |= B_NUM_LOCK;
	if (on(XKB_MOD_NAME_LOGO))
		modifiers |= B_OPTION_KEY;
	return modifiers;
}

}  // namespace

// Runs when the pointer enters a window and when that window's scale changes. The compositor
// accepts a cursor only with the serial of the entry, so lastSerial would not do here.
void WaylandDisplay::ShowCursor()
{
	Input& in = *fInput;
	if (!in.pointerWindow || in.pointer == nullptr)
		return;
	int32 scale;
	{
		std::lock_guard<std::mutex> lock(fLock);
		scale = in.pointerWindow->scale.scale;
	}
	in.cursor.Show(fGlobals->compositor, fGlobals->shm, in.pointer, in.enterSerial, scale);
}

bool WaylandDisplay::InitInput()
{
	fInput = std::make_unique<Input>();
	// Non-blocking, so a read in HandleRepeat returns at once if the timer was disarmed after it
	// had fired.
	fInput->repeatTimer = Fd(timerfd_create(CLOCK_MONOTONIC, TFD_CLOEXEC | TFD_NONBLOCK));
	if (fInput->repeatTimer.Get() < 0)
		return false;
	// A missing context does not fail the start: the keymap listener tests for it and leaves the
	// keymap unset.
	fInput->context = xkb_context_new(XKB_CONTEXT_NO_FLAGS);
	return true;
}

// The listener tables are static because libwayland keeps pointers to them for as long as the
// objects live.
void WaylandDisplay::ListenToSeat()
{
	static const wl_pointer_listener kPointerListener = {
		// enter
		[](void* data, wl_pointer*, uint32_t serial, wl_surface* surface, wl_fixed_t x,
			wl_fixed_t y) {
			auto* self = static_cast<WaylandDisplay*>(data);
			Input& in = *self->fInput;
			in.lastSerial = serial;
			in.enterSerial = serial;
			// Null for a surface that belongs to no window; the other pointer handlers then send
			// nothing.
			in.pointerWindow = self->ForSurface(surface);
			in.x = wl_fixed_to_double(x);
			in.y = wl_fixed_to_double(y);
			if (in.pointerWindow) {
				self->ShowCursor();
				BPoint where = Where(in.x, in.y);
				uint32 buttons = in.buttons;
				// The lambda holds references to the locals above, so the sink must be called
				// before this handler returns. The same goes for the deliveries below.
				self->Deliver(in.pointerWindow,
					[&](WindowEventSink& s) { s.Entered(where, buttons); });
			}
		},
		// leave
		[](void* data, wl_pointer*, uint32_t serial, wl_surface*) {
			auto* self = static_cast<WaylandDisplay*>(data);
			Input& in = *self->fInput;
			in.lastSerial = serial;
			// Moving the pointer out clears the target before the sink is called, while the local
			// copy keeps the window alive.
			if (std::shared_ptr<Window> w = std::move(in.pointerWindow)) {
				w->clicks.Reset();
				BPoint where = Where(in.x, in.y);
				uint32 buttons = in.buttons;
				self->Deliver(w, [&](WindowEventSink& s) { s.Exited(where, buttons); });
			}
		},
		// motion
		[](void* data, wl_pointer*, uint32_t, wl_fixed_t x, wl_fixed_t y) {
			auto* self = static_cast<WaylandDisplay*>(data);
			Input& in = *self->fInput;
			in.x = wl_fixed_to_double(x);
			in.y = wl_fixed_to_double(y);
			if (!in.pointerWindow)
				return;
			IntRect frame = self->Frame(in.pointerWindow->handle);
			// While a button is held, motion goes on arriving from beyond the surface. The far
			// edges are outside: in a window 200 wide, 199.9 is inside and 200 is not.
			bool inside = in.x >= 0 && in.y >= 0 && in.x < frame.width && in.y < frame.height;
			BPoint where = Where(in.x, in.y);
			uint32 buttons = in.buttons, modifiers = in.modifiers;
			self->Deliver(in.pointerWindow, [&](WindowEventSink& s) {
				s.MouseMoved(where, inside ? kTransitInside : kTransitOutside, buttons, modifiers);
			});
		},
		// button
		[](void* data, wl_pointer*, uint32_t serial, uint32_t time, uint32_t button,
			uint32_t state) {
			auto* self = static_cast<WaylandDisplay*>(data);
			Input& in = *self->fInput;
			in.lastSerial = serial;
			uint32 bit = ButtonBit(button);
			if (bit == 0 || !in.pointerWindow)
				return;
			BPoint where = Where(in.x, in.y);
			uint32 modifiers = in.modifiers;
			if (state == WL_POINTER_BUTTON_STATE_PRESSED) {
				// The mask changes before the delivery, so MouseDown includes the new button and
				// MouseUp no longer has the released one.
				in.buttons |= bit;
				int32 clicks = in.pointerWindow->clicks.Press(bit, int32(in.x), int32(in.y), time);
				uint32 buttons = in.buttons;
				self->Deliver(in.pointerWindow,
					[&](WindowEventSink& s) { s.MouseDown(where, buttons, clicks, modifiers); });
			} else {
				in.buttons &= ~bit;
				uint32 buttons = in.buttons;
				self->Deliver(in.pointerWindow,
					[&](WindowEventSink& s) { s.MouseUp(where, buttons, modifiers); });
			}
		},
		// axis
		[](void* data, wl_pointer*, uint32_t, uint32_t axis, wl_fixed_t value) {
			auto* self = static_cast<WaylandDisplay*>(data);
			Input& in = *self->fInput;
			if (!in.pointerWindow)
				return;
			// Compositors give about 10 units for one step of a wheel.
			float step = float(wl_fixed_to_double(value) / 10.0);
			// One event carries one axis, so the other stays 0; a value of 15 on the vertical axis
			// gives dy 1.5.
			float dx = axis == WL_POINTER_AXIS_HORIZONTAL_SCROLL ? step : 0;
			float dy = axis == WL_POINTER_AXIS_VERTICAL_SCROLL ? step : 0;
			uint32 modifiers = in.modifiers;
			self->Deliver(in.pointerWindow,
				[&](WindowEventSink& s) { s.Wheel(dx, dy, modifiers); });
		},
		[](void*, wl_pointer*) {},  // frame
		[](void*, wl_pointer*, uint32_t) {},  // axis_source
		[](void*, wl_pointer*, uint32_t, uint32_t) {},  // axis_stop
		[](void*, wl_pointer*, uint32_t, int32_t) {},  // axis_discrete
	};

	static const wl_keyboard_listener kKeyboardListener = {
		// keymap
		[](void* data, wl_keyboard*, uint32_t format, int32_t fd, uint32_t size) {
			auto* self = static_cast<WaylandDisplay*>(data);
			Input& in = *self->fInput;
			// The descriptor is ours to close, on the early returns as well.
			Fd owned(fd);
			if (format != WL_KEYBOARD_KEYMAP_FORMAT_XKB_V1 || in.context == nullptr)
				return;
			// The mapping is private because newer versions of the seat protocol no longer allow a
			// shared one.
			void* map = mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
			if (map == MAP_FAILED)
				return;
			// The size counts the closing zero byte, which the parser must not see; strnlen also
			// stays inside the mapping if there is none.
			xkb_keymap* keymap = xkb_keymap_new_from_buffer(in.context,
				static_cast<const char*>(map), strnlen(static_cast<const char*>(map), size),
				XKB_KEYMAP_FORMAT_TEXT_V1, XKB_KEYMAP_COMPILE_NO_FLAGS);
			munmap(map, size);
			if (keymap == nullptr)
				return;
			// The new keymap and state are both complete before the old ones go, so a failure
			// leaves the keyboard working as before.
			xkb_state* state = xkb_state_new(keymap);
			if (state == nullptr) {
				xkb_keymap_unref(keymap);
				return;
			}
			if (in.state)
				xkb_state_unref(in.state);
			if (in.keymap)
				xkb_keymap_unref(in.keymap);
			in.keymap = keymap;
			in.state = state;
		},
		// enter
		[](void* data, wl_keyboard*, uint32_t serial, wl_surface* surface, wl_array*) {
			auto* self = static_cast<WaylandDisplay*>(data);
			Input& in = *self->fInput;
			in.lastSerial = serial;
			in.keyboardWindow = self->ForSurface(surface);
			if (in.keyboardWindow)
				self->Deliver(in.keyboardWindow, [](WindowEventSink& s) { s.Activated(true); });
		},
		// leave
		[](void* data, wl_keyboard*, uint32_t serial, wl_surface*) {
			auto* self = static_cast<WaylandDisplay*>(data);
			Input& in = *self->fInput;
			in.lastSerial = serial;
			// The key's release will not reach this window any more, so the repeat has to end
			// here.
			in.repeatKey = 0;
			// An all-zero time disarms the timer.
			itimerspec off{};
			timerfd_settime(in.repeatTimer.Get(), 0, &off, nullptr);
			if (std::shared_ptr<Window> w = std::move(in.keyboardWindow))
				self->Deliver(w, [](WindowEventSink& s) { s.Activated(false); });
		},
		// key
		[](void* data, wl_keyboard*, uint32_t serial, uint32_t, uint32_t key, uint32_t state) {
			auto* self = static_cast<WaylandDisplay*>(data);
			Input& in = *self->fInput;
			in.lastSerial = serial;
			bool down = state == WL_KEYBOARD_KEY_STATE_PRESSED;
			if (down && in.keymap && xkb_keymap_key_repeats(in.keymap, key + 8)
				&& in.repeatRate > 0) {
				// The latest key takes over the repeat. Letting go of an earlier one then leaves
				// the timer running, as only the release of repeatKey stops it.
				in.repeatKey = key;
				itimerspec when{};
				// With a delay of 600 and a rate of 25, the first tick comes after 0 s and
				// 600000000 ns and the next ones every 40000000 ns. A delay of 1500 splits into 1
				// s and 500000000 ns.
				when.it_value.tv_sec = in.repeatDelay / 1000;
				when.it_value.tv_nsec = long(in.repeatDelay % 1000) * 1000000L;
				when.it_interval.tv_nsec = 1000000000L / in.repeatRate;
				// At one key a second the division gives 1000000000 ns, one more than tv_nsec may
				// hold, and the timer call would fail; the period moves to the seconds.
				if (in.repeatRate == 1) {
					when.it_interval.tv_sec = 1;
					when.it_interval.tv_nsec = 0;
				}
				timerfd_settime(in.repeatTimer.Get(), 0, &when, nullptr);
			} else if (!down && key == in.repeatKey) {
				in.repeatKey = 0;
				itimerspec off{};
				timerfd_settime(in.repeatTimer.Get(), 0, &off, nullptr);
			}
			if (!in.keyboardWindow)
				return;
			// XKB keycodes are the kernel's plus 8.
			KeyMeaning meaning = TranslateKey(in.state, in.keymap, key + 8);
			if (meaning.bytes.empty())
				return;  // a modifier: its state comes with the modifiers event
			uint32 modifiers = in.modifiers;
			self->Deliver(in.keyboardWindow, [&](WindowEventSink& s) {
				if (down)
					s.KeyDown(meaning.bytes.c_str(), meaning.keyCode, modifiers, meaning.rawChar);
				else
					s.KeyUp(meaning.bytes.c_str(), meaning.keyCode, modifiers, meaning.rawChar);
			});
		},
		// modifiers
		[](void* data, wl_keyboard*, uint32_t serial, uint32_t depressed, uint32_t latched,
			uint32_t locked, uint32_t group) {
			auto* self = static_cast<WaylandDisplay*>(data);
			Input& in = *self->fInput;
			in.lastSerial = serial;
			if (in.state == nullptr)
				return;
			// The compositor sends one effective layout, which goes in as the locked one, with the
			// other two at 0.
			xkb_state_update_mask(in.state, depressed, latched, locked, 0, 0, group);
			// Kept in Input because the pointer's events report the modifiers too.
			in.modifiers = Modifiers(in.state);
		},
		// repeat_info
		[](void* data, wl_keyboard*, int32_t rate, int32_t delay) {
			auto* self = static_cast<WaylandDisplay*>(data);
			// A rate of 0 turns repeat off, since the key handler wants more than 0. The cap of
			// 1000 keeps the period at 1 ms or longer.
			self->fInput->repeatRate = std::max(0, std::min(rate, 1000));
			// A delay of 0 would disarm the timer instead of starting it.
			self->fInput->repeatDelay = std::max(1, delay);
		},
	};

	static const wl_seat_listener kSeatListener = {
		[](void* data, wl_seat* seat, uint32_t capabilities) {
			auto* self = static_cast<WaylandDisplay*>(data);
			Input& in = *self->fInput;
			bool hasPointer = capabilities & WL_SEAT_CAPABILITY_POINTER;
			bool hasKeyboard = capabilities & WL_SEAT_CAPABILITY_KEYBOARD;
			// The event gives the whole set of capabilities each time, so a device is made or
			// released only when its presence changes.
			if (hasPointer && in.pointer == nullptr) {
				in.pointer = wl_seat_get_pointer(seat);
				wl_pointer_add_listener(in.pointer, &kPointerListener, self);
			} else if (!hasPointer && in.pointer != nullptr) {
				wl_pointer_release(in.pointer);
				in.pointer = nullptr;
				in.pointerWindow.reset();
				// No release will come from a pointer that is gone, so held buttons are forgotten.
				in.buttons = 0;
			}
			if (hasKeyboard && in.keyboard == nullptr) {
				in.keyboard = wl_seat_get_keyboard(seat);
				wl_keyboard_add_listener(in.keyboard, &kKeyboardListener, self);
			} else if (!hasKeyboard && in.keyboard != nullptr) {
				wl_keyboard_release(in.keyboard);
				in.keyboard = nullptr;
				in.keyboardWindow.reset();
				// HandleRepeat sends nothing while this is 0, even if the timer still ticks.
				in.repeatKey = 0;
			}
		},
		[](void*, wl_seat*, const char*) {},
	};
	wl_seat_add_listener(fGlobals->seat, &kSeatListener, this);
}

// The key is translated afresh on each tick with the current state, so pressing Shift during a
// repeat changes the characters that follow.
void WaylandDisplay::HandleRepeat()
{
	Input& in = *fInput;
	uint64_t expirations = 0;
	// The count must be read even when nothing repeats, or the descriptor would stay readable.
	if (read(in.repeatTimer.Get(), &expirations, sizeof(expirations)) != sizeof(expirations))
		return;
	if (in.repeatKey == 0 || !in.keyboardWindow)
		return;
	// One press for however many periods passed: a late thread must not flood the window.
	KeyMeaning meaning = TranslateKey(in.state, in.keymap, in.repeatKey + 8);
	if (meaning.bytes.empty())
		return;
	uint32 modifiers = in.modifiers;
	Deliver(in.keyboardWindow, [&](WindowEventSink& s) {
		s.KeyDown(meaning.bytes.c_str(), meaning.keyCode, modifiers, meaning.rawChar);
	});
}

}  // namespace kit
