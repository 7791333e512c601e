// What a display window tells its owner: input, the window manager's requests, drops.
#pragma once

#include <string>
#include <vector>

#include "kit/display/DisplayScale.h"
#include "kit/support/Point.h"
#include "kit/support/Rect.h"
#include "kit/support/SupportDefs.h"

namespace kit {

/// Mouse button bits, the same values as B_PRIMARY_MOUSE_BUTTON … in the messages.
enum : uint32 { kPrimaryButton = 0x1, kSecondaryButton = 0x2, kTertiaryButton = 0x4 };
/// Transit codes of MouseMoved relative to the window's content, the same values as
/// B_ENTERED_VIEW … in the messages.
enum : uint32 { kTransitEntered = 0, kTransitInside = 1, kTransitExited = 2, kTransitOutside = 3 };

/// Receives the events of one display window. Every call comes on the display's own
/// thread; an implementation must not block there (post a message and return) and must
/// not call DestroyWindow for another window from inside a call. Points are in the
/// window's content coordinates: floats, pixel centres at whole numbers, (0, 0) the
/// content's top-left pixel. Modifiers and keys are InputDefs.h values.
class WindowEventSink {
public:
	virtual ~WindowEventSink() = default;

	/// A button went down; buttons holds every button now down; clicks counts quick
	/// presses of the same button at about the same place (1 for a single click).
	virtual void MouseDown(BPoint where, uint32 buttons, int32 clicks, uint32 modifiers) {}
	/// A button went up; buttons holds the buttons still down.
	virtual void MouseUp(BPoint where, uint32 buttons, uint32 modifiers) {}
	/// The pointer moved. transit is kTransitInside or kTransitOutside (outside only
	/// while a button held since a press in this window keeps the pointer grabbed).
	virtual void MouseMoved(BPoint where, uint32 transit, uint32 buttons, uint32 modifiers) {}
	/// The pointer came into the content area.
	virtual void Entered(BPoint where, uint32 buttons) {}
	/// The pointer left the content area.
	virtual void Exited(BPoint where, uint32 buttons) {}
	/// The wheel turned: dy > 0 is towards the user (down), dx > 0 to the right.
	virtual void Wheel(float dx, float dy, uint32 modifiers) {}

	/// A key went down (and again for each auto-repeat). bytes is its UTF-8 text,
	/// NUL-terminated, never empty (special keys give the InputDefs.h byte); keyCode is
	/// the hardware key code, or B_F1_KEY … for function keys; rawChar is the key's
	/// character without modifiers (ASCII), or the special key byte.
	virtual void KeyDown(const char* bytes, int32 keyCode, uint32 modifiers, int32 rawChar) {}
	/// A key went up; the arguments as for KeyDown.
	virtual void KeyUp(const char* bytes, int32 keyCode, uint32 modifiers, int32 rawChar) {}

	/// The window manager asks the window to close (its close button).
	virtual void CloseRequested() {}
	/// The content area moved or changed size; frame in screen coordinates, edges
	/// inclusive (a 100 x 50 area at (10, 20) is BRect(10, 20, 109, 69)).
	virtual void FrameChanged(BRect frame) {}
	/// The window's scale changed: its logical size stays, its image is now presented
	/// at the new scale.
	virtual void ScaleChanged(DisplayScale scale) {}
	/// The window got (true) or lost (false) the keyboard focus.
	virtual void Activated(bool active) {}
	/// Files were dropped on the window: paths are the byte paths of the file URIs
	/// (never empty); where is in content coordinates, screenPoint in screen ones.
	virtual void Dropped(std::vector<std::string> paths, BPoint where, BPoint screenPoint) {}
};

}  // namespace kit
