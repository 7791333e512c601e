#include "kit/display/X11Display.h"

#include <poll.h>
#include <unistd.h>
#include <xcb/xcb_icccm.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <future>

#include "kit/display/ClickCounter.h"
#include "kit/display/RetainedBuffer.h"
#include "kit/display/UriList.h"
#include "kit/display/WindowScreenshot.h"

namespace kit {

namespace {

constexpr uint32 kXdndVersion = 5;
constexpr uint32 kWhite = 0xffffff;

template<typename T>
struct Reply {
	std::unique_ptr<T, decltype(&std::free)> ptr{nullptr, &std::free};
	explicit Reply(T* p) : ptr(p, &std::free) {}
	T* operator->() const { return ptr.get(); }
	explicit operator bool() const { return ptr != nullptr; }
};

BRect ToBRect(const IntRect& r)
{
	return BRect(r.x, r.y, r.x + r.width - 1, r.y + r.height - 1);
}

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

struct X11Display::Atoms {
	xcb_atom_t wmProtocols, wmDeleteWindow, wmClientMachine, utf8String, netWmName, netWmPid,
		netWmIcon, netWmWindowType, netWmWindowTypeNormal, netWmWindowTypeDialog,
		netActiveWindow, netSupported, xdndAware, xdndEnter, xdndPosition, xdndStatus,
		xdndLeave, xdndDrop, xdndFinished, xdndSelection, xdndTypeList, xdndActionCopy,
		uriList, xUriList, dropProperty, timeProperty;
};

// Shared fields are guarded by the display's fLock, the buffer by bufferLock; the rest
// belongs to the display's thread.
struct X11Display::Window {
	WindowHandle handle = 0;
	xcb_window_t xid = 0;
	WindowEventSink* sink = nullptr;
	// fLock
	IntRect frame;  // as requested, until the server reports a newer state
	uint32 moves = 0;  // MoveTo and ResizeTo calls made
	uint32 movesSent = 0;  // of those, carried out
	std::string title;
	WindowKind kind = WindowKind::kNormal;
	Resizable resizable = Resizable::kYes;
	int32 minWidth = 0, maxWidth = 0, minHeight = 0, maxHeight = 0;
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
	xcb_window_t dragSource = 0;
	xcb_atom_t dragType = XCB_ATOM_NONE;
	uint32 dragRoot = 0;  // x << 16 | y
	bool dropPending = false;
	xcb_timestamp_t dropTime = 0;
	bool activationPending = false;  // waiting for the server's time to ask with
};

X11Display::X11Display(Key, xcb_connection_t* connection, int screen)
	: fConnection(connection), fScreenNumber(screen), fAtoms(std::make_unique<Atoms>())
{
}

std::unique_ptr<X11Display> X11Display::Open(const char* name, std::string& error)
{
	int screen = 0;
	xcb_connection_t* connection = xcb_connect(name, &screen);
	auto display = std::make_unique<X11Display>(Key(), connection, screen);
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

	const char* names[] = {"WM_PROTOCOLS", "WM_DELETE_WINDOW", "WM_CLIENT_MACHINE",
		"UTF8_STRING", "_NET_WM_NAME", "_NET_WM_PID", "_NET_WM_ICON", "_NET_WM_WINDOW_TYPE",
		"_NET_WM_WINDOW_TYPE_NORMAL", "_NET_WM_WINDOW_TYPE_DIALOG", "_NET_ACTIVE_WINDOW",
		"_NET_SUPPORTED", "XdndAware", "XdndEnter", "XdndPosition", "XdndStatus",
		"XdndLeave", "XdndDrop", "XdndFinished", "XdndSelection", "XdndTypeList",
		"XdndActionCopy", "text/uri-list", "text/x-uri-list", "QUINDRAL_DROP",
		"QUINDRAL_TIME"};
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
		std::fprintf(stderr, "quindral: the X server has no keyboard extension; keys are ignored\n");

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

	fThread = std::thread([this] { Run(); });
	fThreadId = fThread.get_id();
	return true;
}

X11Display::~X11Display()
{
	if (fThread.joinable()) {
		{
			std::lock_guard<std::mutex> lock(fLock);
			fQuitting = true;
		}
		fWake.Signal();
		fThread.join();
	}
}

bool X11Display::OnDisplayThread() const
{
	return std::this_thread::get_id() == fThreadId;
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
			// Nothing can be shown any more; a desktop program ends with its display.
			std::fprintf(stderr, "quindral: lost the connection to the X server\n");
			std::fflush(stderr);
			_exit(1);
		}
		if (worked)
			synced = false;
		uint64_t wanted;
		{
			std::lock_guard<std::mutex> lock(fLock);
			if (fQuitting)
				return;
			if (!fCommands.empty() || !fPaints.empty())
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
		int n = poll(fds, 2, -1);
		if (n < 0)
			continue;  // EINTR
		if (fds[1].revents & POLLIN)
			fWake.Drain();
	}
}

void X11Display::Queue(std::function<void()> command)
{
	{
		std::lock_guard<std::mutex> lock(fLock);
		fCommands.push_back(std::move(command));
	}
	fWake.Signal();
}

bool X11Display::RunCommands()
{
	std::deque<std::function<void()>> commands;
	{
		std::lock_guard<std::mutex> lock(fLock);
		commands.swap(fCommands);
	}
	for (auto& command : commands)
		command();
	return !commands.empty();
}

bool X11Display::DrainEvents()
{
	xcb_connection_t* c = fConnection.get();
	bool any = false;
	while (xcb_generic_event_t* raw = xcb_poll_for_event(c)) {
		any = true;
		std::unique_ptr<xcb_generic_event_t, decltype(&std::free)> event(raw, &std::free);
		uint8 type = event->response_type & 0x7f;
		if (type == 0)
			continue;  // an error of a request whose result nobody waits for
		if (Handler handler = fHandlers[type])
			(this->*handler)(event.get());
		// Handlers may make round trips; the loop goes on with what they left queued.
	}
	return any;
}

bool X11Display::PushPaints()
{
	std::vector<std::shared_ptr<Window>> paints;
	{
		std::lock_guard<std::mutex> lock(fLock);
		paints.swap(fPaints);
		for (auto& w : paints)
			w->paintQueued = false;
	}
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
			int32 rowsPerStrip = std::max<int32>(1, int32((fMaxRequestBytes - 64) / (rect.width * 4u)));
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
				xcb_put_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, w->xid, w->gc,
					uint16(copied.width), uint16(copied.height),
					int16(copied.x), int16(copied.y), 0, fScreen->root_depth,
					uint32(strip.size()), strip.data());
			}
		}
	}
	return !paints.empty();
}

void X11Display::Deliver(const std::shared_ptr<Window>& window,
	const std::function<void(WindowEventSink&)>& call)
{
	WindowEventSink* sink;
	{
		std::lock_guard<std::mutex> lock(fLock);
		if (window->destroyed || window->sink == nullptr)
			return;
		sink = window->sink;
		fDelivering = window->handle;
	}
	call(*sink);
	{
		std::lock_guard<std::mutex> lock(fLock);
		fDelivering = 0;
	}
	fChanged.notify_all();
}

// Requests from any thread ---------------------------------------------------------------

std::shared_ptr<X11Display::Window> X11Display::Find(WindowHandle window)
{
	std::lock_guard<std::mutex> lock(fLock);
	auto it = fWindows.find(window);
	return it == fWindows.end() ? nullptr : it->second;
}

std::shared_ptr<X11Display::Window> X11Display::FindNative(xcb_window_t xid)
{
	std::lock_guard<std::mutex> lock(fLock);
	auto it = fNative.find(xid);
	return it == fNative.end() ? nullptr : it->second;
}

status_t X11Display::QueueFor(WindowHandle handle, std::function<void(Window&)> command)
{
	std::shared_ptr<Window> window = Find(handle);
	if (!window)
		return B_BAD_VALUE;
	Queue([this, window, command = std::move(command)] {
		{
			std::lock_guard<std::mutex> lock(fLock);
			if (window->destroyed)
				return;
		}
		command(*window);
	});
	return B_OK;
}

WindowHandle X11Display::CreateWindow(const WindowParams& params)
{
	if (params.sink == nullptr || params.frame.IsEmpty())
		return 0;
	auto window = std::make_shared<Window>();
	window->xid = xcb_generate_id(fConnection.get());
	window->sink = params.sink;
	window->frame = params.frame;
	window->requested = params.frame;
	window->reported = params.frame;
	window->title = params.title;
	window->kind = params.kind;
	window->resizable = params.resizable;
	WindowHandle transientFor = params.transientFor;
	{
		std::lock_guard<std::mutex> lock(fLock);
		window->handle = fNextHandle++;
		fWindows[window->handle] = window;
		fNative[window->xid] = window;
	}
	Queue([this, window] { CreateNative(*window); });
	if (transientFor != 0)
		SetTransientFor(window->handle, transientFor);
	return window->handle;
}

void X11Display::DestroyWindow(WindowHandle handle)
{
	std::shared_ptr<Window> window;
	{
		std::unique_lock<std::mutex> lock(fLock);
		auto it = fWindows.find(handle);
		if (it == fWindows.end())
			return;
		window = it->second;
		fWindows.erase(it);
		fNative.erase(window->xid);
		window->destroyed = true;
		if (!OnDisplayThread())
			fChanged.wait(lock, [&] { return fDelivering != handle; });
	}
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
	std::shared_ptr<Window> window = Find(handle);
	if (!window)
		return B_BAD_VALUE;
	{
		std::lock_guard<std::mutex> lock(fLock);
		window->title = title;
	}
	return QueueFor(handle, [this](Window& w) { WriteTitle(w); });
}

status_t X11Display::MoveTo(WindowHandle handle, int32 x, int32 y)
{
	std::shared_ptr<Window> window = Find(handle);
	if (!window)
		return B_BAD_VALUE;
	{
		std::lock_guard<std::mutex> lock(fLock);
		window->frame.x = x;
		window->frame.y = y;
		window->moves++;
	}
	return QueueFor(handle, [this, x, y](Window& w) {
		w.requested.x = x;
		w.requested.y = y;
		WriteSizeHints(w);
		uint32 values[] = {uint32(x), uint32(y)};
		w.configureSequence = xcb_configure_window(fConnection.get(), w.xid,
			XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y, values).sequence;
		std::lock_guard<std::mutex> lock(fLock);
		w.movesSent++;
	});
}

status_t X11Display::ResizeTo(WindowHandle handle, int32 width, int32 height)
{
	if (width < 1 || height < 1)
		return B_BAD_VALUE;
	std::shared_ptr<Window> window = Find(handle);
	if (!window)
		return B_BAD_VALUE;
	{
		std::lock_guard<std::mutex> lock(fLock);
		window->frame.width = width;
		window->frame.height = height;
		window->moves++;
	}
	return QueueFor(handle, [this, width, height](Window& w) {
		w.requested.width = width;
		w.requested.height = height;
		// Hints first: a window manager refuses sizes outside the fixed ones.
		WriteSizeHints(w);
		uint32 values[] = {uint32(width), uint32(height)};
		w.configureSequence = xcb_configure_window(fConnection.get(), w.xid,
			XCB_CONFIG_WINDOW_WIDTH | XCB_CONFIG_WINDOW_HEIGHT, values).sequence;
		std::lock_guard<std::mutex> lock(fLock);
		w.movesSent++;
	});
}

status_t X11Display::SetSizeLimits(WindowHandle handle, int32 minWidth, int32 maxWidth,
	int32 minHeight, int32 maxHeight)
{
	std::shared_ptr<Window> window = Find(handle);
	if (!window)
		return B_BAD_VALUE;
	{
		std::lock_guard<std::mutex> lock(fLock);
		window->minWidth = minWidth;
		window->maxWidth = maxWidth;
		window->minHeight = minHeight;
		window->maxHeight = maxHeight;
	}
	return QueueFor(handle, [this](Window& w) { WriteSizeHints(w); });
}

status_t X11Display::Show(WindowHandle handle)
{
	return QueueFor(handle, [this](Window& w) {
		WriteSizeHints(w);
		xcb_map_window(fConnection.get(), w.xid);
	});
}

status_t X11Display::Hide(WindowHandle handle)
{
	return QueueFor(handle, [this](Window& w) {
		xcb_unmap_window(fConnection.get(), w.xid);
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
		// Fails harmlessly (an ignored error) when the window is not viewable.
		xcb_set_input_focus(c, XCB_INPUT_FOCUS_PARENT, w.xid, XCB_CURRENT_TIME);
	});
}

status_t X11Display::SetIcon(WindowHandle handle, const uint32* argb, int32 width,
	int32 height)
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
		if (parentXid == 0)
			xcb_delete_property(fConnection.get(), w.xid, XCB_ATOM_WM_TRANSIENT_FOR);
		else
			xcb_icccm_set_wm_transient_for(fConnection.get(), w.xid, parentXid);
	});
}

status_t X11Display::Present(WindowHandle handle, const uint8* pixels, int32 stride,
	int32 width, int32 height, const std::vector<IntRect>& dirty)
{
	std::shared_ptr<Window> window = Find(handle);
	if (!window)
		return B_BAD_VALUE;
	{
		std::lock_guard<std::mutex> lock(window->bufferLock);
		status_t status = window->buffer.Update(pixels, stride, width, height, dirty);
		if (status != B_OK)
			return status;
	}
	{
		std::lock_guard<std::mutex> lock(fLock);
		if (window->paintQueued)
			return B_OK;  // the display thread has not taken the last one yet
		window->paintQueued = true;
		fPaints.push_back(window);
	}
	fWake.Signal();
	return B_OK;
}

IntRect X11Display::Frame(WindowHandle handle)
{
	std::lock_guard<std::mutex> lock(fLock);
	auto it = fWindows.find(handle);
	return it == fWindows.end() ? IntRect{} : it->second->frame;
}

IntRect X11Display::ScreenFrame()
{
	return {0, 0, fScreen->width_in_pixels, fScreen->height_in_pixels};
}

void X11Display::Sync()
{
	if (OnDisplayThread()) {
		xcb_flush(fConnection.get());
		return;
	}
	uint64_t ticket;
	{
		std::lock_guard<std::mutex> lock(fLock);
		ticket = ++fSyncsAsked;
	}
	fWake.Signal();
	std::unique_lock<std::mutex> lock(fLock);
	fChanged.wait(lock, [&] { return fSyncsDone >= ticket || fQuitting; });
}

status_t X11Display::SaveScreenshot(WindowHandle handle, const std::string& path)
{
	std::shared_ptr<Window> window = Find(handle);
	if (!window)
		return B_BAD_VALUE;
	if (OnDisplayThread())
		return SaveWindowScreenshot(fConnection.get(), window->xid, path);
	std::promise<status_t> done;
	std::future<status_t> result = done.get_future();
	Queue([&] {
		xcb_flush(fConnection.get());
		done.set_value(SaveWindowScreenshot(fConnection.get(), window->xid, path));
	});
	return result.get();
}

uint32 X11Display::NativeWindow(WindowHandle handle)
{
	std::shared_ptr<Window> window = Find(handle);
	return window ? window->xid : 0;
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
	xcb_create_window(c, XCB_COPY_FROM_PARENT, w.xid, fScreen->root, int16(frame.x),
		int16(frame.y), uint16(frame.width), uint16(frame.height), 0,
		XCB_WINDOW_CLASS_INPUT_OUTPUT, fScreen->root_visual, mask, values);
	w.created = true;

	w.gc = xcb_generate_id(c);
	xcb_create_gc(c, w.gc, w.xid, 0, nullptr);

	static const char kClass[] = "quindral\0Quindral";
	xcb_icccm_set_wm_class(c, w.xid, sizeof(kClass), kClass);
	xcb_atom_t protocols[] = {fAtoms->wmDeleteWindow};
	xcb_icccm_set_wm_protocols(c, w.xid, fAtoms->wmProtocols, 1, protocols);
	uint32 pid = uint32(getpid());
	xcb_change_property(c, XCB_PROP_MODE_REPLACE, w.xid, fAtoms->netWmPid, XCB_ATOM_CARDINAL,
		32, 1, &pid);
	if (!fHostname.empty())
		xcb_icccm_set_wm_client_machine(c, w.xid, XCB_ATOM_STRING, 8,
			uint32(fHostname.size()), fHostname.data());
	xcb_atom_t type = w.kind == WindowKind::kDialog ? fAtoms->netWmWindowTypeDialog
		: fAtoms->netWmWindowTypeNormal;
	xcb_change_property(c, XCB_PROP_MODE_REPLACE, w.xid, fAtoms->netWmWindowType,
		XCB_ATOM_ATOM, 32, 1, &type);
	xcb_icccm_wm_hints_t hints{};
	xcb_icccm_wm_hints_set_input(&hints, 1);
	xcb_icccm_wm_hints_set_normal(&hints);
	xcb_icccm_set_wm_hints(c, w.xid, &hints);
	xcb_atom_t version = kXdndVersion;
	xcb_change_property(c, XCB_PROP_MODE_REPLACE, w.xid, fAtoms->xdndAware, XCB_ATOM_ATOM, 32,
		1, &version);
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
	xcb_change_property(c, XCB_PROP_MODE_REPLACE, w.xid, fAtoms->netWmName, fAtoms->utf8String,
		8, uint32(title.size()), title.data());
	bool ascii = std::all_of(title.begin(), title.end(),
		[](char ch) { return (unsigned char)ch < 0x80; });
	xcb_change_property(c, XCB_PROP_MODE_REPLACE, w.xid, XCB_ATOM_WM_NAME,
		ascii ? xcb_atom_t(XCB_ATOM_STRING) : fAtoms->utf8String, 8, uint32(title.size()), title.data());
}

void X11Display::WriteSizeHints(Window& w)
{
	IntRect frame = w.requested;
	Resizable resizable;
	int32 minW, maxW, minH, maxH;
	{
		std::lock_guard<std::mutex> lock(fLock);
		resizable = w.resizable;
		minW = w.minWidth;
		maxW = w.maxWidth;
		minH = w.minHeight;
		maxH = w.maxHeight;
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
	xcb_connection_t* c = fConnection.get();
	Reply<xcb_get_property_reply_t> reply(xcb_get_property_reply(c,
		xcb_get_property(c, 0, fScreen->root, fAtoms->netSupported, XCB_ATOM_ATOM, 0, 4096),
		nullptr));
	if (!reply || reply->format != 32)
		return false;
	const xcb_atom_t* atoms = static_cast<const xcb_atom_t*>(xcb_get_property_value(reply.ptr.get()));
	int count = xcb_get_property_value_length(reply.ptr.get()) / 4;
	return std::find(atoms, atoms + count, feature) != atoms + count;
}

// Event handlers --------------------------------------------------------------------------

void X11Display::OnKey(const xcb_generic_event_t* event)
{
	auto* key = reinterpret_cast<const xcb_key_press_event_t*>(event);
	std::shared_ptr<Window> window = FindNative(key->event);
	if (!window)
		return;
	X11Keyboard::Key k = fKeyboard.Translate(key->detail, key->state);
	if (k.bytes.empty())
		return;  // a modifier alone
	uint32 modifiers = X11Keyboard::Modifiers(key->state);
	bool down = (event->response_type & 0x7f) == XCB_KEY_PRESS;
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
	BPoint where(button->event_x, button->event_y);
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
	uint32 before = ButtonsFromState(button->state);
	if (down) {
		int32 clicks = window->clicks.Press(bit, button->event_x, button->event_y, button->time);
		Deliver(window, [&](WindowEventSink& sink) {
			sink.MouseDown(where, before | bit, clicks, modifiers);
		});
	} else {
		Deliver(window, [&](WindowEventSink& sink) {
			sink.MouseUp(where, before & ~bit, modifiers);
		});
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
		std::lock_guard<std::mutex> lock(fLock);
		size = {0, 0, window->frame.width, window->frame.height};
	}
	bool inside = motion->event_x >= 0 && motion->event_y >= 0
		&& motion->event_x < size.width && motion->event_y < size.height;
	BPoint where(motion->event_x, motion->event_y);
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
	if (!window || crossing->mode != XCB_NOTIFY_MODE_NORMAL)
		return;
	BPoint where(crossing->event_x, crossing->event_y);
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
	if (!window || focus->detail == XCB_NOTIFY_DETAIL_POINTER
			|| focus->mode == XCB_NOTIFY_MODE_GRAB || focus->mode == XCB_NOTIFY_MODE_UNGRAB)
		return;
	bool in = (event->response_type & 0x7f) == XCB_FOCUS_IN;
	Deliver(window, [&](WindowEventSink& sink) { sink.Activated(in); });
}

void X11Display::OnPropertyNotify(const xcb_generic_event_t* event)
{
	auto* property = reinterpret_cast<const xcb_property_notify_event_t*>(event);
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
	std::lock_guard<std::mutex> lock(fLock);
	if (!window->paintQueued) {
		window->paintQueued = true;
		fPaints.push_back(window);
	}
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
	if (!(event->response_type & 0x80)) {
		// A real event is relative to the parent, which a window manager's frame makes
		// other than the root; synthetic ones (from the manager) are in root coordinates.
		xcb_connection_t* c = fConnection.get();
		Reply<xcb_translate_coordinates_reply_t> reply(xcb_translate_coordinates_reply(c,
			xcb_translate_coordinates(c, window->xid, fScreen->root, 0, 0), nullptr));
		if (reply) {
			frame.x = reply->dst_x;
			frame.y = reply->dst_y;
		}
	}
	{
		// An event older than a move or resize still on its way must not undo it.
		std::lock_guard<std::mutex> lock(fLock);
		bool current = window->moves == window->movesSent
			&& uint16(configure->sequence - uint16(window->configureSequence)) < 0x8000;
		if (current) {
			window->frame = frame;
			window->requested = frame;  // the user may have moved it through the manager
		}
	}
	if (frame == window->reported)
		return;
	window->reported = frame;
	Deliver(window, [&](WindowEventSink& sink) { sink.FrameChanged(ToBRect(frame)); });
}

void X11Display::OnClientMessage(const xcb_generic_event_t* event)
{
	auto* message = reinterpret_cast<const xcb_client_message_event_t*>(event);
	std::shared_ptr<Window> window = FindNative(message->window);
	if (!window || message->format != 32)
		return;
	if (message->type == fAtoms->wmProtocols) {
		if (message->data.data32[0] == fAtoms->wmDeleteWindow)
			Deliver(window, [](WindowEventSink& sink) { sink.CloseRequested(); });
		return;
	}
	OnXdnd(*window, *message);
}

void X11Display::OnMappingNotify(const xcb_generic_event_t* event)
{
	auto* mapping = reinterpret_cast<const xcb_mapping_notify_event_t*>(event);
	if (mapping->request != XCB_MAPPING_POINTER)
		fKeyboard.Reload(fConnection.get());
}

// XDND target ------------------------------------------------------------------------------

void X11Display::ResetDrag(Window& w)
{
	w.dragSource = 0;
	w.dragType = XCB_ATOM_NONE;
	w.dropPending = false;
}

void X11Display::OnXdnd(Window& w, const xcb_client_message_event_t& message)
{
	const uint32* data = message.data.data32;
	xcb_connection_t* c = fConnection.get();
	const Atoms& a = *fAtoms;
	if (message.type == a.xdndEnter) {
		ResetDrag(w);
		if ((data[1] >> 24) > kXdndVersion)
			return;  // a newer protocol than ours: stay silent, as the protocol asks
		w.dragSource = data[0];
		std::vector<xcb_atom_t> types(data + 2, data + 5);
		if (data[1] & 1) {
			Reply<xcb_get_property_reply_t> reply(xcb_get_property_reply(c,
				xcb_get_property(c, 0, w.dragSource, a.xdndTypeList, XCB_ATOM_ATOM, 0, 1024),
				nullptr));
			if (reply && reply->format == 32) {
				auto* list = static_cast<const xcb_atom_t*>(xcb_get_property_value(reply.ptr.get()));
				types.assign(list, list + xcb_get_property_value_length(reply.ptr.get()) / 4);
			}
		}
		if (std::find(types.begin(), types.end(), a.uriList) != types.end())
			w.dragType = a.uriList;
		else if (std::find(types.begin(), types.end(), a.xUriList) != types.end())
			w.dragType = a.xUriList;
		return;
	}
	// Every other message must come from the source that entered.
	if (w.dragSource == 0 || data[0] != w.dragSource)
		return;
	if (message.type == a.xdndPosition) {
		w.dragRoot = data[2];
		bool accept = w.dragType != XCB_ATOM_NONE;
		// Bit 1: keep sending positions, the whole window accepts alike.
		SendClientMessage(w.dragSource, a.xdndStatus,
			{w.xid, accept ? 3u : 2u, 0, 0, accept ? a.xdndActionCopy : uint32(XCB_ATOM_NONE)});
	} else if (message.type == a.xdndLeave) {
		ResetDrag(w);
	} else if (message.type == a.xdndDrop) {
		if (w.dragType == XCB_ATOM_NONE) {
			FinishDrop(w, false);
			return;
		}
		w.dropPending = true;
		w.dropTime = data[2];
		xcb_convert_selection(c, w.xid, a.xdndSelection, w.dragType, a.dropProperty,
			w.dropTime);
	}
}

void X11Display::FinishDrop(Window& w, bool accepted)
{
	if (w.dragSource != 0) {
		SendClientMessage(w.dragSource, fAtoms->xdndFinished,
			{w.xid, accepted ? 1u : 0u, accepted ? fAtoms->xdndActionCopy : uint32(XCB_ATOM_NONE),
				0, 0});
	}
	ResetDrag(w);
}

void X11Display::OnSelectionNotify(const xcb_generic_event_t* event)
{
	auto* notify = reinterpret_cast<const xcb_selection_notify_event_t*>(event);
	std::shared_ptr<Window> window = FindNative(notify->requestor);
	if (!window || !window->dropPending || notify->selection != fAtoms->xdndSelection)
		return;
	Window& w = *window;
	if (notify->property == XCB_ATOM_NONE) {
		FinishDrop(w, false);
		return;
	}
	xcb_connection_t* c = fConnection.get();
	std::string text;
	bool ok = true;
	// Read in pieces of 64 KiB; a list larger than 16 MiB is refused.
	for (uint32 offset = 0; ok;) {
		Reply<xcb_get_property_reply_t> reply(xcb_get_property_reply(c,
			xcb_get_property(c, 0, w.xid, notify->property, XCB_GET_PROPERTY_TYPE_ANY,
				offset / 4, 16384), nullptr));
		if (!reply || reply->format != 8 || reply->type == XCB_ATOM_NONE) {
			ok = false;
			break;
		}
		int length = xcb_get_property_value_length(reply.ptr.get());
		text.append(static_cast<const char*>(xcb_get_property_value(reply.ptr.get())),
			size_t(length));
		offset += uint32(length);
		if (reply->bytes_after == 0)
			break;
		if (text.size() > (16u << 20))
			ok = false;
	}
	xcb_delete_property(c, w.xid, notify->property);
	std::vector<std::string> paths;
	if (ok)
		paths = ParseFileUriList(text, fHostname);
	if (paths.empty()) {
		FinishDrop(w, false);
		return;
	}
	int16 rootX = int16(w.dragRoot >> 16), rootY = int16(w.dragRoot & 0xffff);
	BPoint screen(rootX, rootY);
	BPoint where = screen;
	Reply<xcb_translate_coordinates_reply_t> reply(xcb_translate_coordinates_reply(c,
		xcb_translate_coordinates(c, fScreen->root, w.xid, rootX, rootY), nullptr));
	if (reply)
		where = BPoint(reply->dst_x, reply->dst_y);
	FinishDrop(w, true);
	Deliver(window, [&](WindowEventSink& sink) { sink.Dropped(std::move(paths), where, screen); });
}

}  // namespace kit
