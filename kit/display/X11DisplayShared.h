// What the X11 display's source files share: the interned atoms, a window's state, and
// the ownership of xcb replies. Private to the display.
#pragma once

#include <xcb/xcb.h>

#include <cstdlib>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "kit/display/ClickCounter.h"
#include "kit/display/RetainedBuffer.h"
#include "kit/display/X11Display.h"

namespace kit {

namespace x11 {

constexpr uint32 kXdndVersion = 5;

/// Owns a reply that xcb allocated.
template <typename T>
struct Reply {
	std::unique_ptr<T, decltype(&std::free)> ptr{nullptr, &std::free};
	explicit Reply(T* p) : ptr(p, &std::free) {}
	T* operator->() const { return ptr.get(); }
	explicit operator bool() const { return ptr != nullptr; }
};

// Device pixels and logical units, at a whole scale.
inline int32 ToDevice(int32 units, int32 scale)
{
	return units * scale;
}
inline int32 ToLogical(int32 pixels, int32 scale)
{
	return pixels >= 0 ? pixels / scale : -((-pixels + scale - 1) / scale);
}
inline IntRect ToDevice(const IntRect& r, int32 scale)
{
	return {r.x * scale, r.y * scale, r.width * scale, r.height * scale};
}
inline IntRect ToLogical(const IntRect& r, int32 scale)
{
	return {ToLogical(r.x, scale), ToLogical(r.y, scale), (r.width + scale - 1) / scale,
		(r.height + scale - 1) / scale};
}

}  // namespace x11

struct X11Display::Atoms {
	xcb_atom_t wmProtocols, wmDeleteWindow, wmClientMachine, utf8String, netWmName, netWmPid,
		netWmIcon, netWmWindowType, netWmWindowTypeNormal, netWmWindowTypeDialog, netActiveWindow,
		netSupported, xdndAware, xdndEnter, xdndPosition, xdndStatus, xdndLeave, xdndDrop,
		xdndFinished, xdndSelection, xdndTypeList, xdndActionCopy, uriList, xUriList, dropProperty,
		timeProperty, manager, xsettingsSettings, xsettingsSelection;
};

// Shared fields are guarded by the display's fLock, the buffer by bufferLock; the rest
// belongs to the display's thread.
struct X11Window {
	WindowHandle handle = 0;
	xcb_window_t xid = 0;
	WindowEventSink* sink = nullptr;
	// In device pixels, as the server has them, except the size limits.
	// fLock
	IntRect frame;  // as requested, until the server reports a newer state
	uint32 moves = 0;  // MoveTo and ResizeTo calls made
	uint32 movesSent = 0;  // of those, carried out
	std::string title;
	WindowKind kind = WindowKind::kNormal;
	Resizable resizable = Resizable::kYes;
	int32 minWidth = 0, maxWidth = 0, minHeight = 0, maxHeight = 0;  // logical units
	bool paintQueued = false;
	bool destroyed = false;
	// bufferLock
	std::mutex bufferLock;
	RetainedBuffer buffer;
	// display thread
	bool created = false;
	xcb_gcontext_t gc = 0;
	IntRect requested;  // what the hints say: the last place and size asked for
	uint32 configureSequence = 0;  // of the last ConfigureWindow sent
	IntRect reported;
	ClickCounter clicks;
	bool acceptsDrops = true;
	xcb_window_t dragSource = 0;
	xcb_atom_t dragType = XCB_ATOM_NONE;
	uint32 dragRoot = 0;  // x << 16 | y
	uint32 dragGeneration = 0;  // counts drags, so that late answers of an old one are ignored
	bool typesPending = false;  // the source's type list is being read
	std::vector<xcb_client_message_event_t> deferred;  // the source's messages meanwhile
	bool dropPending = false;
	xcb_timestamp_t dropTime = 0;
	std::string dropText;  // the dropped list as read so far
	bool activationPending = false;  // waiting for the server's time to ask with
	bool shown = false;  // mapped by us
	bool focusWhenShown = false;  // activated while hidden, without a window manager
	xcb_window_t transientFor = 0;  // the window this one is a question of
};

}  // namespace kit
