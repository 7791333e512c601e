/*
 * Takes locks on files that can be unlinked while a caller waits, by opening, locking and then
 * comparing the locked file with the path, and starting over when they differ.
 */
#include "kit/app/LaunchLock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>

#include "kit/support/FdIO.h"

namespace kit {

Fd OpenLockFile(const std::string& path)
{
	return Fd(::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600));
}

bool LockFile(int fd, int operation)
{
	return RetryInterrupted([&] { return ::flock(fd, operation); }) == 0;
}

bool IsAtPath(int fd, const std::string& path)
{
	// Device and inode together identify a file; lstat keeps a link at the path from passing as
	// its target.
	struct stat held, named;
	return ::fstat(fd, &held) == 0 && ::lstat(path.c_str(), &named) == 0
		&& held.st_dev == named.st_dev && held.st_ino == named.st_ino;
}

Fd TakeLock(const std::string& path, int operation)
{
	for (;;) {
		Fd lock = OpenLockFile(path);
		if (!lock.IsValid() || !LockFile(lock.Get(), operation))
			return Fd();
		if (IsAtPath(lock.Get(), path))
			return lock;
		// Removed by an instance that ended while we waited: that lock guards nothing.
	}
}

void ReleaseLock(Fd& lock)
{
	if (lock.IsValid())
		::flock(lock.Get(), LOCK_UN);
	lock.Reset();
}

}  // namespace kit
