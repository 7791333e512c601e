// The program's interface library, found from the program's own file: beside it (the
// build tree) or in its private folder of the installed layout. Never through the
// loader's search path or the working folder.
#pragma once

#include <string>

/// Loads the library (once; it stays loaded) and gives the address of its entry point
/// symbol, or null with *error saying why.
void* InterfaceEntryPoint(const char* symbol, std::string* error);
