// The scale of an X11 desktop, from its resource manager and the variables GTK programs
// read, so that every program on the desktop agrees.
#pragma once

#include <string>

#include "kit/display/DisplayScale.h"
#include "kit/display/XSettings.h"

namespace kit {

/// The Xft.dpi value in the text of a resource manager (RESOURCE_MANAGER on the root, as
/// xrdb writes it); 0 when it holds none or no valid one.
double XftDpi(const std::string& resources);

/// The scale for a font dpi (0 when the desktop sets none) and the values of GDK_SCALE and
/// GDK_DPI_SCALE (null when unset): GDK_SCALE when it is a whole number from 1 to 8, else
/// round(dpi / 96); the dpi left over after the scale, over 96 and times GDK_DPI_SCALE,
/// makes the text scale. Without a dpi the text keeps its size in logical units.
DisplayScale ScaleForDesktop(double dpi, const char* gdkScale, const char* gdkDpiScale);

/// The same with the desktop's own window scale (0 when it sets none), which GDK_SCALE
/// overrides and which otherwise takes the place of round(dpi / 96).
DisplayScale ScaleForDesktop(double dpi, int32 desktopScale, const char* gdkScale,
	const char* gdkDpiScale);

/// The font dpi an XSETTINGS manager publishes (Xft/DPI, in 1024ths), 0 for none or
/// none that is valid.
double XSettingsDpi(const XSettings& settings);

/// The window scale an XSETTINGS manager publishes (Gdk/WindowScalingFactor), 0 for none
/// or none that is valid.
int32 XSettingsWindowScale(const XSettings& settings);

}  // namespace kit
