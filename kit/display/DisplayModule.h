// The display's modules (the Wayland backend), found from the program's own file: beside
// it (the build tree) or in the folder the build names relative to it (the installed
// layout). Never through the loader's search path or the working folder.
#pragma once

#include <string>

namespace kit {

/// Loads the module named name (it stays loaded: a later call gives the same handle);
/// null with error saying why.
void* LoadDisplayModule(const char* name, std::string& error);

}  // namespace kit
