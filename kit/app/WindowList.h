// The application's list of windows. BWindow registers itself here; the app kit knows a
// window only by its pointer and by the looper it is.
#pragma once

#include "kit/support/SupportDefs.h"

class BWindow;
class BLooper;

namespace kit {

/// Adds a window at the end of the list; looper is the same object seen as a BLooper.
void AddWindow(BWindow* window, BLooper* looper);
/// Removes a window (no effect when it is not listed). Call it from the window's
/// destructor.
void RemoveWindow(BWindow* window);

}  // namespace kit
