/*
 * Locates a module file from the running program's own path and loads it with dlopen.
 * LoadProgramModule derives the folder from ProgramFile, tries its two candidate paths in order
 * and returns the first that loads, collecting the loader's reason for each file that exists but
 * fails.
 */
#include "kit/support/ProgramModule.h"

#include <dlfcn.h>
#include <unistd.h>

namespace kit {

std::string ProgramFile()
{
	std::string path(4096, '\0');
	const ssize_t length = ::readlink("/proc/self/exe", path.data(), path.size() - 1);
	if (length <= 0)
		return std::string();
	path.resize(size_t(length));
	return path;
}

void* LoadProgramModule(const char* name, const char* installedFolder, std::string& error)
{
	const std::string program = ProgramFile();
	// "/opt/app/bin/tool" gives "/opt/app/bin". An empty program has no slash, so substr yields an
	// empty folder and the check below catches it.
	const std::string folder = program.substr(0, program.rfind('/'));
	if (folder.empty()) {
		error = "cannot tell the program's own folder";
		return nullptr;
	}
	const std::string installed = folder + "/" + installedFolder;
	std::string reasons;
	for (const std::string& candidate : {folder + "/" + name, installed + "/" + name}) {
		if (::access(candidate.c_str(), F_OK) != 0)
			continue;
		// RTLD_NODELETE: the module's code (and what it registered elsewhere, such as
		// object types) lives until the process ends.
		if (void* module = ::dlopen(candidate.c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE))
			return module;
		reasons += std::string(reasons.empty() ? "" : "; ") + ::dlerror();
	}
	error = reasons.empty()
		? std::string("cannot find ") + name + " in " + folder + " or in " + installed
		: reasons;
	return nullptr;
}

}  // namespace kit
