// The display server seen by windows: one implementation on X11, one headless for tests.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "kit/display/IntRect.h"
#include "kit/display/WindowEventSink.h"
#include "kit/support/Rect.h"
#include "kit/support/SupportDefs.h"

namespace kit {

/// Names one window of a display; 0 never names a window.
typedef uint32 WindowHandle;

enum class WindowKind : uint8 {
	kNormal,  ///< an ordinary top-level window
	kDialog,  ///< a dialog (alert), usually transient for a parent
};

enum class Resizable : uint8 { kYes, kNo };
/// Whether a window takes files dropped on it; one that does not refuses every drop and
/// does not announce itself as a drop target.
enum class Drops : uint8 { kAccepted, kRefused };

/// What a new window is made with.
struct WindowParams {
	/// Content area in screen coordinates, whole pixels (x, y of its top-left pixel).
	IntRect frame{0, 0, 1, 1};
	std::string title;
	WindowKind kind = WindowKind::kNormal;
	/// kNo fixes the size: the window manager is told min = max = the current size,
	/// and ResizeTo keeps it so.
	Resizable resizable = Resizable::kYes;
	Drops drops = Drops::kAccepted;
	/// The window this one stays above (0 for none).
	WindowHandle transientFor = 0;
	/// Receives the window's events until DestroyWindow returns; not owned, must outlive
	/// the window.
	WindowEventSink* sink = nullptr;
};

/// The display. Every member is safe to call from any thread. Positions and sizes are in
/// logical units everywhere except in Present's image, which has Scale(window) device
/// pixels to the unit. Requests are queued to
/// the display's thread and carried out in order, so they return at once (only
/// DestroyWindow waits, see there); Frame reports the requested state until the server
/// reports another. Windows start hidden.
///
/// Drawing: a window renders into its own 32-bit image (premultiplied ARGB words,
/// cairo's CAIRO_FORMAT_ARGB32 layout) and hands the changed parts to Present. The
/// display keeps a copy (the retained buffer) and repaints exposed parts from it by
/// itself, so a window whose thread is busy still shows its last picture.
class DisplayBackend {
public:
	virtual ~DisplayBackend();

	/// Makes a hidden window; 0 when it cannot be made (no sink, an empty frame).
	virtual WindowHandle CreateWindow(const WindowParams& params) = 0;
	/// Takes the window away. When it returns, no call to the window's sink is running
	/// or will come (called from inside one of that sink's calls it does not wait for
	/// the running call). An unknown handle is ignored.
	virtual void DestroyWindow(WindowHandle window) = 0;

	/// The title shown by the window manager (UTF-8).
	virtual status_t SetTitle(WindowHandle window, const std::string& title) = 0;
	/// Places the content area's top-left pixel at (x, y) in screen coordinates.
	virtual status_t MoveTo(WindowHandle window, int32 x, int32 y) = 0;
	/// Sets the content area's size in pixels (at least 1 x 1). A window made with
	/// Resizable::kNo stays fixed at the new size.
	virtual status_t ResizeTo(WindowHandle window, int32 width, int32 height) = 0;
	/// Limits of the size the user may give a resizable window (pixels, inclusive).
	virtual status_t SetSizeLimits(WindowHandle window, int32 minWidth, int32 maxWidth,
		int32 minHeight, int32 maxHeight) = 0;
	virtual status_t Show(WindowHandle window) = 0;
	virtual status_t Hide(WindowHandle window) = 0;
	/// Brings the window to the front and gives it the keyboard focus.
	virtual status_t Activate(WindowHandle window) = 0;
	/// The window's icon: width x height words 0xAARRGGBB, not premultiplied, row by row.
	virtual status_t SetIcon(WindowHandle window, const uint32* argb, int32 width,
		int32 height) = 0;
	/// Keeps the window above parent as its dialog (0 removes the tie).
	virtual status_t SetTransientFor(WindowHandle window, WindowHandle parent) = 0;

	/// The scale of the window (of the screen for 0); it changes when the desktop's
	/// setting does, and the window's sink then hears ScaleChanged.
	virtual DisplayScale Scale(WindowHandle window) = 0;
	/// Copies the dirty rectangles of an image of width x height device pixels (stride
	/// bytes a row, premultiplied ARGB words; dirty in device pixels too) into the window's retained buffer and has them
	/// shown. An image of another size than the last one replaces the buffer (outside
	/// the dirty parts it is then cleared to white until presented). Parts outside the
	/// image are ignored. Never blocks on the display's thread.
	virtual status_t Present(WindowHandle window, const uint8* pixels, int32 stride, int32 width,
		int32 height, const std::vector<IntRect>& dirty) = 0;

	/// The content area in screen coordinates as last requested or reported; an empty
	/// rectangle for an unknown handle.
	virtual IntRect Frame(WindowHandle window) = 0;
	/// The size of the screen, for placing windows (x and y are 0).
	virtual IntRect ScreenFrame() = 0;
	/// Where the window's content may lie on its screen: the work area the window manager
	/// leaves free of panels (the whole screen without one), less the frame it puts around
	/// the window. May ask the server and wait for its answer: not on the display's thread.
	virtual IntRect WorkArea(WindowHandle window) = 0;
	/// Waits until every request made before the call has been carried out (and, on X,
	/// seen by the server) and the events that were waiting then have been delivered.
	virtual void Sync() = 0;
	/// Saves what the window shows as a PNG file (on X as the server has it).
	virtual status_t SaveScreenshot(WindowHandle window, const std::string& path) = 0;
	/// The icon theme the desktop names through this display, as it names it now ("" when
	/// it names none), or nothing when this display does not carry the desktop's word on
	/// it and the caller is to ask elsewhere. Never waits for a server.
	virtual std::optional<std::string> DesktopIconThemeName();
};

}  // namespace kit
