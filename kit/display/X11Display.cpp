// The X11 display's connection and loop: opening the display, the thread that sleeps on the
// connection and the wake event, the queue of requests, pushing pixels, and delivering
// events to windows' sinks.
#include "kit/display/X11Display.h"

#include <poll.h>
#include <unistd.h>
#include <xcb/xcbext.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "kit/display/DesktopScale.h"
#include "kit/display/WindowScreenshot.h"
#include "kit/display/X11DisplayShared.h"
#include "kit/support/AppIdentity.h"
#include "kit/support/ErrorText.h"

namespace kit {

using x11::Reply;
using x11::ToDevice;
using x11::ToLogical;

X11Display::X11Display(Key, xcb_connection_t* connection, int screen)
	: fConnection(connection), fScreenNumber(screen), fAtoms(std::make_unique<Atoms>())
{
}

std::unique_ptr<X11Display> X11Display::Open(const char* name, std::string& error,
	DisplayEndedHandler ended)
{
	int screen = 0;
	xcb_connection_t* connection = xcb_connect(name, &screen);
	auto display = std::make_unique<X11Display>(Key(), connection, screen);
	display->SetEndedHandler(std::move(ended));
	if (xcb_connection_has_error(connection)) {
		error = "no connection";
		return nullptr;
	}
	if (!display->Init(error))
		return nullptr;
	return display;
}

bool X11Display::Init(std::string& error)
{
	xcb_connection_t* c = fConnection.get();
	xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(c));
	for (int i = 0; i < fScreenNumber && it.rem > 0; i++)
		xcb_screen_next(&it);
	if (it.rem == 0) {
		error = "no screen";
		return false;
	}
	fScreen = it.data;
	if (!fWake.IsValid()) {
		error = "no eventfd";
		return false;
	}

	// The properties a drop is read into are the program's own.
	const std::string prefix = GetAppIdentity().prefix;
	const std::string dropName = prefix + "_DROP";
	const std::string timeName = prefix + "_TIME";
	const std::string settingsSelection = "_XSETTINGS_S" + std::to_string(fScreenNumber);
	const char* names[] = {"WM_PROTOCOLS", "WM_DELETE_WINDOW", "WM_CLIENT_MACHINE", "UTF8_STRING",
		"_NET_WM_NAME", "_NET_WM_PID", "_NET_WM_ICON", "_NET_WM_WINDOW_TYPE",
		"_NET_WM_WINDOW_TYPE_NORMAL", "_NET_WM_WINDOW_TYPE_DIALOG", "_NET_ACTIVE_WINDOW",
		"_NET_SUPPORTED", "XdndAware", "XdndEnter", "XdndPosition", "XdndStatus", "XdndLeave",
		"XdndDrop", "XdndFinished", "XdndSelection", "XdndTypeList", "XdndActionCopy",
		"text/uri-list", "text/x-uri-list", dropName.c_str(), timeName.c_str(), "MANAGER",
		"_XSETTINGS_SETTINGS", settingsSelection.c_str()};
	constexpr size_t kCount = sizeof(names) / sizeof(names[0]);
	static_assert(kCount * sizeof(xcb_atom_t) == sizeof(Atoms));
	xcb_intern_atom_cookie_t cookies[kCount];
	for (size_t i = 0; i < kCount; i++)
		cookies[i] = xcb_intern_atom(c, 0, uint16(std::strlen(names[i])), names[i]);
	xcb_atom_t* atoms = reinterpret_cast<xcb_atom_t*>(fAtoms.get());
	for (size_t i = 0; i < kCount; i++) {
		Reply<xcb_intern_atom_reply_t> reply(xcb_intern_atom_reply(c, cookies[i], nullptr));
		if (!reply) {
			error = "cannot intern atoms";
			return false;
		}
		atoms[i] = reply->atom;
	}

	// Pixels go out as 32-bit little-endian words; other visuals get no pictures.
	const xcb_setup_t* setup = xcb_get_setup(c);
	for (xcb_format_iterator_t f = xcb_setup_pixmap_formats_iterator(setup); f.rem;
		 xcb_format_next(&f)) {
		if (f.data->depth == fScreen->root_depth && f.data->bits_per_pixel == 32
			&& setup->image_byte_order == XCB_IMAGE_ORDER_LSB_FIRST)
			fCanPaint = fScreen->root_depth == 24 || fScreen->root_depth == 32;
	}
	fMaxRequestBytes = std::min<uint32>(xcb_get_maximum_request_length(c) * 4, 1 << 20);

	if (!fKeyboard.Load(c))
		std::fprintf(stderr, "%s: the X server has no keyboard extension; keys are ignored\n",
			GetAppIdentity().name.c_str());

	char host[256] = {};
	if (gethostname(host, sizeof(host) - 1) == 0)
		fHostname = host;

	fHandlers[XCB_KEY_PRESS] = &X11Display::OnKey;
	fHandlers[XCB_KEY_RELEASE] = &X11Display::OnKey;
	fHandlers[XCB_BUTTON_PRESS] = &X11Display::OnButton;
	fHandlers[XCB_BUTTON_RELEASE] = &X11Display::OnButton;
	fHandlers[XCB_MOTION_NOTIFY] = &X11Display::OnMotion;
	fHandlers[XCB_ENTER_NOTIFY] = &X11Display::OnCrossing;
	fHandlers[XCB_LEAVE_NOTIFY] = &X11Display::OnCrossing;
	fHandlers[XCB_FOCUS_IN] = &X11Display::OnFocus;
	fHandlers[XCB_FOCUS_OUT] = &X11Display::OnFocus;
	fHandlers[XCB_EXPOSE] = &X11Display::OnExpose;
	fHandlers[XCB_CONFIGURE_NOTIFY] = &X11Display::OnConfigure;
	fHandlers[XCB_CLIENT_MESSAGE] = &X11Display::OnClientMessage;
	fHandlers[XCB_SELECTION_NOTIFY] = &X11Display::OnSelectionNotify;
	fHandlers[XCB_MAPPING_NOTIFY] = &X11Display::OnMappingNotify;
	fHandlers[XCB_PROPERTY_NOTIFY] = &X11Display::OnPropertyNotify;
	fHandlers[XCB_DESTROY_NOTIFY] = &X11Display::OnDestroyNotify;

	// The window manager's features are read once here and again whenever it changes
	// them, so that no request has to ask the server first. A settings manager that
	// starts later announces itself to the root's structure listeners.
	uint32 rootEvents = XCB_EVENT_MASK_PROPERTY_CHANGE | XCB_EVENT_MASK_STRUCTURE_NOTIFY;
	xcb_change_window_attributes(c, fScreen->root, XCB_CW_EVENT_MASK, &rootEvents);
	xcb_get_property_cookie_t supported =
		xcb_get_property(c, 0, fScreen->root, fAtoms->netSupported, XCB_ATOM_ATOM, 0, 4096);
	xcb_get_property_cookie_t resources = xcb_get_property(c, 0, fScreen->root,
		XCB_ATOM_RESOURCE_MANAGER, XCB_ATOM_STRING, 0, 1 << 16);
	xcb_get_selection_owner_cookie_t manager =
		xcb_get_selection_owner(c, fAtoms->xsettingsSelection);
	StoreSupported(xcb_get_property_reply(c, supported, nullptr));
	// The scale, before any window is made; later changes come as events.
	StoreResources(xcb_get_property_reply(c, resources, nullptr));
	Reply<xcb_get_selection_owner_reply_t> owner(
		xcb_get_selection_owner_reply(c, manager, nullptr));
	if (owner && owner->owner != XCB_WINDOW_NONE) {
		WatchSettingsManager(owner->owner);
		StoreXSettings(xcb_get_property_reply(c, ReadXSettingsRequest(), nullptr));
	}
	fScale = DesktopScaleNow();

	StartThread([this] { Run(); });
	return true;
}

X11Display::~X11Display()
{
	StopThread();
}

// The loop ---------------------------------------------------------------------------------

void X11Display::Run()
{
	xcb_connection_t* c = fConnection.get();
	pollfd fds[2] = {{xcb_get_file_descriptor(c), POLLIN, 0}, {fWake.Fd(), POLLIN, 0}};
	// True after a round trip that nothing has followed yet: all requests made so far
	// have reached the server and all events it sent before are handled.
	bool synced = false;
	for (;;) {
		bool worked = RunCommands();
		worked |= PushPaints();
		xcb_flush(c);
		worked |= DrainEvents();
		if (xcb_connection_has_error(c)) {
			End("lost the connection to the X server");
			return;
		}
		if (worked)
			synced = false;
		uint64_t wanted;
		{
			std::lock_guard<std::mutex> lock(fLock);
			if (fQuitting)
				return;
			if (HasWorkLocked())
				continue;
			wanted = fSyncsAsked;
			if (synced && wanted > fSyncsDone) {
				fSyncsDone = wanted;
				fChanged.notify_all();
			}
		}
		if (wanted > fSyncsDone && !synced) {
			Reply<xcb_get_input_focus_reply_t> reply(
				xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
			synced = true;
			continue;
		}
		// Handlers send requests too (answers to drags); flush last, just before sleeping.
		xcb_flush(c);
		// A flush that had to wait for the socket reads what the server sent meanwhile,
		// events and replies alike; poll() would not announce those again.
		if (DrainEvents()) {
			synced = false;
			continue;
		}
		int n = poll(fds, 2, -1);
		if (n < 0) {
			if (errno == EINTR)
				continue;
			End(std::string("cannot wait for the X server: ") + ErrorText(errno));
			return;
		}
		if (fds[1].revents & (POLLERR | POLLNVAL)) {
			End("the display's wake event failed");
			return;
		}
		if (fds[1].revents & POLLIN)
			fWake.Drain();
	}
}

void X11Display::End(const std::string& why)
{
	fPendingReplies.clear();
	fHeld.clear();
	EndDisplay(why);
}

bool X11Display::DrainEvents()
{
	xcb_connection_t* c = fConnection.get();
	bool any = false;
	for (;;) {
		bool more = false;
		while (xcb_generic_event_t* event = xcb_poll_for_event(c)) {
			more = true;
			fHeld.emplace_back(event, &std::free);
		}
		more |= TakeReplies();
		// Looking for a reply may have read events from the socket.
		while (xcb_generic_event_t* event = xcb_poll_for_queued_event(c)) {
			more = true;
			fHeld.emplace_back(event, &std::free);
		}
		// An event waits while an earlier one still waits for its reply, so that sinks
		// hear of everything in the server's order (a frame before a close request).
		while (!fHeld.empty() && fPendingReplies.empty()) {
			EventPtr event = std::move(fHeld.front());
			fHeld.pop_front();
			HandleEvent(event.get());
			more = true;
		}
		if (!more)
			return any;
		any = true;
	}
}

void X11Display::HandleEvent(const xcb_generic_event_t* event)
{
	uint8 type = event->response_type & 0x7f;
	if (type == 0)
		return;  // an error of a request whose result nobody waits for
	if (Handler handler = fHandlers[type])
		(this->*handler)(event);
}

void X11Display::AwaitReply(unsigned int sequence, std::function<void(void*)> handler)
{
	fPendingReplies.push_back({sequence, std::move(handler)});
}

bool X11Display::TakeReplies()
{
	xcb_connection_t* c = fConnection.get();
	bool any = false;
	// Replies come in the order of their requests: the first one not yet here ends it.
	while (!fPendingReplies.empty()) {
		void* reply = nullptr;
		xcb_generic_error_t* error = nullptr;
		if (!xcb_poll_for_reply(c, fPendingReplies.front().sequence, &reply, &error))
			break;
		std::free(error);
		std::function<void(void*)> handler = std::move(fPendingReplies.front().handler);
		fPendingReplies.pop_front();
		handler(reply);
		any = true;
	}
	return any;
}

bool X11Display::PushPaints()
{
	std::vector<std::shared_ptr<Window>> paints = TakePaints();
	xcb_connection_t* c = fConnection.get();
	std::vector<uint8> strip;
	for (auto& w : paints) {
		{
			std::lock_guard<std::mutex> lock(fLock);
			if (w->destroyed)
				continue;
		}
		if (!w->created || !fCanPaint)
			continue;
		std::vector<IntRect> rects;
		{
			std::lock_guard<std::mutex> lock(w->bufferLock);
			rects = w->buffer.TakePending();
		}
		for (const IntRect& rect : rects) {
			int32 rowsPerStrip =
				std::max<int32>(1, int32((fMaxRequestBytes - 64) / (rect.width * 4u)));
			for (int32 y = rect.y; y < rect.Bottom(); y += rowsPerStrip) {
				IntRect part{rect.x, y, rect.width, std::min(rowsPerStrip, rect.Bottom() - y)};
				IntRect copied;
				{
					// Copy out under the lock; the socket write happens without it.
					std::lock_guard<std::mutex> lock(w->bufferLock);
					copied = w->buffer.CopyOut(part, strip);
				}
				if (copied.IsEmpty())
					continue;
				xcb_put_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, w->xid, w->gc, uint16(copied.width),
					uint16(copied.height), int16(copied.x), int16(copied.y), 0, fScreen->root_depth,
					uint32(strip.size()), strip.data());
			}
		}
	}
	return !paints.empty();
}

// Requests from any thread ---------------------------------------------------------------

std::shared_ptr<X11Display::Window> X11Display::FindNative(xcb_window_t xid)
{
	std::lock_guard<std::mutex> lock(fLock);
	auto it = fNative.find(xid);
	return it == fNative.end() ? nullptr : it->second;
}

IntRect X11Display::Frame(WindowHandle handle)
{
	std::lock_guard<std::mutex> lock(fLock);
	auto it = fWindows.find(handle);
	return it == fWindows.end() ? IntRect{} : ToLogical(it->second->frame, fScale.scale);
}

IntRect X11Display::ScreenFrame()
{
	return ToLogical(IntRect{0, 0, fScreen->width_in_pixels, fScreen->height_in_pixels},
		CurrentScale());
}

DisplayScale X11Display::Scale(WindowHandle)
{
	// One screen, one scale for every window on it.
	std::lock_guard<std::mutex> lock(fLock);
	return fScale;
}

int32 X11Display::CurrentScale()
{
	std::lock_guard<std::mutex> lock(fLock);
	return fScale.scale;
}

IntRect X11Display::WorkArea(WindowHandle handle)
{
	xcb_connection_t* c = fConnection.get();
	// The server's properties are in device pixels; the answer is in logical units.
	const IntRect screen{0, 0, fScreen->width_in_pixels, fScreen->height_in_pixels};
	xcb_window_t xid = 0;
	if (std::shared_ptr<Window> window = Find(handle))
		xid = window->xid;
	// Asked in one round trip; a property that is missing or malformed counts as absent.
	const char* names[] = {"_NET_WORKAREA", "_NET_CURRENT_DESKTOP", "_NET_FRAME_EXTENTS"};
	xcb_intern_atom_cookie_t atomCookies[3];
	for (int i = 0; i < 3; i++)
		atomCookies[i] = xcb_intern_atom(c, 1, uint16(std::strlen(names[i])), names[i]);
	xcb_atom_t atoms[3];
	for (int i = 0; i < 3; i++) {
		Reply<xcb_intern_atom_reply_t> reply(xcb_intern_atom_reply(c, atomCookies[i], nullptr));
		atoms[i] = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
	}
	const auto read = [&](xcb_window_t window, xcb_atom_t property) {
		std::vector<uint32_t> values;
		if (window == 0 || property == XCB_ATOM_NONE)
			return values;
		Reply<xcb_get_property_reply_t> reply(xcb_get_property_reply(c,
			xcb_get_property(c, 0, window, property, XCB_ATOM_CARDINAL, 0, 1024), nullptr));
		if (reply && reply->format == 32) {
			const auto* data =
				static_cast<const uint32_t*>(xcb_get_property_value(reply.ptr.get()));
			values.assign(data, data + xcb_get_property_value_length(reply.ptr.get()) / 4);
		}
		return values;
	};
	IntRect area = screen;
	const std::vector<uint32_t> workAreas = read(fScreen->root, atoms[0]);
	const std::vector<uint32_t> desktop = read(fScreen->root, atoms[1]);
	const size_t index = desktop.empty() ? 0 : desktop[0];
	if (workAreas.size() >= 4 * (index + 1)) {
		const uint32_t* w = &workAreas[4 * index];
		const IntRect found{int32(w[0]), int32(w[1]), int32(w[2]), int32(w[3])};
		// Kept inside the screen: a manager's stale or odd value must not grow it.
		const int32 left = std::max(found.x, screen.x), top = std::max(found.y, screen.y);
		const int32 right = std::min(found.x + found.width, screen.x + screen.width);
		const int32 bottom = std::min(found.y + found.height, screen.y + screen.height);
		if (right > left && bottom > top)
			area = {left, top, right - left, bottom - top};
	}
	const std::vector<uint32_t> extents = read(xid, atoms[2]);
	if (extents.size() == 4 && int64_t(extents[0]) + extents[1] < area.width
		&& int64_t(extents[2]) + extents[3] < area.height) {
		area.x += int32(extents[0]);
		area.y += int32(extents[2]);
		area.width -= int32(extents[0] + extents[1]);
		area.height -= int32(extents[2] + extents[3]);
	}
	return ToLogical(area, CurrentScale());
}

void X11Display::Sync()
{
	if (OnDisplayThread()) {
		xcb_flush(fConnection.get());
		return;
	}
	WaitForSync();
}

status_t X11Display::SaveScreenshot(WindowHandle handle, const std::string& path)
{
	std::shared_ptr<Window> window = Find(handle);
	if (!window)
		return B_BAD_VALUE;
	if (OnDisplayThread())
		return SaveWindowScreenshot(fConnection.get(), window->xid, path);
	// The command may outlive this call: when the display ends first it never runs, and
	// the caller goes on with a failure.
	struct Outcome {
		bool done = false;
		status_t status = B_ERROR;
	};
	auto outcome = std::make_shared<Outcome>();
	xcb_window_t xid = window->xid;
	bool queued = Queue([this, outcome, xid, path] {
		// What was presented before the call is part of what the window shows, though
		// the loop would push it only after this turn's commands.
		PushPaints();
		xcb_flush(fConnection.get());
		status_t status = SaveWindowScreenshot(fConnection.get(), xid, path);
		{
			std::lock_guard<std::mutex> lock(fLock);
			outcome->done = true;
			outcome->status = status;
		}
		fChanged.notify_all();
	});
	if (!queued)
		return B_ERROR;
	std::unique_lock<std::mutex> lock(fLock);
	fChanged.wait(lock, [&] { return outcome->done || fQuitting; });
	return outcome->done ? outcome->status : B_ERROR;
}

uint32 X11Display::NativeWindow(WindowHandle handle)
{
	std::shared_ptr<Window> window = Find(handle);
	return window ? window->xid : 0;
}

void X11Display::SendClientMessage(xcb_window_t to, xcb_atom_t type,
	const std::array<uint32, 5>& data, uint32 mask, xcb_window_t about)
{
	xcb_client_message_event_t message{};
	message.response_type = XCB_CLIENT_MESSAGE;
	message.format = 32;
	message.window = about != 0 ? about : to;
	message.type = type;
	for (size_t i = 0; i < 5; i++)
		message.data.data32[i] = data[i];
	char buffer[32] = {};
	std::memcpy(buffer, &message, sizeof(message));
	xcb_send_event(fConnection.get(), 0, to, mask, buffer);
}

bool X11Display::HasWindowManagerSupport(xcb_atom_t feature)
{
	return std::find(fSupported.begin(), fSupported.end(), feature) != fSupported.end();
}

void X11Display::OnRootProperty(const xcb_property_notify_event_t& event)
{
	xcb_connection_t* c = fConnection.get();
	if (event.atom == fAtoms->netSupported) {
		AwaitReply(xcb_get_property(c, 0, fScreen->root, fAtoms->netSupported, XCB_ATOM_ATOM, 0,
					   4096)
					   .sequence,
			[this](void* reply) { StoreSupported(reply); });
	} else if (event.atom == XCB_ATOM_RESOURCE_MANAGER) {
		AwaitReply(xcb_get_property(c, 0, fScreen->root, XCB_ATOM_RESOURCE_MANAGER, XCB_ATOM_STRING,
					   0, 1 << 16)
					   .sequence,
			[this](void* reply) {
				StoreResources(reply);
				ApplyScale(DesktopScaleNow());
			});
	}
}

void X11Display::ApplyScale(DisplayScale scale)
{
	std::vector<std::shared_ptr<Window>> windows;
	int32 old;
	{
		std::lock_guard<std::mutex> lock(fLock);
		if (scale == fScale)
			return;
		old = fScale.scale;
		fScale = scale;
		for (auto& [handle, window] : fWindows)
			windows.push_back(window);
	}
	for (const std::shared_ptr<Window>& window : windows) {
		Window& w = *window;
		if (old != scale.scale && w.created) {
			IntRect place = ToDevice(ToLogical(w.requested, old), scale.scale);
			{
				std::lock_guard<std::mutex> lock(fLock);
				w.frame = place;
			}
			w.requested = place;
			WriteSizeHints(w);
			uint32 values[] = {uint32(place.x), uint32(place.y), uint32(place.width),
				uint32(place.height)};
			w.configureSequence = xcb_configure_window(fConnection.get(), w.xid,
				XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y | XCB_CONFIG_WINDOW_WIDTH
					| XCB_CONFIG_WINDOW_HEIGHT,
				values)
									  .sequence;
		}
		Deliver(window, [&](WindowEventSink& sink) { sink.ScaleChanged(scale); });
	}
}

void X11Display::StoreSupported(void* raw)
{
	Reply<xcb_get_property_reply_t> reply(static_cast<xcb_get_property_reply_t*>(raw));
	fSupported.clear();
	if (!reply || reply->format != 32 || reply->type != XCB_ATOM_ATOM)
		return;
	auto* atoms = static_cast<const xcb_atom_t*>(xcb_get_property_value(reply.ptr.get()));
	fSupported.assign(atoms, atoms + xcb_get_property_value_length(reply.ptr.get()) / 4);
}

void X11Display::OnExpose(const xcb_generic_event_t* event)
{
	auto* expose = reinterpret_cast<const xcb_expose_event_t*>(event);
	std::shared_ptr<Window> window = FindNative(expose->window);
	if (!window)
		return;
	{
		std::lock_guard<std::mutex> lock(window->bufferLock);
		window->buffer.MarkPending({expose->x, expose->y, expose->width, expose->height});
	}
	QueuePaint(window);
}

}  // namespace kit
