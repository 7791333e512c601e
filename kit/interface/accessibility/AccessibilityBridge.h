// The boundary between the kit and its accessibility module, a shared object that the kit
// loads only when the desktop's accessibility is on. The module serves the windows'
// pictures (AccessibleNode.h) on the accessibility bus; the kit hands it those pictures
// and carries out what a screen reader asks of the controls. The module calls nothing of
// the kit but this host interface, so it links none of the kit.
#pragma once

#include "kit/interface/accessibility/AccessibleNode.h"

namespace kit::accessibility {

/// What the module asks of the kit; callable from the module's thread.
class BridgeHost {
public:
	virtual ~BridgeHost() = default;
	/// Asks the view token of window windowToken to perform action index (see
	/// Node::actions), or, for kFocusAction, to take the keyboard focus. Asynchronous.
	virtual void PerformAction(int32 windowToken, int32 viewToken, int32 index) = 0;
	static constexpr int32 kFocusAction = -1;
};

/// The module's side. Publish and Forget may be called from any thread; they queue the
/// change for the module's own thread, which alone touches the bus's objects.
class Bridge {
public:
	virtual ~Bridge() = default;
	/// The window's current picture, replacing the last one it published.
	virtual void Publish(WindowSnapshot snapshot) = 0;
	/// The window is gone.
	virtual void Forget(int32 windowToken) = 0;
	/// Serves the bus on the calling thread until Quit.
	virtual void Run() = 0;
	virtual void Quit() = 0;
};

/// The module's one export: a bridge registered on the accessibility bus under the
/// application's name, or null when the bus cannot be reached. host outlives it.
using CreateBridgeFunction = Bridge* (*)(BridgeHost* host, const char* applicationName);
inline constexpr const char* kCreateBridgeSymbol = "kit_CreateAccessibilityBridge";

}  // namespace kit::accessibility
