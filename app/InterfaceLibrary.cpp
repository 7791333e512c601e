/*
 * Looks up a named entry point in the interface library, which the first call loads and later
 * calls reuse.
 */
#include "app/InterfaceLibrary.h"

#include <dlfcn.h>

#include "app/InterfaceEntry.h"
#include "kit/support/ProgramModule.h"

// Where the installed library lies relative to the installed program's folder.
#ifndef QUINDRAL_INTERFACE_LIBRARY_DIR
#define QUINDRAL_INTERFACE_LIBRARY_DIR "."
#endif

void* InterfaceEntryPoint(const char* symbol, std::string* error)
{
	static std::string sError;
	// Declared after sError, which its initialiser uses; a failed load is not tried again, and
	// later calls report the same text.
	static void* const sLibrary =
		kit::LoadProgramModule(kInterfaceLibraryName, QUINDRAL_INTERFACE_LIBRARY_DIR, sError);
	if (sLibrary == nullptr) {
		*error = sError;
		return nullptr;
	}
	void* entry = ::dlsym(sLibrary, symbol);
	if (entry == nullptr)
		*error = std::string(kInterfaceLibraryName) + " has no entry point " + symbol;
	return entry;
}
