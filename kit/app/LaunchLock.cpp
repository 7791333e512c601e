#include "kit/app/LaunchLock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace kit {

namespace {

// Whether fd is the file that is at path now.
bool IsAtPath(int fd, const std::string& path)
{
	struct stat held, named;
	return ::fstat(fd, &held) == 0 && ::lstat(path.c_str(), &named) == 0
		&& held.st_dev == named.st_dev && held.st_ino == named.st_ino;
}

bool Lock(int fd, int operation)
{
	while (::flock(fd, operation) != 0) {
		if (errno != EINTR)
			return false;
	}
	return true;
}

}  // namespace

Fd TakeLaunchLock(const std::string& path)
{
	for (;;) {
		Fd lock(::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600));
		if (!lock.IsValid() || !Lock(lock.Get(), LOCK_EX))
			return Fd();
		if (IsAtPath(lock.Get(), path))
			return lock;
		// Removed by an instance that ended while we waited: that lock guards nothing.
	}
}

}  // namespace kit
