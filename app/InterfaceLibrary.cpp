#include "app/InterfaceLibrary.h"

#include <dlfcn.h>
#include <unistd.h>

#include "app/InterfaceEntry.h"

// Where the installed library lies relative to the installed program's folder.
#ifndef QUINDRAL_INTERFACE_LIBRARY_DIR
#define QUINDRAL_INTERFACE_LIBRARY_DIR "."
#endif

namespace {

std::string ProgramFolder()
{
	std::string path(4096, '\0');
	const ssize_t length = ::readlink("/proc/self/exe", path.data(), path.size() - 1);
	if (length <= 0)
		return std::string();
	path.resize(size_t(length));
	return path.substr(0, path.rfind('/'));
}

void* Load(std::string* error)
{
	const std::string folder = ProgramFolder();
	if (folder.empty()) {
		*error = "cannot tell the program's own folder";
		return nullptr;
	}
	std::string reasons;
	for (const std::string& candidate : {folder + "/" + kInterfaceLibraryName,
			 folder + "/" + QUINDRAL_INTERFACE_LIBRARY_DIR + "/" + kInterfaceLibraryName}) {
		if (::access(candidate.c_str(), F_OK) != 0)
			continue;
		if (void* library = ::dlopen(candidate.c_str(), RTLD_NOW | RTLD_LOCAL))
			return library;
		reasons += std::string(reasons.empty() ? "" : "; ") + ::dlerror();
	}
	*error = reasons.empty() ? "cannot find " + std::string(kInterfaceLibraryName) + " in " + folder
			+ " or in " + folder + "/" + QUINDRAL_INTERFACE_LIBRARY_DIR
							 : reasons;
	return nullptr;
}

}  // namespace

void* InterfaceEntryPoint(const char* symbol, std::string* error)
{
	static std::string sError;
	static void* const sLibrary = Load(&sError);
	if (sLibrary == nullptr) {
		*error = sError;
		return nullptr;
	}
	void* entry = ::dlsym(sLibrary, symbol);
	if (entry == nullptr)
		*error = std::string(kInterfaceLibraryName) + " has no entry point " + symbol;
	return entry;
}
