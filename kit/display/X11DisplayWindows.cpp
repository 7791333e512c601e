// The X11 display's windows: creating them, their hints to the window manager, moving,
// showing and activating them, and following what the server reports of their frames.
#include <xcb/xcb_icccm.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

#include "kit/display/X11DisplayShared.h"
#include "kit/support/AppIdentity.h"

namespace kit {

using x11::kXdndVersion;
using x11::Reply;
using x11::ToDevice;
using x11::ToLogical;

namespace {

constexpr uint32 kWhite = 0xffffff;

}  // namespace

WindowHandle X11Display::CreateWindow(const WindowParams& params)
{
	if (params.sink == nullptr || params.frame.IsEmpty())
		return 0;
	auto window = std::make_shared<Window>();
	window->xid = xcb_generate_id(fConnection.get());
	window->sink = params.sink;
	IntRect frame = ToDevice(params.frame, CurrentScale());
	window->frame = frame;
	window->requested = frame;
	window->reported = frame;
	window->title = params.title;
	window->kind = params.kind;
	window->resizable = params.resizable;
	window->acceptsDrops = params.drops == Drops::kAccepted;
	WindowHandle transientFor = params.transientFor;
	AddWindow(window);
	{
		std::lock_guard<std::mutex> lock(fLock);
		fNative[window->xid] = window;
	}
	Queue([this, window] { CreateNative(*window); });
	if (transientFor != 0)
		SetTransientFor(window->handle, transientFor);
	return window->handle;
}

void X11Display::DestroyWindow(WindowHandle handle)
{
	std::shared_ptr<Window> window =
		TakeWindow(handle, [this](Window& w) { fNative.erase(w.xid); });
	if (!window)
		return;
	xcb_window_t xid = window->xid;
	Queue([this, window, xid] {
		if (window->created) {
			xcb_free_gc(fConnection.get(), window->gc);
			xcb_destroy_window(fConnection.get(), xid);
		}
	});
}

status_t X11Display::SetTitle(WindowHandle handle, const std::string& title)
{
	return ChangeAndQueue(
		handle, [&](Window& w) { w.title = title; }, [this](Window& w) { WriteTitle(w); });
}

status_t X11Display::MoveTo(WindowHandle handle, int32 x, int32 y)
{
	x = ToDevice(x, CurrentScale());
	y = ToDevice(y, CurrentScale());
	const auto change = [&](Window& w) {
		w.frame.x = x;
		w.frame.y = y;
		w.moves++;
	};
	return ChangeAndQueue(handle, change, [this, x, y](Window& w) {
		w.requested.x = x;
		w.requested.y = y;
		WriteSizeHints(w);
		uint32 values[] = {uint32(x), uint32(y)};
		w.configureSequence = xcb_configure_window(fConnection.get(), w.xid,
			XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y, values)
								  .sequence;
		std::lock_guard<std::mutex> lock(fLock);
		w.movesSent++;
	});
}

status_t X11Display::ResizeTo(WindowHandle handle, int32 width, int32 height)
{
	if (width < 1 || height < 1)
		return B_BAD_VALUE;
	width = ToDevice(width, CurrentScale());
	height = ToDevice(height, CurrentScale());
	const auto change = [&](Window& w) {
		w.frame.width = width;
		w.frame.height = height;
		w.moves++;
	};
	return ChangeAndQueue(handle, change, [this, width, height](Window& w) {
		w.requested.width = width;
		w.requested.height = height;
		// Hints first: a window manager refuses sizes outside the fixed ones.
		WriteSizeHints(w);
		uint32 values[] = {uint32(width), uint32(height)};
		w.configureSequence = xcb_configure_window(fConnection.get(), w.xid,
			XCB_CONFIG_WINDOW_WIDTH | XCB_CONFIG_WINDOW_HEIGHT, values)
								  .sequence;
		std::lock_guard<std::mutex> lock(fLock);
		w.movesSent++;
	});
}

status_t X11Display::SetSizeLimits(WindowHandle handle, int32 minWidth, int32 maxWidth,
	int32 minHeight, int32 maxHeight)
{
	return ChangeSizeLimits(handle, minWidth, maxWidth, minHeight, maxHeight,
		[this](Window& w) { WriteSizeHints(w); });
}

status_t X11Display::Show(WindowHandle handle)
{
	return QueueFor(handle, [this](Window& w) {
		WriteSizeHints(w);
		xcb_map_window(fConnection.get(), w.xid);
		w.shown = true;
		// A window manager gives a new window the keyboard; without one a question (or a
		// window activated while hidden) takes it itself. Without a manager the map is
		// done at once, so the window is viewable when the focus request comes.
		bool wantsFocus = w.kind == WindowKind::kDialog || w.focusWhenShown;
		w.focusWhenShown = false;
		if (wantsFocus && !HasWindowManagerSupport(fAtoms->netActiveWindow))
			xcb_set_input_focus(fConnection.get(), XCB_INPUT_FOCUS_PARENT, w.xid, XCB_CURRENT_TIME);
	});
}

status_t X11Display::Hide(WindowHandle handle)
{
	return QueueFor(handle, [this](Window& w) {
		xcb_unmap_window(fConnection.get(), w.xid);
		w.shown = false;
		// A synthetic UnmapNotify withdraws the window from the window manager (ICCCM).
		xcb_unmap_notify_event_t unmap{};
		unmap.response_type = XCB_UNMAP_NOTIFY;
		unmap.event = fScreen->root;
		unmap.window = w.xid;
		char buffer[32] = {};
		std::memcpy(buffer, &unmap, sizeof(unmap));
		xcb_send_event(fConnection.get(), 0, fScreen->root,
			XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY, buffer);
	});
}

status_t X11Display::Activate(WindowHandle handle)
{
	return QueueFor(handle, [this](Window& w) {
		xcb_connection_t* c = fConnection.get();
		if (HasWindowManagerSupport(fAtoms->netActiveWindow)) {
			// A manager that guards against focus stealing refuses a request without a
			// time. The server's present time comes with the PropertyNotify of an empty
			// append to a property of our own; the request goes out from there.
			w.activationPending = true;
			xcb_change_property(c, XCB_PROP_MODE_APPEND, w.xid, fAtoms->timeProperty,
				XCB_ATOM_STRING, 8, 0, nullptr);
			return;
		}
		uint32 above[] = {XCB_STACK_MODE_ABOVE};
		xcb_configure_window(c, w.xid, XCB_CONFIG_WINDOW_STACK_MODE, above);
		if (!w.shown) {
			w.focusWhenShown = true;  // a hidden window cannot take the focus yet
			return;
		}
		// A window that asks a question keeps it in front of itself, with the keyboard:
		// a late activation (a second start, say) must not take the keyboard from the
		// question that the window is waiting on.
		xcb_window_t focus = w.xid;
		if (std::shared_ptr<Window> question = ShownQuestionOf(w.xid)) {
			xcb_configure_window(c, question->xid, XCB_CONFIG_WINDOW_STACK_MODE, above);
			focus = question->xid;
		}
		xcb_set_input_focus(c, XCB_INPUT_FOCUS_PARENT, focus, XCB_CURRENT_TIME);
	});
}

std::shared_ptr<X11Display::Window> X11Display::ShownQuestionOf(xcb_window_t parent)
{
	std::lock_guard<std::mutex> lock(fLock);
	for (const auto& [handle, window] : fWindows) {
		if (window->shown && !window->destroyed && window->transientFor == parent
			&& window->kind == WindowKind::kDialog)
			return window;
	}
	return nullptr;
}

status_t X11Display::SetIcon(WindowHandle handle, const uint32* argb, int32 width, int32 height)
{
	if (argb == nullptr || width <= 0 || height <= 0 || width > 1024 || height > 1024)
		return B_BAD_VALUE;
	std::vector<uint32> data;
	data.reserve(size_t(width) * height + 2);
	data.push_back(uint32(width));
	data.push_back(uint32(height));
	data.insert(data.end(), argb, argb + size_t(width) * height);
	return QueueFor(handle, [this, data = std::move(data)](Window& w) {
		xcb_change_property(fConnection.get(), XCB_PROP_MODE_REPLACE, w.xid, fAtoms->netWmIcon,
			XCB_ATOM_CARDINAL, 32, uint32(data.size()), data.data());
	});
}

status_t X11Display::SetTransientFor(WindowHandle handle, WindowHandle parentHandle)
{
	std::shared_ptr<Window> parent = parentHandle != 0 ? Find(parentHandle) : nullptr;
	if (parentHandle != 0 && !parent)
		return B_BAD_VALUE;
	xcb_window_t parentXid = parent ? parent->xid : 0;
	return QueueFor(handle, [this, parentXid](Window& w) {
		w.transientFor = parentXid;
		if (parentXid == 0)
			xcb_delete_property(fConnection.get(), w.xid, XCB_ATOM_WM_TRANSIENT_FOR);
		else
			xcb_icccm_set_wm_transient_for(fConnection.get(), w.xid, parentXid);
	});
}

status_t X11Display::Present(WindowHandle handle, const uint8* pixels, int32 stride, int32 width,
	int32 height, const std::vector<IntRect>& dirty)
{
	return PresentToBuffer(handle, pixels, stride, width, height, dirty);
}

// Display thread helpers ------------------------------------------------------------------

void X11Display::CreateNative(Window& w)
{
	xcb_connection_t* c = fConnection.get();
	IntRect frame = w.requested;
	uint32 mask = XCB_CW_BACK_PIXEL | XCB_CW_BIT_GRAVITY | XCB_CW_EVENT_MASK;
	uint32 values[] = {kWhite, XCB_GRAVITY_NORTH_WEST,
		XCB_EVENT_MASK_EXPOSURE | XCB_EVENT_MASK_STRUCTURE_NOTIFY | XCB_EVENT_MASK_KEY_PRESS
			| XCB_EVENT_MASK_KEY_RELEASE | XCB_EVENT_MASK_BUTTON_PRESS
			| XCB_EVENT_MASK_BUTTON_RELEASE | XCB_EVENT_MASK_POINTER_MOTION
			| XCB_EVENT_MASK_ENTER_WINDOW | XCB_EVENT_MASK_LEAVE_WINDOW
			| XCB_EVENT_MASK_FOCUS_CHANGE | XCB_EVENT_MASK_PROPERTY_CHANGE};
	xcb_create_window(c, XCB_COPY_FROM_PARENT, w.xid, fScreen->root, int16(frame.x), int16(frame.y),
		uint16(frame.width), uint16(frame.height), 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
		fScreen->root_visual, mask, values);
	w.created = true;

	w.gc = xcb_generate_id(c);
	xcb_create_gc(c, w.gc, w.xid, 0, nullptr);

	const AppIdentity identity = GetAppIdentity();
	const std::string windowClass = identity.name + '\0' + identity.className;
	// Instance and class, each ended by a NUL.
	xcb_icccm_set_wm_class(c, w.xid, uint32(windowClass.size() + 1), windowClass.c_str());
	xcb_atom_t protocols[] = {fAtoms->wmDeleteWindow};
	xcb_icccm_set_wm_protocols(c, w.xid, fAtoms->wmProtocols, 1, protocols);
	uint32 pid = uint32(getpid());
	xcb_change_property(c, XCB_PROP_MODE_REPLACE, w.xid, fAtoms->netWmPid, XCB_ATOM_CARDINAL, 32, 1,
		&pid);
	if (!fHostname.empty())
		xcb_icccm_set_wm_client_machine(c, w.xid, XCB_ATOM_STRING, 8, uint32(fHostname.size()),
			fHostname.data());
	xcb_atom_t type = w.kind == WindowKind::kDialog ? fAtoms->netWmWindowTypeDialog
													: fAtoms->netWmWindowTypeNormal;
	xcb_change_property(c, XCB_PROP_MODE_REPLACE, w.xid, fAtoms->netWmWindowType, XCB_ATOM_ATOM, 32,
		1, &type);
	xcb_icccm_wm_hints_t hints{};
	xcb_icccm_wm_hints_set_input(&hints, 1);
	xcb_icccm_wm_hints_set_normal(&hints);
	xcb_icccm_set_wm_hints(c, w.xid, &hints);
	if (w.acceptsDrops) {
		// Only a window that takes drops says so: sources then offer nothing to the others.
		xcb_atom_t version = kXdndVersion;
		xcb_change_property(c, XCB_PROP_MODE_REPLACE, w.xid, fAtoms->xdndAware, XCB_ATOM_ATOM, 32,
			1, &version);
	}
	WriteTitle(w);
	WriteSizeHints(w);
}

void X11Display::WriteTitle(Window& w)
{
	std::string title;
	{
		std::lock_guard<std::mutex> lock(fLock);
		title = w.title;
	}
	xcb_connection_t* c = fConnection.get();
	xcb_change_property(c, XCB_PROP_MODE_REPLACE, w.xid, fAtoms->netWmName, fAtoms->utf8String, 8,
		uint32(title.size()), title.data());
	bool ascii =
		std::all_of(title.begin(), title.end(), [](char ch) { return (unsigned char)ch < 0x80; });
	xcb_change_property(c, XCB_PROP_MODE_REPLACE, w.xid, XCB_ATOM_WM_NAME,
		ascii ? xcb_atom_t(XCB_ATOM_STRING) : fAtoms->utf8String, 8, uint32(title.size()),
		title.data());
}

void X11Display::WriteSizeHints(Window& w)
{
	IntRect frame = w.requested;
	Resizable resizable;
	int32 minW, maxW, minH, maxH;
	{
		std::lock_guard<std::mutex> lock(fLock);
		resizable = w.resizable;
		minW = ToDevice(w.minWidth, fScale.scale);
		maxW = ToDevice(w.maxWidth, fScale.scale);
		minH = ToDevice(w.minHeight, fScale.scale);
		maxH = ToDevice(w.maxHeight, fScale.scale);
	}
	xcb_size_hints_t hints{};
	xcb_icccm_size_hints_set_position(&hints, 1, frame.x, frame.y);
	hints.flags |= XCB_ICCCM_SIZE_HINT_P_POSITION;
	xcb_icccm_size_hints_set_size(&hints, 0, frame.width, frame.height);
	// Static gravity: the position is the content's, whatever frame the manager adds.
	xcb_icccm_size_hints_set_win_gravity(&hints, XCB_GRAVITY_STATIC);
	if (resizable == Resizable::kNo) {
		xcb_icccm_size_hints_set_min_size(&hints, frame.width, frame.height);
		xcb_icccm_size_hints_set_max_size(&hints, frame.width, frame.height);
	} else {
		if (minW > 0 || minH > 0)
			xcb_icccm_size_hints_set_min_size(&hints, std::max(minW, 1), std::max(minH, 1));
		if (maxW > 0 && maxH > 0)
			xcb_icccm_size_hints_set_max_size(&hints, maxW, maxH);
	}
	xcb_icccm_set_wm_normal_hints(fConnection.get(), w.xid, &hints);
}

void X11Display::OnPropertyNotify(const xcb_generic_event_t* event)
{
	auto* property = reinterpret_cast<const xcb_property_notify_event_t*>(event);
	if (property->window == fScreen->root) {
		OnRootProperty(*property);
		return;
	}
	if (property->window == fSettingsManager && fSettingsManager != XCB_WINDOW_NONE) {
		if (property->atom == fAtoms->xsettingsSettings)
			ReadXSettings();
		return;
	}
	if (property->atom != fAtoms->timeProperty)
		return;
	std::shared_ptr<Window> window = FindNative(property->window);
	if (!window || !window->activationPending)
		return;
	window->activationPending = false;
	// Source indication 1: a request of the application itself.
	SendClientMessage(fScreen->root, fAtoms->netActiveWindow, {1, property->time, 0, 0, 0},
		XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY, window->xid);
}

void X11Display::OnConfigure(const xcb_generic_event_t* event)
{
	auto* configure = reinterpret_cast<const xcb_configure_notify_event_t*>(event);
	if (configure->event != configure->window)
		return;
	std::shared_ptr<Window> window = FindNative(configure->window);
	if (!window)
		return;
	IntRect frame{configure->x, configure->y, configure->width, configure->height};
	// A real event is relative to the parent, which a window manager's frame makes other
	// than the root; synthetic ones (from the manager) are in root coordinates. Either
	// waits for a translation of the origin, so that the frames stay in their order.
	bool synthetic = event->response_type & 0x80;
	uint16 sequence = configure->sequence;
	xcb_connection_t* c = fConnection.get();
	AwaitReply(xcb_translate_coordinates(c, window->xid, fScreen->root, 0, 0).sequence,
		[this, window, frame, synthetic, sequence](void* raw) mutable {
			Reply<xcb_translate_coordinates_reply_t> reply(
				static_cast<xcb_translate_coordinates_reply_t*>(raw));
			if (reply && !synthetic) {
				frame.x = reply->dst_x;
				frame.y = reply->dst_y;
			}
			ApplyFrame(window, frame, sequence);
		});
}

void X11Display::ApplyFrame(const std::shared_ptr<Window>& window, IntRect frame, uint16 sequence)
{
	{
		// An event older than a move or resize still on its way must not undo it.
		std::lock_guard<std::mutex> lock(fLock);
		bool current = window->moves == window->movesSent
			&& uint16(sequence - uint16(window->configureSequence)) < 0x8000;
		if (current) {
			window->frame = frame;
			window->requested = frame;  // the user may have moved it through the manager
		}
	}
	if (frame == window->reported)
		return;
	window->reported = frame;
	IntRect logical = ToLogical(frame, CurrentScale());
	Deliver(window, [&](WindowEventSink& sink) { sink.FrameChanged(ToBRect(logical)); });
}

void X11Display::OnClientMessage(const xcb_generic_event_t* event)
{
	auto* message = reinterpret_cast<const xcb_client_message_event_t*>(event);
	// A settings manager taking the screen: MANAGER, time, selection, its window.
	if (message->window == fScreen->root && message->type == fAtoms->manager
		&& message->format == 32 && message->data.data32[1] == fAtoms->xsettingsSelection) {
		WatchSettingsManager(message->data.data32[2]);
		ReadXSettings();
		return;
	}
	std::shared_ptr<Window> window = FindNative(message->window);
	if (!window || message->format != 32)
		return;
	if (message->type == fAtoms->wmProtocols) {
		if (message->data.data32[0] == fAtoms->wmDeleteWindow)
			Deliver(window, [](WindowEventSink& sink) { sink.CloseRequested(); });
		return;
	}
	OnXdnd(window, *message);
}

}  // namespace kit
