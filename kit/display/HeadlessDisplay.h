// A display without a server: windows, their pixels and injected input, for tests.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "kit/display/DisplayBackend.h"
#include "kit/display/RetainedBuffer.h"

namespace kit {

/// Keeps every window's state and pixels in memory. Injected events are queued and
/// delivered to the sinks on the display's own thread, in order, as the X11 display
/// delivers real ones. Show, Activate and MoveTo only record state; Activate and a
/// move or resize also tell the sink (Activated, FrameChanged) as a window manager would.
class HeadlessDisplay final : public DisplayBackend {
public:
	/// What a test can learn about one window.
	struct WindowInfo {
		WindowHandle handle = 0;
		std::string title;
		IntRect frame;
		bool visible = false;
		bool active = false;
		WindowKind kind = WindowKind::kNormal;
		Resizable resizable = Resizable::kYes;
		Drops drops = Drops::kAccepted;
		WindowHandle transientFor = 0;
		int32 minWidth = 0, maxWidth = 0, minHeight = 0, maxHeight = 0;
		int32 iconWidth = 0, iconHeight = 0;
		int32 presents = 0;  ///< Present calls so far
	};

	HeadlessDisplay();
	~HeadlessDisplay() override;
	HeadlessDisplay(const HeadlessDisplay&) = delete;
	HeadlessDisplay& operator=(const HeadlessDisplay&) = delete;

	WindowHandle CreateWindow(const WindowParams& params) override;
	void DestroyWindow(WindowHandle window) override;
	status_t SetTitle(WindowHandle window, const std::string& title) override;
	status_t MoveTo(WindowHandle window, int32 x, int32 y) override;
	status_t ResizeTo(WindowHandle window, int32 width, int32 height) override;
	status_t SetSizeLimits(WindowHandle window, int32 minWidth, int32 maxWidth, int32 minHeight,
		int32 maxHeight) override;
	status_t Show(WindowHandle window) override;
	status_t Hide(WindowHandle window) override;
	status_t Activate(WindowHandle window) override;
	status_t SetIcon(WindowHandle window, const uint32* argb, int32 width, int32 height) override;
	status_t SetTransientFor(WindowHandle window, WindowHandle parent) override;
	status_t Present(WindowHandle window, const uint8* pixels, int32 stride, int32 width,
		int32 height, const std::vector<IntRect>& dirty) override;
	IntRect Frame(WindowHandle window) override;
	IntRect ScreenFrame() override;
	/// The work area set by SetWorkArea, the whole screen until then.
	IntRect WorkArea(WindowHandle window) override;
	/// What WorkArea reports from now on, as a window manager's panels would make it.
	void SetWorkArea(IntRect area);
	DisplayScale Scale(WindowHandle window) override;
	/// Sets the scale of every window, as a desktop setting does, and tells them.
	void SetScale(DisplayScale scale);
	/// Waits until every event injected before the call has been delivered.
	void Sync() override;
	/// Writes the presented pixels as PNG.
	status_t SaveScreenshot(WindowHandle window, const std::string& path) override;

	// Injection: queued, delivered on the display's thread; unknown windows are ignored.
	/// A press of buttons (kPrimaryButton …); clicks as the sink gets it.
	void InjectMouseDown(WindowHandle window, BPoint where, uint32 buttons = kPrimaryButton,
		int32 clicks = 1, uint32 modifiers = 0);
	/// A release; buttons are those still down.
	void InjectMouseUp(WindowHandle window, BPoint where, uint32 buttons = 0, uint32 modifiers = 0);
	void InjectMouseMoved(WindowHandle window, BPoint where, uint32 buttons = 0,
		uint32 transit = kTransitInside, uint32 modifiers = 0);
	/// A key press and its release: utf8 as KeyDown gets it (B_ENTER for Return …).
	void InjectKey(WindowHandle window, const std::string& utf8, uint32 modifiers = 0,
		int32 keyCode = 0);
	/// A drop of files at where (content coordinates). Nothing is delivered for no paths
	/// or to a window that refuses drops.
	void InjectDrop(WindowHandle window, std::vector<std::string> paths, BPoint where);
	/// The window manager's close request.
	void InjectClose(WindowHandle window);
	/// Runs any call on the display's thread for the window's sink, in queue order.
	void InjectCall(WindowHandle window, std::function<void(WindowEventSink&)> call);

	// Queries.
	/// Every window, oldest first.
	std::vector<WindowInfo> Windows();
	/// One window; false for an unknown handle.
	bool GetWindow(WindowHandle window, WindowInfo& info);
	/// The last window made with this title (0 for none).
	WindowHandle FindWindow(const std::string& title);
	/// The retained pixels of a window (empty image for none).
	RetainedBuffer::Image Pixels(WindowHandle window);
	/// Present calls of every window so far, closed windows included.
	int64 CountPresents();

private:
	struct Window;
	struct Event {
		WindowHandle window;
		std::function<void(WindowEventSink&)> call;
	};

	void Post(WindowHandle window, std::function<void(WindowEventSink&)> call);
	void Run();
	std::shared_ptr<Window> Find(WindowHandle window);
	status_t Update(WindowHandle window, const std::function<void(Window&)>& change);

	std::mutex fLock;
	IntRect fWorkArea{0, 0, 1280, 1024};
	std::condition_variable fChanged;
	std::map<WindowHandle, std::shared_ptr<Window>> fWindows;
	std::deque<Event> fQueue;
	WindowHandle fNextHandle = 1;
	DisplayScale fScale;
	WindowHandle fDelivering = 0;
	uint64_t fPosted = 0;
	uint64_t fDelivered = 0;
	int64 fPresents = 0;
	bool fQuitting = false;
	std::thread::id fThreadId;
	std::thread fThread;
};

}  // namespace kit
