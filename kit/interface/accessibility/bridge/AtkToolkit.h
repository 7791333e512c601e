// What ATK asks of the toolkit it serves: the root object, the toolkit's name, and a way
// for atk-bridge to hear the objects' signals.
#pragma once

#include <atk/atk.h>

namespace kit::accessibility::atk {

/// Installs the toolkit's answers in ATK with root as the application's object. Once per
/// process, on the module's thread, before atk-bridge starts.
void InstallToolkit(AtkObject* root);

}  // namespace kit::accessibility::atk
