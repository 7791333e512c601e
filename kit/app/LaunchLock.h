// The launch lock of a signature: held by a launcher while it decides whether to start an
// instance, and by a new instance until it listens. The file is removed at an instance's
// normal end, so a holder always checks that it holds the file that is at the path.
#pragma once

#include <string>

#include "kit/support/Fd.h"

namespace kit {

/// Takes the lock at path (waiting for it), making the file when missing. When the file
/// was removed or replaced while we waited, the one now at the path is taken instead.
/// Invalid when the file cannot be opened or locked.
Fd TakeLaunchLock(const std::string& path);

}  // namespace kit
