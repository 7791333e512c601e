// Test helpers for windows on the headless display: make it current, inject input into a
// window, wait until the window has handled everything sent so far, read its pixels.
//
// Typical use:
//   kit::testing::UseHeadlessDisplay();            // before the first window
//   auto* window = new BWindow(...); window->Show();
//   kit::testing::Click(window, BPoint(10, 10));   // injects and waits until handled
//   rgb_color c = kit::testing::PixelAt(window, 5, 5);
#pragma once

#include <string>
#include <vector>

#include "kit/display/HeadlessDisplay.h"
#include "kit/interface/GraphicsDefs.h"
#include "kit/support/Point.h"

class BWindow;

namespace kit::testing {

/// Makes the process use the headless display (call before any window is made).
void UseHeadlessDisplay();
/// The headless display (UseHeadlessDisplay must have been called).
HeadlessDisplay& Headless();
/// The display's handle of a window.
WindowHandle HandleOf(const BWindow* window);

/// Waits until every event injected so far has reached the window and the window has
/// handled every message queued before this call and drawn and presented the result.
/// Works on the X11 display too (without injection).
/// False when the window did not answer within timeout (it quit, or it is blocked).
bool WaitIdle(BWindow* window, bigtime_t timeout = 10000000);
/// WaitIdle, then again: a window that moves or resizes itself while handling what was
/// queued hears the display confirm each change afterwards, and the confirmation of a
/// resize still carries the place from before a move that followed it. The second wait
/// takes those in, so that the frame read afterwards is the one the window settled on.
bool WaitSettled(BWindow* window, bigtime_t timeout = 10000000);

// Input, in the window's content coordinates. Each call waits (WaitIdle) after injecting,
// except where noted.
void MouseDown(BWindow* window, BPoint where, uint32 buttons = kPrimaryButton, int32 clicks = 1,
	uint32 modifiers = 0);
void MouseUp(BWindow* window, BPoint where, uint32 modifiers = 0);
void MouseMoved(BWindow* window, BPoint where, uint32 buttons = 0);
/// A press and a release at where.
void Click(BWindow* window, BPoint where);
/// A key press and release; text is what the key types (B_ENTER for Return, "\t" ...).
void Key(BWindow* window, const std::string& text, uint32 modifiers = 0);
void Drop(BWindow* window, std::vector<std::string> paths, BPoint where);
/// The window manager's close request. Does not wait: the window may be gone after it.
void Close(BWindow* window);

// Pixels, as the display has them (what was presented).
/// The presented image (empty when nothing was presented).
RetainedBuffer::Image Pixels(BWindow* window);
/// One presented pixel as an opaque colour; alpha 0 colour outside the image.
rgb_color PixelAt(BWindow* window, int32 x, int32 y);
rgb_color PixelAt(const RetainedBuffer::Image& image, int32 x, int32 y);
/// Writes the presented image as PNG (the folder is made if missing).
status_t SavePng(BWindow* window, const std::string& path);

/// The window's bounds and, a line each, every view in tree order with its frame, whether
/// it is hidden, and its text or label: two windows laid out alike give the same text.
/// Locks the window.
std::string LayoutOf(BWindow* window);

}  // namespace kit::testing
