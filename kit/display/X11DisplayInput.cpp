// The X11 display's input: keys, buttons, the wheel, motion, crossing and focus, turned
// into sink calls.
#include "kit/display/X11DisplayShared.h"
#include "kit/display/XkbKeys.h"

namespace kit {

using x11::ToLogical;

namespace {

// Core X numbers the middle button 2 and the right one 3, so mask 2 becomes tertiary and mask 3
// secondary. Masks 1 and 3 together give kPrimaryButton | kSecondaryButton; the masks of buttons 4
// and 5 are dropped.
uint32 ButtonsFromState(uint16 state)
{
	uint32 buttons = 0;
	if (state & XCB_BUTTON_MASK_1)
		buttons |= kPrimaryButton;
	if (state & XCB_BUTTON_MASK_2)
		buttons |= kTertiaryButton;
	if (state & XCB_BUTTON_MASK_3)
		buttons |= kSecondaryButton;
	return buttons;
}

// Same mapping as ButtonsFromState, for a single button number; 0 marks a button that OnButton
// ignores, such as 8 or 9.
uint32 ButtonBit(xcb_button_t button)
{
	switch (button) {
		case 1: return kPrimaryButton;
		case 2: return kTertiaryButton;
		case 3: return kSecondaryButton;
		default: return 0;
	}
}

}  // namespace

// Event handlers --------------------------------------------------------------------------

void X11Display::OnKey(const xcb_generic_event_t* event)
{
	auto* key = reinterpret_cast<const xcb_key_press_event_t*>(event);
	std::shared_ptr<Window> window = FindNative(key->event);
	if (!window)
		return;
	KeyMeaning k = fKeyboard.Translate(key->detail, key->state);
	if (k.bytes.empty())
		return;  // a modifier alone
	uint32 modifiers = X11Keyboard::Modifiers(key->state);
	// The top bit marks events made with SendEvent; masking it off lets them match the plain type.
	bool down = (event->response_type & 0x7f) == XCB_KEY_PRESS;
	// The lambda holds references to locals, so it must run before this handler returns.
	Deliver(window, [&](WindowEventSink& sink) {
		if (down)
			sink.KeyDown(k.bytes.c_str(), k.keyCode, modifiers, k.rawChar);
		else
			sink.KeyUp(k.bytes.c_str(), k.keyCode, modifiers, k.rawChar);
	});
}

void X11Display::OnButton(const xcb_generic_event_t* event)
{
	auto* button = reinterpret_cast<const xcb_button_press_event_t*>(event);
	std::shared_ptr<Window> window = FindNative(button->event);
	if (!window)
		return;
	bool down = (event->response_type & 0x7f) == XCB_BUTTON_PRESS;
	uint32 modifiers = X11Keyboard::Modifiers(button->state);
	int32 scale = CurrentScale();
	// ToLogical rounds down, also below zero: at scale 2, pixel 41 becomes 20 and pixel -1 becomes
	// -1, not 0.
	BPoint where(ToLogical(button->event_x, scale), ToLogical(button->event_y, scale));
	if (button->detail >= 4 && button->detail <= 7) {
		// The wheel: one step per press, releases mean nothing.
		if (!down)
			return;
		float dx = button->detail == 6 ? -1 : button->detail == 7 ? 1 : 0;
		float dy = button->detail == 4 ? -1 : button->detail == 5 ? 1 : 0;
		Deliver(window, [&](WindowEventSink& sink) { sink.Wheel(dx, dy, modifiers); });
		return;
	}
	uint32 bit = ButtonBit(button->detail);
	if (bit == 0)
		return;
	// The server reports the buttons as they were just before this event. A first press of button
	// 1 arrives with none held, so its bit is added; the release arrives with it still set, so it
	// is removed, leaving 0.
	uint32 before = ButtonsFromState(button->state);
	if (down) {
		// Clicks are compared in device pixels and server time, unaffected by scale or by delays
		// in this thread.
		int32 clicks = window->clicks.Press(bit, button->event_x, button->event_y, button->time);
		Deliver(window,
			[&](WindowEventSink& sink) { sink.MouseDown(where, before | bit, clicks, modifiers); });
	} else {
		Deliver(window,
			[&](WindowEventSink& sink) { sink.MouseUp(where, before & ~bit, modifiers); });
	}
}

void X11Display::OnMotion(const xcb_generic_event_t* event)
{
	auto* motion = reinterpret_cast<const xcb_motion_notify_event_t*>(event);
	std::shared_ptr<Window> window = FindNative(motion->event);
	if (!window)
		return;
	IntRect size;
	{
		// The frame is shared under fLock; its size is copied out so that the sink is called
		// without the lock.
		std::lock_guard<std::mutex> lock(fLock);
		size = {0, 0, window->frame.width, window->frame.height};
	}
	// A drag keeps reporting motion beyond the window's edges. With a width of 120, x 119 is
	// inside and 120 outside; both sides are device pixels.
	bool inside = motion->event_x >= 0 && motion->event_y >= 0 && motion->event_x < size.width
		&& motion->event_y < size.height;
	int32 scale = CurrentScale();
	BPoint where(ToLogical(motion->event_x, scale), ToLogical(motion->event_y, scale));
	uint32 buttons = ButtonsFromState(motion->state);
	uint32 modifiers = X11Keyboard::Modifiers(motion->state);
	Deliver(window, [&](WindowEventSink& sink) {
		sink.MouseMoved(where, inside ? kTransitInside : kTransitOutside, buttons, modifiers);
	});
}

void X11Display::OnCrossing(const xcb_generic_event_t* event)
{
	auto* crossing = reinterpret_cast<const xcb_enter_notify_event_t*>(event);
	std::shared_ptr<Window> window = FindNative(crossing->event);
	// Grabs starting or ending also produce crossings, though the pointer has not moved.
	if (!window || crossing->mode != XCB_NOTIFY_MODE_NORMAL)
		return;
	int32 scale = CurrentScale();
	BPoint where(ToLogical(crossing->event_x, scale), ToLogical(crossing->event_y, scale));
	uint32 buttons = ButtonsFromState(crossing->state);
	bool enter = (event->response_type & 0x7f) == XCB_ENTER_NOTIFY;
	if (!enter)
		window->clicks.Reset();
	Deliver(window, [&](WindowEventSink& sink) {
		if (enter)
			sink.Entered(where, buttons);
		else
			sink.Exited(where, buttons);
	});
}

void X11Display::OnFocus(const xcb_generic_event_t* event)
{
	auto* focus = reinterpret_cast<const xcb_focus_in_event_t*>(event);
	std::shared_ptr<Window> window = FindNative(focus->event);
	// Pointer detail only says that the pointer lies in the window while focus follows it, and
	// grabs take the keyboard briefly; neither changes which window is active.
	if (!window || focus->detail == XCB_NOTIFY_DETAIL_POINTER || focus->mode == XCB_NOTIFY_MODE_GRAB
		|| focus->mode == XCB_NOTIFY_MODE_UNGRAB)
		return;
	bool in = (event->response_type & 0x7f) == XCB_FOCUS_IN;
	Deliver(window, [&](WindowEventSink& sink) { sink.Activated(in); });
}
void X11Display::OnMappingNotify(const xcb_generic_event_t* event)
{
	auto* mapping = reinterpret_cast<const xcb_mapping_notify_event_t*>(event);
	// A pointer remap changes no key; keyboard and modifier changes do make the loaded keymap
	// stale.
	if (mapping->request != XCB_MAPPING_POINTER)
		fKeyboard.Reload(fConnection.get());
}

}  // namespace kit
