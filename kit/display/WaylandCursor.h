// The pointer's picture over the Wayland display's windows.
#pragma once

#include "kit/support/SupportDefs.h"

struct wl_compositor;
struct wl_cursor_theme;
struct wl_pointer;
struct wl_shm;
struct wl_surface;

namespace kit {

/// The arrow of the desktop's cursor theme ($XCURSOR_THEME at $XCURSOR_SIZE, the
/// theme's defaults without them), loaded when first shown and again when the scale
/// changes. Display thread only.
class WaylandCursor {
public:
	WaylandCursor() = default;
	~WaylandCursor();
	WaylandCursor(const WaylandCursor&) = delete;
	WaylandCursor& operator=(const WaylandCursor&) = delete;

	/// Shows the arrow, drawn at scale device pixels to the unit, for the pointer that
	/// entered one of the windows with serial. Nothing changes when the theme cannot be
	/// loaded: the compositor's picture stays.
	void Show(wl_compositor* compositor, wl_shm* shm, wl_pointer* pointer, uint32 serial,
		int32 scale);
	/// The size a theme is loaded at for scale: the nominal size, times the scale.
	static int32 ThemeSize(const char* sizeSetting, int32 scale);

private:
	wl_cursor_theme* fTheme = nullptr;
	int32 fThemeScale = 0;
	wl_surface* fSurface = nullptr;
};

}  // namespace kit
