// The lock files of a signature's launch folder (LaunchClaim.h tells what each guards).
// Both are removed at an instance's normal end, so a holder always checks that it holds
// the file that is at the path.
#pragma once

#include <string>

#include "kit/support/Fd.h"

namespace kit {

/// Opens (creating it 0600, never through a link) a lock file of the launch folder.
Fd OpenLockFile(const std::string& path);
/// flock(2) with operation, retried when interrupted.
bool LockFile(int fd, int operation);
/// Whether fd is the file that is at path now.
bool IsAtPath(int fd, const std::string& path);
/// Takes the lock at path with operation, making the file when missing. When the file was
/// removed or replaced while we waited, the one now at the path is taken instead. Invalid
/// when the file cannot be opened or locked (errno EWOULDBLOCK for LOCK_NB while another
/// holds it).
Fd TakeLock(const std::string& path, int operation);
/// Lets a held lock go for every holder of its open file (children that inherited it
/// too), then closes it.
void ReleaseLock(Fd& lock);

}  // namespace kit
