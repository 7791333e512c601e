// The display on a Wayland compositor, through wayland-client.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "kit/display/DisplayBackend.h"
#include "kit/display/DisplayQueues.h"

struct libdecor_configuration;
struct libdecor_frame;
struct wl_display;

namespace kit {

struct WaylandWindow;

/// One connection, owned by the display's thread: it sleeps in poll() on the connection,
/// a wake event, the key repeat timer and a drop being read; carries out the requests
/// other threads queue; hands presented pixels to the compositor in shared-memory
/// buffers; and turns events into sink calls. Windows are xdg-shell toplevels with
/// server-side decorations where the compositor offers them and libdecor's frames where
/// it does not, take text/uri-list drops of local files, and ask for the focus through
/// xdg-activation. They are drawn at the compositor's fractional scale where it offers
/// one (shown through a viewport at their logical size), else at the integer scale of
/// their outputs; the pointer shows the cursor theme's arrow at that scale. The
/// compositor places windows: MoveTo only records the place, and Frame reports it
/// unchanged.
class WaylandDisplay final : public DisplayBackend, private DisplayQueues<WaylandWindow> {
public:
	/// Connects to the named display (null: $WAYLAND_DISPLAY); null with a reason in
	/// error when it cannot or when the compositor lacks what windows need. appId names
	/// the program to the compositor (its desktop entry's name). When the display ends by
	/// itself, ended is called on the display's thread; without one the reason is
	/// printed and the process ends.
	static std::unique_ptr<WaylandDisplay> Open(const char* name, const std::string& appId,
		std::string& error, DisplayEndedHandler ended = nullptr);
	class Key {
		friend class WaylandDisplay;
		Key() = default;
	};
	WaylandDisplay(Key, wl_display* display, const std::string& appId);
	~WaylandDisplay() override;
	WaylandDisplay(const WaylandDisplay&) = delete;
	WaylandDisplay& operator=(const WaylandDisplay&) = delete;

	WindowHandle CreateWindow(const WindowParams& params) override;
	void DestroyWindow(WindowHandle window) override;
	status_t SetTitle(WindowHandle window, const std::string& title) override;
	/// Records the place only: a Wayland client cannot place its windows.
	status_t MoveTo(WindowHandle window, int32 x, int32 y) override;
	status_t ResizeTo(WindowHandle window, int32 width, int32 height) override;
	status_t SetSizeLimits(WindowHandle window, int32 minWidth, int32 maxWidth, int32 minHeight,
		int32 maxHeight) override;
	status_t Show(WindowHandle window) override;
	status_t Hide(WindowHandle window) override;
	/// Asks the compositor through xdg-activation; it decides whether the window comes
	/// forward or is only marked as wanting attention.
	status_t Activate(WindowHandle window) override;
	/// Accepted and ignored: the compositor takes the icon from the desktop entry.
	status_t SetIcon(WindowHandle window, const uint32* argb, int32 width, int32 height) override;
	status_t SetTransientFor(WindowHandle window, WindowHandle parent) override;
	status_t Present(WindowHandle window, const uint8* pixels, int32 stride, int32 width,
		int32 height, const std::vector<IntRect>& dirty) override;
	IntRect Frame(WindowHandle window) override;
	/// The compositor's preferred scale for the window, whole or fractional, where it
	/// says one; else that of the outputs the window is on (the largest); of the first
	/// output for 0.
	DisplayScale Scale(WindowHandle window) override;
	/// The first output's size in logical units.
	IntRect ScreenFrame() override;
	/// The screen: a Wayland client learns nothing of panels or frames.
	IntRect WorkArea(WindowHandle window) override;
	void Sync() override;
	/// Saves the window's retained buffer: a client cannot read the compositor's screen.
	status_t SaveScreenshot(WindowHandle window, const std::string& path) override;

	using Window = WaylandWindow;
	struct Globals;
	struct Input;

private:
	friend struct Globals;
	friend struct Input;

	bool Init(std::string& error);
	void Run();

	// Display thread only.
	bool PushPaints();
	std::shared_ptr<Window> ForSurface(void* surface);
	void MapToplevel(Window& window);
	void UnmapToplevel(Window& window);
	void WriteSizeLimits(Window& window);
	void WriteParent(Window& window);
	void OnToplevelConfigure(Window& window, int32 width, int32 height);
	void OnSurfaceConfigure(const std::shared_ptr<Window>& window, uint32 serial);
	/// The size the compositor configured, within the window's limits, into frame;
	/// true when it differs from the window's.
	bool TakeConfiguredSize(Window& window, IntRect& frame);
	/// After a configure is acknowledged: tells the window its frame, paints it, and
	/// carries out an activation that waited for the first one.
	void FinishConfigure(const std::shared_ptr<Window>& window, bool first, bool changed,
		IntRect frame);

	// Windows framed by libdecor (WaylandDisplayFramed.cpp).
	/// Whether windows draw their own frames: where the compositor offers none, or
	/// when forced (LIBDECOR_FORCE_CSD, which libdecor itself honours too).
	static bool WantsClientFrames(bool compositorFrames, const char* forced);
	void InitClientFrames();
	void EndClientFrames();
	std::shared_ptr<Window> ForFrame(libdecor_frame* frame);
	void MapFramed(Window& window);
	void UnmapFramed(Window& window);
	void OnFramedConfigure(const std::shared_ptr<Window>& window,
		libdecor_configuration* configuration);
	void WriteFramedSizeLimits(Window& window);
	void WriteFramedParent(Window& window, Window* parent);
	void WriteFramedTitle(Window& window, const std::string& title);
	void UpdateWindowScale(const std::shared_ptr<Window>& window);
	void SetWindowScale(const std::shared_ptr<Window>& window, DisplayScale scale);
	void DestroySurface(Window& window);
	bool InitInput();
	/// Listens to the seat from its binding on: its capabilities come with it.
	void ListenToSeat();
	/// Gives the pointer the arrow, at the scale of the window it is in.
	void ShowCursor();
	void InitDrops();
	void EndDrop(bool finished);
	void HandleRepeat();
	void HandleDropData();

	wl_display* fDisplay = nullptr;
	std::string fAppId;
	std::unique_ptr<Globals> fGlobals;
	std::unique_ptr<Input> fInput;
	std::string fHostname;

	std::map<void*, std::shared_ptr<Window>> fSurfaces;  // display thread only
	uint64_t fSyncSent = 0;  // display thread only: the ticket of the sync in flight
	IntRect fScreen{0, 0, 1, 1};  // fLock; logical units
	int32 fScreenScale = 1;  // fLock
};

}  // namespace kit
