// Which executable to start for a signature: one named in this process first, then the
// one the last instance recorded in the launch folder (docs/roster.md).
#pragma once

#include <string>

#include "kit/support/SupportDefs.h"

namespace kit {

class AppRegistry {
public:
	/// Names the executable for a signature in this process.
	static void Register(const char* signature, const char* path);
	/// Records the running executable (/proc/self/exe) in the registry file.
	static status_t RecordSelf(const std::string& registryPath);
	/// The executable for a signature: B_LAUNCH_FAILED_APP_NOT_FOUND when none is known or
	/// the one known is not an executable file.
	static status_t Find(const char* signature, const std::string& registryPath, std::string* path);
};

}  // namespace kit
