// Which display the process uses: X11, or headless when a test asks for it.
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
	/// The display. The first call opens the X display ($DISPLAY); when none can be
	/// opened it prints one line to standard error and exits with status 1.
	static DisplayBackend& Get();
	/// What is to happen when the display ends by itself (the X server has gone): handler
	/// is called once, on the display's thread, with the reason. Without one the reason is
	/// printed and the process ends with status 1. Call before the first Get.
	static void SetEndedHandler(std::function<void(const std::string& why)> handler);
	/// The headless display when UseHeadless was called, else null (for tests).
	static HeadlessDisplay* Headless();
};

}  // namespace kit
