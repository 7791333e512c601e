// Where single launch keeps its files: a folder private to the user, and in it the
// socket, the lock and the registry entry of each signature.
#pragma once

#include <string>

#include "kit/support/SupportDefs.h"

namespace kit {

/// Whether signature is a MIME type "application/<subtype>" (subtype a MIME token).
bool IsValidAppSignature(const char* signature);

/// $XDG_RUNTIME_DIR when it is set, absolute, a folder (not a link) owned by the user with
/// no access for others; else <tmp>/kit-launch-<uid>, made 0700 if missing and checked
/// the same way. B_PERMISSION_DENIED when the folder fails the check.
status_t LaunchFolder(std::string* folder);

/// Paths for a signature in the launch folder; B_NAME_TOO_LONG when the socket path
/// does not fit a Unix socket address.
struct LaunchPaths {
	std::string socket;
	std::string lock;  ///< the launch lock (LaunchClaim.h)
	std::string instance;  ///< the instance lock, held while an instance listens
	std::string registry;
};
status_t GetLaunchPaths(const char* signature, LaunchPaths* paths);

/// The signature with every byte outside [A-Za-z0-9._-] replaced by '_'.
std::string SanitizedSignature(const char* signature);

}  // namespace kit
