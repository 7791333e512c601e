// What the Wayland display's source files share: the compositor's globals, a window's
// state, the seat's input state and shared-memory buffers. Private to the display.
#pragma once

#include <wayland-client.h>
#include <xkbcommon/xkbcommon.h>

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "kit/display/ClickCounter.h"
#include "kit/display/RetainedBuffer.h"
#include "kit/display/WaylandCursor.h"
#include "kit/display/WaylandDisplay.h"
#include "kit/support/Fd.h"
#include "fractional-scale-v1-client-protocol.h"
#include "viewporter-client-protocol.h"
#include "xdg-activation-v1-client-protocol.h"
#include "xdg-decoration-unstable-v1-client-protocol.h"
#include "xdg-shell-client-protocol.h"

struct libdecor;
struct libdecor_frame;

namespace kit {

namespace wayland {

/// One wl_buffer over its own memfd mapping, ARGB32 as cairo draws it.
class ShmBuffer {
public:
	/// Null when the memory cannot be made.
	static std::unique_ptr<ShmBuffer> Make(wl_shm* shm, int32 width, int32 height);
	~ShmBuffer();
	ShmBuffer(const ShmBuffer&) = delete;
	ShmBuffer& operator=(const ShmBuffer&) = delete;

	wl_buffer* Buffer() const { return fBuffer; }
	uint32* Pixels() const { return static_cast<uint32*>(fData); }
	int32 Width() const { return fWidth; }
	int32 Height() const { return fHeight; }
	/// The compositor reads the buffer until it releases it.
	bool busy = false;

private:
	ShmBuffer() = default;
	wl_buffer* fBuffer = nullptr;
	void* fData = nullptr;
	size_t fSize = 0;
	int32 fWidth = 0;
	int32 fHeight = 0;
};

}  // namespace wayland

struct WaylandDisplay::Globals {
	wl_registry* registry = nullptr;
	wl_compositor* compositor = nullptr;
	wl_shm* shm = nullptr;
	wl_seat* seat = nullptr;
	wl_data_device_manager* dataDeviceManager = nullptr;
	xdg_wm_base* wmBase = nullptr;
	zxdg_decoration_manager_v1* decorationManager = nullptr;
	xdg_activation_v1* activation = nullptr;
	// Both or neither: a fractional scale is drawn at its size and shown through a
	// viewport at the window's logical one.
	wp_fractional_scale_manager_v1* fractionalScale = nullptr;
	wp_viewporter* viewporter = nullptr;
	uint32 fractionalScaleName = 0, viewporterName = 0;  // as announced, bound together
	/// Draws the windows' frames where the compositor does not (no decoration manager,
	/// or LIBDECOR_FORCE_CSD set); null where it does.
	libdecor* decorations = nullptr;
	struct Output {
		wl_output* output = nullptr;
		uint32 name = 0;
		int32 scale = 1;
		int32 width = 0, height = 0;  // current mode, device pixels
	};
	std::vector<Output> outputs;
	~Globals();
};

// Shared fields are guarded by the display's fLock, the buffer by bufferLock; the rest
// belongs to the display's thread.
struct WaylandWindow {
	WindowHandle handle = 0;
	WindowEventSink* sink = nullptr;
	// fLock; logical units
	IntRect frame;
	std::string title;
	WindowKind kind = WindowKind::kNormal;
	Resizable resizable = Resizable::kYes;
	int32 minWidth = 0, maxWidth = 0, minHeight = 0, maxHeight = 0;
	WindowHandle parent = 0;
	DisplayScale scale;
	bool paintQueued = false;
	bool destroyed = false;
	// bufferLock
	std::mutex bufferLock;
	RetainedBuffer buffer;
	// display thread
	wl_surface* surface = nullptr;
	wp_fractional_scale_v1* fractionalScale = nullptr;
	wp_viewport* viewport = nullptr;
	int32 preferredScale120 = 0;  // the compositor's preferred scale, 0 before it tells
	xdg_surface* xdgSurface = nullptr;
	xdg_toplevel* toplevel = nullptr;
	zxdg_toplevel_decoration_v1* decoration = nullptr;
	// A window framed by libdecor has this instead of the three above.
	libdecor_frame* decorated = nullptr;
	bool shown = false;
	bool configured = false;  // the toplevel's first configure was acknowledged
	bool activateWhenShown = false;
	xdg_activation_token_v1* activationToken = nullptr;  // asked for, not yet answered
	int32 configuredWidth = 0, configuredHeight = 0;  // of the configure being received
	std::vector<wl_output*> outputs;  // the surface is on
	std::vector<std::unique_ptr<wayland::ShmBuffer>> buffers;
	bool paintWaiting = false;  // every buffer was busy: paint again on a release
	ClickCounter clicks;
	bool acceptsDrops = true;
};

struct WaylandDisplay::Input {
	wl_pointer* pointer = nullptr;
	wl_keyboard* keyboard = nullptr;
	wl_data_device* dataDevice = nullptr;
	uint32 lastSerial = 0;  // of the latest input event, for activation
	// pointer
	std::shared_ptr<Window> pointerWindow;
	uint32 enterSerial = 0;  // of the pointer's entry into pointerWindow
	WaylandCursor cursor;
	double x = 0, y = 0;
	uint32 buttons = 0;
	// keyboard
	xkb_context* context = nullptr;
	xkb_keymap* keymap = nullptr;
	xkb_state* state = nullptr;
	std::shared_ptr<Window> keyboardWindow;
	uint32 modifiers = 0;
	int32 repeatRate = 25, repeatDelay = 600;  // keys a second, ms
	Fd repeatTimer;
	uint32 repeatKey = 0;  // the evdev code repeating, 0 for none
	// drops: the offers the compositor announced, with their types
	std::map<wl_data_offer*, std::vector<std::string>> offers;
	wl_data_offer* dragOffer = nullptr;
	wl_data_offer* selectionOffer = nullptr;  // the clipboard's, unused
	std::shared_ptr<Window> dragWindow;
	uint32 dragSerial = 0;
	bool dragAccepted = false;
	double dragX = 0, dragY = 0;
	wl_data_offer* dropOffer = nullptr;  // being read
	std::shared_ptr<Window> dropWindow;
	double dropX = 0, dropY = 0;
	Fd dropPipe;
	std::string dropText;
	~Input();
};

}  // namespace kit
