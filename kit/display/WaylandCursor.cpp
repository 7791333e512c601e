/*
 * Puts the theme's arrow on a single surface that is kept and reused from one show to the next.
 * Show loads the theme at the scaled size when there is none or the scale has changed, commits the
 * arrow's first image to the surface, and hands that surface to the pointer.
 */
#include "kit/display/WaylandCursor.h"

#include <wayland-client.h>
#include <wayland-cursor.h>

#include <algorithm>
#include <cstdlib>

namespace kit {

namespace {

constexpr int32 kDefaultSize = 24;
constexpr int32 kLargestSize = 256;

}  // namespace

WaylandCursor::~WaylandCursor()
{
	if (fSurface != nullptr)
		wl_surface_destroy(fSurface);
	if (fTheme != nullptr)
		wl_cursor_theme_destroy(fTheme);
}

int32 WaylandCursor::ThemeSize(const char* sizeSetting, int32 scale)
{
	int32 size = kDefaultSize;
	if (sizeSetting != nullptr && *sizeSetting != '\0') {
		char* end = nullptr;
		long asked = std::strtol(sizeSetting, &end, 10);
		// Only a whole number from 1 to 256 is taken. At scale 2, "48" gives 96, while "48px" and
		// "0" fall back to 24 and give 48.
		if (*end == '\0' && asked > 0 && asked <= kLargestSize)
			size = int32(asked);
	}
	return size * std::max<int32>(1, scale);
}

void WaylandCursor::Show(wl_compositor* compositor, wl_shm* shm, wl_pointer* pointer, uint32 serial,
	int32 scale)
{
	scale = std::max<int32>(1, scale);
	if (fTheme == nullptr || fThemeScale != scale) {
		wl_cursor_theme* theme = wl_cursor_theme_load(std::getenv("XCURSOR_THEME"),
			ThemeSize(std::getenv("XCURSOR_SIZE"), scale), shm);
		// The old theme and its scale stay in place until the new one has loaded, so a later call
		// tries again after a failure.
		if (theme == nullptr)
			return;
		if (fTheme != nullptr)
			wl_cursor_theme_destroy(fTheme);
		fTheme = theme;
		fThemeScale = scale;
	}
	wl_cursor* arrow = wl_cursor_theme_get_cursor(fTheme, "default");
	if (arrow == nullptr)
		arrow = wl_cursor_theme_get_cursor(fTheme, "left_ptr");
	if (arrow == nullptr || arrow->image_count == 0)
		return;
	wl_cursor_image* image = arrow->images[0];
	wl_buffer* buffer = wl_cursor_image_get_buffer(image);
	if (buffer == nullptr)
		return;
	if (fSurface == nullptr)
		fSurface = wl_compositor_create_surface(compositor);
	// A buffer scale must divide the picture's size; a theme without a picture of the
	// scaled size gives a smaller one, shown as it is.
	int32 bufferScale = image->width % scale == 0 && image->height % scale == 0 ? scale : 1;
	wl_surface_set_buffer_scale(fSurface, bufferScale);
	wl_surface_attach(fSurface, buffer, 0, 0);
	wl_surface_damage_buffer(fSurface, 0, 0, int32(image->width), int32(image->height));
	wl_surface_commit(fSurface);
	// The hotspot is given in surface units, the image's in pixels: 10 pixels at buffer scale 2
	// become 5.
	wl_pointer_set_cursor(pointer, serial, fSurface, int32(image->hotspot_x) / bufferScale,
		int32(image->hotspot_y) / bufferScale);
}

}  // namespace kit
