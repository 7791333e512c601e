// Whether the desktop asks programs for their accessibility trees: the session bus's
// accessibility status, and the variables by which a user turns the bridge off.
#pragma once

namespace kit::accessibility {

/// False when NO_AT_BRIDGE is 1 or GTK_A11Y is "none", or when there is no session bus:
/// then nobody can be listening. Reads the environment and one file's status only.
bool MayBeListening();

/// MayBeListening, and the session bus's accessibility service (asked, never started) says
/// IsEnabled or ScreenReaderEnabled. Blocks for one round trip to the bus at most.
bool IsDesktopAccessibilityOn();

}  // namespace kit::accessibility
