// Whether the desktop asks programs for their accessibility trees: the session bus's
// accessibility status, and the variables by which a user turns the bridge off.
#pragma once

namespace kit::accessibility {

/// False at once when NO_AT_BRIDGE is 1 or GTK_A11Y is "none", or when there is no session
/// bus; otherwise asks the session bus's accessibility service (never starting it) whether
/// IsEnabled or ScreenReaderEnabled is true. Blocks for one round trip to the bus at most.
bool IsDesktopAccessibilityOn();

}  // namespace kit::accessibility
