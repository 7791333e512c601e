// Which display the process uses: Wayland or X11, or headless when a test asks for it.
#pragma once

#include <functional>
#include <string>

#include "kit/display/DisplayBackend.h"

namespace kit {

class HeadlessDisplay;

/// The process's one display, made on first use.
class Display {
public:
	/// Makes the process use the headless display; call before the first Get.
	static void UseHeadless();
	/// The display. The first call opens it: Wayland when WAYLAND_DISPLAY is set or
	/// XDG_SESSION_TYPE is "wayland", X11 ($DISPLAY) otherwise, or the one that
	/// the program's PREFIX_DISPLAY names ("wayland" or "x11"; AppIdentity.h). A Wayland display that was only guessed
	/// falls back to X11 when it cannot be opened. When none can be opened it prints one
	/// line to standard error and exits with status 1.
	static DisplayBackend& Get();
	/// What is to happen when the display ends by itself (the X server has gone): handler
	/// is called once, on the display's thread, with the reason. Without one the reason is
	/// printed and the process ends with status 1. Call before the first Get.
	static void SetEndedHandler(std::function<void(const std::string& why)> handler);
	/// The name the program goes by on the desktop (its desktop entry's), which a Wayland
	/// compositor matches windows with. Call before the first Get.
	static void SetApplicationId(const std::string& id);
	/// The display if it is open already, else null: never opens one.
	static DisplayBackend* IfOpen();
	/// The headless display when UseHeadless was called, else null (for tests).
	static HeadlessDisplay* Headless();
};

}  // namespace kit
