// The display on an X server, through xcb.
#pragma once

#include <xcb/xcb.h>

#include <array>
#include <cstdlib>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "kit/display/DisplayBackend.h"
#include "kit/display/DisplayQueues.h"
#include "kit/display/X11Keyboard.h"
#include "kit/display/XSettings.h"

namespace kit {

struct X11Window;

/// One connection, owned by the display's thread: it sleeps in poll() on the connection
/// and a wake event, carries out the requests that other threads queue (every request
/// member only queues and returns), pushes presented pixels, repaints exposed parts from
/// the retained buffers, and turns events into sink calls. Windows are XDND (version 5)
/// targets for text/uri-list drops of local files.
class X11Display final : public DisplayBackend, private DisplayQueues<X11Window> {
public:
	/// Connects to the named display (null: $DISPLAY); null with a reason in error when
	/// it cannot. When the display ends by itself, ended is called; without one the
	/// reason is printed and the process ends, since nothing can be shown any more.
	static std::unique_ptr<X11Display> Open(const char* name, std::string& error,
		DisplayEndedHandler ended = nullptr);
	/// Only Open can make the key, so only Open constructs.
	class Key {
		friend class X11Display;
		Key() = default;
	};
	X11Display(Key, xcb_connection_t* connection, int screen);
	~X11Display() override;
	X11Display(const X11Display&) = delete;
	X11Display& operator=(const X11Display&) = delete;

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
	DisplayScale Scale(WindowHandle window) override;
	IntRect ScreenFrame() override;
	/// _NET_WORKAREA of the current desktop (the screen without it), less the window's
	/// _NET_FRAME_EXTENTS.
	IntRect WorkArea(WindowHandle window) override;
	void Sync() override;
	/// Reads the window's pixels back from the server (waits for the display's thread);
	/// fails when the display ends or is being destroyed before it could.
	status_t SaveScreenshot(WindowHandle window, const std::string& path) override;
	/// The settings manager's Net/IconThemeName, as last read ("" without a manager).
	std::optional<std::string> DesktopIconThemeName() override;

	/// The X window of a handle (0 for none), for tests and tools.
	uint32 NativeWindow(WindowHandle window);

private:
	using Window = X11Window;
	struct Atoms;
	using Handler = void (X11Display::*)(const xcb_generic_event_t*);

	bool Init(std::string& error);
	void Run();
	std::shared_ptr<Window> FindNative(xcb_window_t xid);

	// Display thread only.
	bool PushPaints();
	bool DrainEvents();
	void HandleEvent(const xcb_generic_event_t* event);
	/// Has handler called with the reply to the request of that sequence number (null
	/// when the request failed) once it arrives; the handler owns the reply. Replies are
	/// taken in the loop, so an event handler never waits for the server.
	void AwaitReply(unsigned int sequence, std::function<void(void* reply)> handler);
	bool TakeReplies();
	/// EndDisplay, dropping the replies awaited and the events held.
	void End(const std::string& why);
	void StoreSupported(void* reply);
	/// What the desktop says of its scale: the root's RESOURCE_MANAGER (Xft.dpi) and the
	/// XSETTINGS manager's settings (Xft/DPI, Gdk/WindowScalingFactor), each kept from
	/// its latest reply, which they take.
	void StoreResources(void* reply);
	void StoreXSettings(void* reply);
	/// Makes what other threads read of fXSettings follow it.
	void PublishXSettings();
	/// Follows the manager's window: its settings' changes and its end.
	void WatchSettingsManager(xcb_window_t manager);
	xcb_get_property_cookie_t ReadXSettingsRequest();
	/// Reads the manager's settings again and applies the scale they give.
	void ReadXSettings();
	/// The scale from what the desktop says and the environment (GDK_SCALE first).
	DisplayScale DesktopScaleNow();
	/// Takes a new scale: windows keep their logical place and size and are told.
	void ApplyScale(DisplayScale scale);
	int32 CurrentScale();
	void CreateNative(Window& window);
	void WriteSizeHints(Window& window);
	void WriteTitle(Window& window);
	void SendClientMessage(xcb_window_t to, xcb_atom_t type, const std::array<uint32, 5>& data,
		uint32 mask = XCB_EVENT_MASK_NO_EVENT, xcb_window_t about = 0);
	bool HasWindowManagerSupport(xcb_atom_t feature);
	/// A question shown for the window parent, if any (display thread).
	std::shared_ptr<Window> ShownQuestionOf(xcb_window_t parent);
	void ResetDrag(Window& window);
	void FinishDrop(Window& window, bool accepted);

	void OnKey(const xcb_generic_event_t* event);
	void OnButton(const xcb_generic_event_t* event);
	void OnMotion(const xcb_generic_event_t* event);
	void OnCrossing(const xcb_generic_event_t* event);
	void OnFocus(const xcb_generic_event_t* event);
	void OnExpose(const xcb_generic_event_t* event);
	void OnConfigure(const xcb_generic_event_t* event);
	void ApplyFrame(const std::shared_ptr<Window>& window, IntRect frame, uint16 sequence);
	void OnClientMessage(const xcb_generic_event_t* event);
	void OnSelectionNotify(const xcb_generic_event_t* event);
	void OnMappingNotify(const xcb_generic_event_t* event);
	void OnPropertyNotify(const xcb_generic_event_t* event);
	void OnRootProperty(const xcb_property_notify_event_t& event);
	void OnDestroyNotify(const xcb_generic_event_t* event);
	void OnXdnd(const std::shared_ptr<Window>& window, const xcb_client_message_event_t& message);
	void ChooseDragType(Window& window, const std::vector<xcb_atom_t>& types);
	void ReadDropPiece(const std::shared_ptr<Window>& window, uint32 generation,
		xcb_atom_t property, uint32 offset);
	void DeliverDrop(const std::shared_ptr<Window>& window, uint32 generation,
		std::vector<std::string> paths);

	struct ConnectionDeleter {
		void operator()(xcb_connection_t* c) const { xcb_disconnect(c); }
	};
	std::unique_ptr<xcb_connection_t, ConnectionDeleter> fConnection;
	int fScreenNumber = 0;
	xcb_screen_t* fScreen = nullptr;
	std::unique_ptr<Atoms> fAtoms;
	X11Keyboard fKeyboard;
	std::array<Handler, 128> fHandlers{};
	std::string fHostname;
	uint32 fMaxRequestBytes = 0;
	bool fCanPaint = false;
	DisplayScale fScale;  // fLock
	// Display thread only: Xft.dpi of the resource manager (0 for none), and the settings
	// manager's window (none when no manager runs) with its latest settings.
	double fResourceDpi = 0;
	xcb_window_t fSettingsManager = XCB_WINDOW_NONE;
	XSettings fXSettings;
	std::string fIconThemeName;  // fLock: fXSettings' Net/IconThemeName, for any thread
	/// What the window manager says it supports (_NET_SUPPORTED on the root), kept
	/// current through the root's PropertyNotify; display thread only.
	std::vector<xcb_atom_t> fSupported;
	struct PendingReply {
		unsigned int sequence;
		std::function<void(void*)> handler;
	};
	std::deque<PendingReply> fPendingReplies;  // display thread only
	using EventPtr = std::unique_ptr<xcb_generic_event_t, decltype(&std::free)>;
	std::deque<EventPtr> fHeld;  // events read but not yet handled; display thread only

	std::map<xcb_window_t, std::shared_ptr<Window>> fNative;  // fLock
};

}  // namespace kit
