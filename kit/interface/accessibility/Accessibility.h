// The kit's side of accessibility: whether screen readers are listening, and the windows'
// road to them. Nothing is loaded or connected unless the desktop's accessibility is on;
// then the kit loads its accessibility module (AccessibilityBridge.h) and each window
// publishes its picture (AccessibleNode.h) whenever it changed, once its loop has
// nothing else to do.
#pragma once

#include <memory>

#include "kit/support/SupportDefs.h"
#include "kit/app/Message.h"

class BApplication;
class BMessage;
class BView;
class BWindow;

namespace kit::accessibility {

class Bridge;
struct WindowSnapshot;

/// To a view: perform "index" (int32), an action of its description or kFocusAction.
inline constexpr uint32 kMsgPerformAction = FourCC("_kAA");
/// To a window: publish your picture again (the bridge has just come up).
inline constexpr uint32 kMsgPublish = FourCC("_kAP");

/// Once per application object, and off the calling thread: looks whether the desktop's
/// accessibility is on and, if it is, brings the bridge up. The first window shown calls it.
void StartFor(BApplication* application);

/// The bridge while accessibility is on, otherwise null; any thread.
std::shared_ptr<Bridge> CurrentBridge();

/// The window's picture, from its views; window locked.
WindowSnapshot TakeSnapshot(const BWindow& window);

/// Carries out a kMsgPerformAction that reached view; its window locked, its thread.
void PerformAction(BView* view, BMessage* message);

}  // namespace kit::accessibility
