// Modules a program keeps among its own files, found from the program's file: beside it
// (the build tree) or in a folder named relative to it (the installed layout). Never
// through the loader's search path or the working folder, which others control.
#pragma once

#include <string>

namespace kit {

/// The running program's file, as the kernel names it; "" when it cannot tell.
std::string ProgramFile();

/// Loads the module file name from the running program's folder, else from
/// installedFolder taken relative to that folder. The module stays loaded until the
/// process ends: a later call gives the same handle. Null with error saying why: the
/// loader's reasons for the files found, or where it looked when none was there.
void* LoadProgramModule(const char* name, const char* installedFolder, std::string& error);

}  // namespace kit
