/*
 * Stands in for a display server in tests: windows are records in a table, and a thread of its own
 * calls their sinks. Requests change the records at once on the caller's thread, under fLock; only
 * the events they cause, and the injected ones, pass through Post's queue to Run, which delivers
 * them one at a time in the order posted. The counts fPosted and fDelivered let Sync wait for what
 * was queued. Presented pixels have a lock per window, so copying them does not hold up the table.
 */
#include "kit/display/HeadlessDisplay.h"

#include <utility>

namespace kit {

// info and sink are guarded by fLock, buffer by bufferLock. Records are held by shared_ptr, so a
// Present or Pixels under way can finish with one that DestroyWindow has just removed.
struct HeadlessDisplay::Window {
	WindowInfo info;
	WindowEventSink* sink = nullptr;
	std::mutex bufferLock;
	RetainedBuffer buffer;
};

HeadlessDisplay::HeadlessDisplay()
{
	fThread = std::thread([this] { Run(); });
	// Set in time for any sink: Post refuses unknown windows, and none can exist before the
	// constructor is done.
	fThreadId = fThread.get_id();
}

HeadlessDisplay::~HeadlessDisplay()
{
	{
		std::lock_guard<std::mutex> lock(fLock);
		// Post takes nothing more from here on, but Run still empties the queue before it returns.
		// Sinks of windows left in the table can therefore be called during the join and must
		// still exist.
		fQuitting = true;
	}
	fChanged.notify_all();
	fThread.join();
}

void HeadlessDisplay::Run()
{
	std::unique_lock<std::mutex> lock(fLock);
	for (;;) {
		fChanged.wait(lock, [this] { return fQuitting || !fQueue.empty(); });
		// The wait ends with an empty queue only when quitting.
		if (fQueue.empty())
			return;
		Event event = std::move(fQueue.front());
		fQueue.pop_front();
		// Looked up at delivery, not when posted, so an event whose window has gone since finds
		// nothing. Handles only count up, so it cannot reach a newer window by mistake.
		auto it = fWindows.find(event.window);
		if (it != fWindows.end() && it->second->sink != nullptr) {
			WindowEventSink* sink = it->second->sink;
			// Set before the lock is released, so a DestroyWindow on another thread sees that this
			// sink is in use and waits. The lock must be free during the call, since sinks may
			// call back into the display.
			fDelivering = event.window;
			lock.unlock();
			event.call(*sink);
			lock.lock();
			fDelivering = 0;
		}
		// Dropped events count too. If three were posted and one lost its window, fDelivered still
		// reaches 3; otherwise Sync would wait forever.
		fDelivered++;
		fChanged.notify_all();
	}
}

// Takes fLock itself, so callers must have released it. An event for an unknown window is neither
// queued nor counted.
void HeadlessDisplay::Post(WindowHandle window, std::function<void(WindowEventSink&)> call)
{
	{
		std::lock_guard<std::mutex> lock(fLock);
		if (fQuitting || fWindows.count(window) == 0)
			return;
		fQueue.push_back({window, std::move(call)});
		fPosted++;
	}
	// Run, Sync and DestroyWindow all wait on this one condition; notify_one could wake one of the
	// others and leave Run asleep.
	fChanged.notify_all();
}

std::shared_ptr<HeadlessDisplay::Window> HeadlessDisplay::Find(WindowHandle window)
{
	std::lock_guard<std::mutex> lock(fLock);
	auto it = fWindows.find(window);
	return it == fWindows.end() ? nullptr : it->second;
}

// change runs with fLock held, so it must not call Post or any other method that locks; callers
// post their events after this returns.
status_t HeadlessDisplay::Update(WindowHandle window, const std::function<void(Window&)>& change)
{
	std::lock_guard<std::mutex> lock(fLock);
	auto it = fWindows.find(window);
	if (it == fWindows.end())
		return B_BAD_VALUE;
	change(*it->second);
	return B_OK;
}

WindowHandle HeadlessDisplay::CreateWindow(const WindowParams& params)
{
	if (params.sink == nullptr || params.frame.IsEmpty())
		return 0;
	auto window = std::make_shared<Window>();
	window->sink = params.sink;
	WindowInfo& info = window->info;
	info.title = params.title;
	info.frame = params.frame;
	info.kind = params.kind;
	info.resizable = params.resizable;
	info.drops = params.drops;
	info.transientFor = params.transientFor;
	// A fixed size is recorded as equal limits: a 300 x 200 frame gives widths 300 to 300 and
	// heights 200 to 200.
	if (params.resizable == Resizable::kNo) {
		info.minWidth = info.maxWidth = params.frame.width;
		info.minHeight = info.maxHeight = params.frame.height;
	}
	std::lock_guard<std::mutex> lock(fLock);
	info.handle = fNextHandle++;
	fWindows[info.handle] = window;
	return info.handle;
}

void HeadlessDisplay::DestroyWindow(WindowHandle window)
{
	std::unique_lock<std::mutex> lock(fLock);
	// Erased first, so Run can start no further call for the window; the wait below then has only
	// the running one to outlast. On the display's own thread that wait would be for itself.
	if (fWindows.erase(window) == 0)
		return;
	// Events still queued for it are dropped by Run when it finds no window.
	if (std::this_thread::get_id() != fThreadId)
		fChanged.wait(lock, [&] { return fDelivering != window; });
}

status_t HeadlessDisplay::SetTitle(WindowHandle window, const std::string& title)
{
	return Update(window, [&](Window& w) { w.info.title = title; });
}

status_t HeadlessDisplay::MoveTo(WindowHandle window, int32 x, int32 y)
{
	IntRect frame;
	status_t status = Update(window, [&](Window& w) {
		w.info.frame.x = x;
		w.info.frame.y = y;
		// Copied under the lock, so the event reports the frame as this request left it, even if
		// another thread moves the window before delivery.
		frame = w.info.frame;
	});
	if (status == B_OK)
		Post(window, [frame](WindowEventSink& s) { s.FrameChanged(ToBRect(frame)); });
	return status;
}

status_t HeadlessDisplay::ResizeTo(WindowHandle window, int32 width, int32 height)
{
	if (width < 1 || height < 1)
		return B_BAD_VALUE;
	IntRect frame;
	status_t status = Update(window, [&](Window& w) {
		w.info.frame.width = width;
		w.info.frame.height = height;
		// The fixed limits follow the new size. Limits set on a resizable window are not applied
		// to this request.
		if (w.info.resizable == Resizable::kNo) {
			w.info.minWidth = w.info.maxWidth = width;
			w.info.minHeight = w.info.maxHeight = height;
		}
		frame = w.info.frame;
	});
	if (status == B_OK)
		Post(window, [frame](WindowEventSink& s) { s.FrameChanged(ToBRect(frame)); });
	return status;
}

status_t HeadlessDisplay::SetSizeLimits(WindowHandle window, int32 minWidth, int32 maxWidth,
	int32 minHeight, int32 maxHeight)
{
	return Update(window, [&](Window& w) {
		w.info.minWidth = minWidth;
		w.info.maxWidth = maxWidth;
		w.info.minHeight = minHeight;
		w.info.maxHeight = maxHeight;
	});
}

status_t HeadlessDisplay::Show(WindowHandle window)
{
	return Update(window, [](Window& w) { w.info.visible = true; });
}

status_t HeadlessDisplay::Hide(WindowHandle window)
{
	return Update(window, [](Window& w) { w.info.visible = false; });
}

status_t HeadlessDisplay::Activate(WindowHandle window)
{
	std::vector<WindowHandle> lost;
	{
		std::lock_guard<std::mutex> lock(fLock);
		auto it = fWindows.find(window);
		if (it == fWindows.end())
			return B_BAD_VALUE;
		// Already active: no events, so repeated calls do not make the sink hear Activated twice.
		if (it->second->info.active)
			return B_OK;
		for (auto& [handle, w] : fWindows) {
			if (w->info.active) {
				w->info.active = false;
				lost.push_back(handle);
			}
		}
		it->second->info.active = true;
	}
	// Posted after the lock is gone, losers first: with window 1 active, Activate(2) queues
	// Activated(false) for 1, then Activated(true) for 2.
	for (WindowHandle handle : lost)
		Post(handle, [](WindowEventSink& s) { s.Activated(false); });
	Post(window, [](WindowEventSink& s) { s.Activated(true); });
	return B_OK;
}

status_t HeadlessDisplay::SetIcon(WindowHandle window, const uint32* argb, int32 width,
	int32 height)
{
	if (argb == nullptr || width <= 0 || height <= 0)
		return B_BAD_VALUE;
	// Only the size is kept, for tests to look at; the pixels are not read.
	return Update(window, [&](Window& w) {
		w.info.iconWidth = width;
		w.info.iconHeight = height;
	});
}

status_t HeadlessDisplay::SetTransientFor(WindowHandle window, WindowHandle parent)
{
	return Update(window, [&](Window& w) { w.info.transientFor = parent; });
}

status_t HeadlessDisplay::Present(WindowHandle window, const uint8* pixels, int32 stride,
	int32 width, int32 height, const std::vector<IntRect>& dirty)
{
	std::shared_ptr<Window> w = Find(window);
	if (!w)
		return B_BAD_VALUE;
	{
		// Counts each call for a known window, whatever status the buffer then gives. This lock is
		// released before bufferLock is taken, so the two are never held together.
		std::lock_guard<std::mutex> lock(fLock);
		w->info.presents++;
		fPresents++;
	}
	std::lock_guard<std::mutex> lock(w->bufferLock);
	status_t status = w->buffer.Update(pixels, stride, width, height, dirty);
	w->buffer.TakePending();  // nothing to push without a server
	return status;
}

IntRect HeadlessDisplay::Frame(WindowHandle window)
{
	std::shared_ptr<Window> w = Find(window);
	if (!w)
		return {};
	std::lock_guard<std::mutex> lock(fLock);
	return w->info.frame;
}

DisplayScale HeadlessDisplay::Scale(WindowHandle)
{
	std::lock_guard<std::mutex> lock(fLock);
	return fScale;
}

void HeadlessDisplay::SetScale(DisplayScale scale)
{
	std::vector<WindowHandle> windows;
	{
		std::lock_guard<std::mutex> lock(fLock);
		if (scale == fScale)
			return;
		// Stored before the events are posted, so a sink that asks Scale from ScaleChanged does
		// not get the old value.
		fScale = scale;
		for (const auto& [handle, window] : fWindows)
			windows.push_back(handle);
	}
	for (WindowHandle window : windows)
		Post(window, [scale](WindowEventSink& s) { s.ScaleChanged(scale); });
}

IntRect HeadlessDisplay::ScreenFrame()
{
	return {0, 0, 1280, 1024};
}

IntRect HeadlessDisplay::WorkArea(WindowHandle)
{
	std::lock_guard<std::mutex> lock(fLock);
	return fWorkArea;
}

void HeadlessDisplay::SetWorkArea(IntRect area)
{
	std::lock_guard<std::mutex> lock(fLock);
	fWorkArea = area;
}

void HeadlessDisplay::Sync()
{
	std::unique_lock<std::mutex> lock(fLock);
	// Events posted after this point are not waited for: with 5 posted and 3 delivered it waits
	// for two more, even if a sink posts a sixth meanwhile.
	uint64_t target = fPosted;
	// A sink's own event is counted only after its call returns, so waiting here would never end.
	if (std::this_thread::get_id() == fThreadId)
		return;
	fChanged.wait(lock, [&] { return fDelivered >= target || fQuitting; });
}

status_t HeadlessDisplay::SaveScreenshot(WindowHandle window, const std::string& path)
{
	RetainedBuffer::Image image = Pixels(window);
	return image.IsEmpty() ? B_BAD_VALUE : image.WritePng(path);
}

void HeadlessDisplay::InjectMouseDown(WindowHandle window, BPoint where, uint32 buttons,
	int32 clicks, uint32 modifiers)
{
	Post(window, [=](WindowEventSink& s) { s.MouseDown(where, buttons, clicks, modifiers); });
}

void HeadlessDisplay::InjectMouseUp(WindowHandle window, BPoint where, uint32 buttons,
	uint32 modifiers)
{
	Post(window, [=](WindowEventSink& s) { s.MouseUp(where, buttons, modifiers); });
}

void HeadlessDisplay::InjectMouseMoved(WindowHandle window, BPoint where, uint32 buttons,
	uint32 transit, uint32 modifiers)
{
	// The sink takes transit before buttons, the reverse of this method; both are uint32, so the
	// compiler would not notice a swap.
	Post(window, [=](WindowEventSink& s) { s.MouseMoved(where, transit, buttons, modifiers); });
}

void HeadlessDisplay::InjectKey(WindowHandle window, const std::string& utf8, uint32 modifiers,
	int32 keyCode)
{
	if (utf8.empty())
		return;
	// The first byte if it is ASCII, else 0: "a" gives 97, while a character starting with byte
	// 0xC3 gives 0. Without the cast, a signed char would make that byte negative and let it pass
	// the test.
	int32 raw = (unsigned char)utf8[0] < 0x80 ? (unsigned char)utf8[0] : 0;
	// Down and up form one event, so no other event can come between them.
	Post(window, [=](WindowEventSink& s) {
		s.KeyDown(utf8.c_str(), keyCode, modifiers, raw);
		s.KeyUp(utf8.c_str(), keyCode, modifiers, raw);
	});
}

void HeadlessDisplay::InjectDrop(WindowHandle window, std::vector<std::string> paths, BPoint where)
{
	if (paths.empty())
		return;
	{
		// A window that refuses drops never hears of one, as on X.
		std::lock_guard<std::mutex> lock(fLock);
		auto it = fWindows.find(window);
		if (it == fWindows.end() || it->second->info.drops == Drops::kRefused)
			return;
	}
	// Frame locks fLock itself, hence the closed block above. It turns the window position into a
	// screen one: (10, 20) in a window at (100, 50) becomes (110, 70).
	IntRect frame = Frame(window);
	BPoint screen(where.x + frame.x, where.y + frame.y);
	Post(window, [paths = std::move(paths), where, screen](WindowEventSink& s) {
		s.Dropped(paths, where, screen);
	});
}

void HeadlessDisplay::InjectClose(WindowHandle window)
{
	Post(window, [](WindowEventSink& s) { s.CloseRequested(); });
}

void HeadlessDisplay::InjectCall(WindowHandle window, std::function<void(WindowEventSink&)> call)
{
	// Goes through the same queue, so it keeps its place among the other events.
	Post(window, std::move(call));
}

std::vector<HeadlessDisplay::WindowInfo> HeadlessDisplay::Windows()
{
	std::lock_guard<std::mutex> lock(fLock);
	std::vector<WindowInfo> out;
	for (auto& [handle, w] : fWindows)
		out.push_back(w->info);
	return out;
}

int64 HeadlessDisplay::CountPresents()
{
	std::lock_guard<std::mutex> lock(fLock);
	return fPresents;
}

bool HeadlessDisplay::GetWindow(WindowHandle window, WindowInfo& info)
{
	std::lock_guard<std::mutex> lock(fLock);
	auto it = fWindows.find(window);
	if (it == fWindows.end())
		return false;
	info = it->second->info;
	return true;
}

WindowHandle HeadlessDisplay::FindWindow(const std::string& title)
{
	std::lock_guard<std::mutex> lock(fLock);
	WindowHandle found = 0;
	for (auto& [handle, w] : fWindows) {
		// When several windows share the title, the last one in the table's order wins; 0 means
		// none has it.
		if (w->info.title == title)
			found = handle;
	}
	return found;
}

RetainedBuffer::Image HeadlessDisplay::Pixels(WindowHandle window)
{
	std::shared_ptr<Window> w = Find(window);
	if (!w)
		return {};
	// Waits for a Present that is still copying, so the picture is never half updated.
	std::lock_guard<std::mutex> lock(w->bufferLock);
	return w->buffer.Pixels();
}

}  // namespace kit
