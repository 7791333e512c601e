/*
 * Lets tests drive windows on a headless display and read back what they drew and how they are
 * laid out. Input helpers inject an event for the window's handle and then, except for Close(),
 * use WaitIdle() to let the window work through it. Pixels and layout are read as they stand, so a
 * test that changes a window in another way must wait for it first.
 */
#include "kit/interface/testing/InterfaceTesting.h"

#include <filesystem>
#include <sstream>

#include "kit/app/Message.h"
#include "kit/app/Messenger.h"
#include "kit/display/Display.h"
#include "kit/interface/Control.h"
#include "kit/interface/StringView.h"
#include "kit/interface/View.h"
#include "kit/interface/Window.h"
#include "kit/interface/WindowPort.h"

namespace kit::testing {

void UseHeadlessDisplay()
{
	Display::UseHeadless();
	Display::Get();
}

// Switches to the headless display on first use, so the input helpers work without a prior
// UseHeadlessDisplay().
HeadlessDisplay& Headless()
{
	HeadlessDisplay* display = Display::Headless();
	if (display == nullptr) {
		UseHeadlessDisplay();
		display = Display::Headless();
	}
	return *display;
}

// Gives 0 for a null window and for one without a port.
WindowHandle HandleOf(const BWindow* window)
{
	return window != nullptr && window->kit_Port() != nullptr ? window->kit_Port()->Handle() : 0;
}

bool WaitIdle(BWindow* window, bigtime_t timeout)
{
	if (window == nullptr)
		return false;
	// First every injected event reaches the window's queue, then the window works
	// through the queue up to the probe, which it answers after drawing.
	Display::Get().Sync();
	BMessenger messenger(window);
	BMessage probe(kMsgIdleProbe);
	BMessage reply;
	// The timeout applies to delivery and to the reply separately, so the wait can last about
	// twice as long. The window's own thread must not call this, as it couldn't answer while it
	// waits.
	return messenger.SendMessage(&probe, &reply, timeout, timeout) == B_OK;
}

// Handling the first batch may post further messages behind the first probe. The second probe
// queues after those.
bool WaitSettled(BWindow* window, bigtime_t timeout)
{
	return WaitIdle(window, timeout) && WaitIdle(window, timeout);
}

void MouseDown(BWindow* window, BPoint where, uint32 buttons, int32 clicks, uint32 modifiers)
{
	Headless().InjectMouseDown(HandleOf(window), where, buttons, clicks, modifiers);
	WaitIdle(window);
}

void MouseUp(BWindow* window, BPoint where, uint32 modifiers)
{
	Headless().InjectMouseUp(HandleOf(window), where, 0, modifiers);
	WaitIdle(window);
}

void MouseMoved(BWindow* window, BPoint where, uint32 buttons)
{
	Headless().InjectMouseMoved(HandleOf(window), where, buttons);
	WaitIdle(window);
}

// Press and release are both injected before the wait. A view that tracks the mouse until release
// inside its press handler would otherwise hold up the probe.
void Click(BWindow* window, BPoint where)
{
	Headless().InjectMouseDown(HandleOf(window), where);
	Headless().InjectMouseUp(HandleOf(window), where);
	WaitIdle(window);
}

void Key(BWindow* window, const std::string& text, uint32 modifiers)
{
	Headless().InjectKey(HandleOf(window), text, modifiers);
	WaitIdle(window);
}

void Drop(BWindow* window, std::vector<std::string> paths, BPoint where)
{
	Headless().InjectDrop(HandleOf(window), std::move(paths), where);
	WaitIdle(window);
}

// Doesn't wait, since a closing window may delete itself and leave the pointer invalid for
// WaitIdle().
void Close(BWindow* window)
{
	Headless().InjectClose(HandleOf(window));
}

RetainedBuffer::Image Pixels(BWindow* window)
{
	return Headless().Pixels(HandleOf(window));
}

rgb_color PixelAt(const RetainedBuffer::Image& image, int32 x, int32 y)
{
	if (x < 0 || y < 0 || x >= image.width || y >= image.height)
		return make_color(0, 0, 0, 0);
	uint32 word = image.At(x, y);
	uint32 a = word >> 24;
	// Undoes premultiplied alpha, with rounding: 64 at alpha 128 becomes (64 * 255 + 64) / 128 =
	// 128. Alpha 0 would divide by zero, and a channel larger than its alpha is capped at 255.
	auto channel = [a](uint32 v) -> uint8 {
		return a == 0 ? 0 : uint8(std::min<uint32>(255, (v * 255 + a / 2) / a));
	};
	return make_color(channel((word >> 16) & 0xff), channel((word >> 8) & 0xff),
		channel(word & 0xff), uint8(a));
}

// Fetches the whole image each time; for many points, call Pixels() once and use the other
// overload.
rgb_color PixelAt(BWindow* window, int32 x, int32 y)
{
	return PixelAt(Pixels(window), x, y);
}

status_t SavePng(BWindow* window, const std::string& path)
{
	std::error_code error;
	std::filesystem::path parent = std::filesystem::path(path).parent_path();
	// A bare file name has no parent to create. With the error argument a failure here doesn't
	// throw, and the status returned is WritePng()'s alone.
	if (!parent.empty())
		std::filesystem::create_directories(parent, error);
	return Pixels(window).WritePng(path);
}

namespace {

// Writes one line per view, parents before children, such as "  ok (10, 20, 90, 44) "OK"" for a
// control at depth 1.
void DescribeTree(const BView* view, int depth, std::ostringstream& out)
{
	const BRect f = view->Frame();
	out << std::string(size_t(depth) * 2, ' ') << (view->Name() != nullptr ? view->Name() : "")
		<< " (" << f.left << ", " << f.top << ", " << f.right << ", " << f.bottom << ")"
		<< (view->IsHidden() ? " hidden" : "");
	if (const auto* label = dynamic_cast<const BStringView*>(view))
		out << " \"" << label->Text() << "\"";
	if (const auto* control = dynamic_cast<const BControl*>(view))
		out << " \"" << (control->Label() != nullptr ? control->Label() : "") << "\"";
	out << "\n";
	for (const BView* child : view->kit_Children())
		DescribeTree(child, depth + 1, out);
}

}  // namespace

// The lock keeps the window's thread from changing the views during the walk. A null window or a
// failed lock gives an empty string.
std::string LayoutOf(BWindow* window)
{
	std::ostringstream out;
	if (window == nullptr || !window->Lock())
		return out.str();
	out << "window " << window->Bounds().Width() << " x " << window->Bounds().Height() << "\n";
	DescribeTree(window->kit_TopView(), 0, out);
	window->Unlock();
	return out.str();
}

}  // namespace kit::testing
