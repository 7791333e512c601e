/*
 * Maps an application signature to the executable to launch, using a map held in this process and
 * a one-line file. Register changes the map and RecordSelf writes the file; Find consults the map
 * under sLock and then, with the lock released, the file. A path from either source counts only if
 * it names an executable regular file at the moment of the lookup.
 */
#include "kit/app/AppRegistry.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <map>
#include <mutex>

#include "kit/storage/FileReplacement.h"
#include "kit/support/ProgramModule.h"

namespace kit {

namespace {

std::mutex sLock;
std::map<std::string, std::string>& Registered()
{
	static std::map<std::string, std::string> registered;
	return registered;
}

bool IsExecutableFile(const std::string& path)
{
	struct stat st;
	return !path.empty() && path[0] == '/' && ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode)
		&& ::access(path.c_str(), X_OK) == 0;
}

}  // namespace

void AppRegistry::Register(const char* signature, const char* path)
{
	if (!signature)
		return;
	std::lock_guard<std::mutex> guard(sLock);
	if (path)
		Registered()[signature] = path;
	else
		Registered().erase(signature);
}

status_t AppRegistry::RecordSelf(const std::string& registryPath)
{
	const std::string self = kit::ProgramFile();
	if (self.empty())
		return B_ERROR;
	// Replaced whole, so a reader never sees half a path.
	return WriteFileAtomically(registryPath.c_str(), self.data(), self.size(), 0600);
}

status_t AppRegistry::Find(const char* signature, const std::string& registryPath,
	std::string* path)
{
	{
		std::lock_guard<std::mutex> guard(sLock);
		auto it = Registered().find(signature ? signature : "");
		// A path that has gone stale does not end the search; the file is still tried.
		if (it != Registered().end() && IsExecutableFile(it->second)) {
			*path = it->second;
			return B_OK;
		}
	}
	std::ifstream file(registryPath);
	std::string recorded;
	if (file && std::getline(file, recorded) && IsExecutableFile(recorded)) {
		*path = recorded;
		return B_OK;
	}
	return B_LAUNCH_FAILED_APP_NOT_FOUND;
}

}  // namespace kit
