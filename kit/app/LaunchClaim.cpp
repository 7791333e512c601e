#include "kit/app/LaunchClaim.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "kit/app/LaunchLock.h"
#include "kit/app/LaunchSocket.h"

namespace kit {

namespace {

// Rounds in which an instance held its lock and listened but neither took nor turned away
// the message: a quitting instance answers 'Q' only for the moment before its listener
// closes, so this many means something is wrong with it.
constexpr int kMaxFruitlessRounds = 200;

// Whether fd is the file that is at path now: the files are removed at a normal end, and a
// lock on a removed file guards nothing.
bool IsAtPath(int fd, const std::string& path)
{
	struct stat held, named;
	return ::fstat(fd, &held) == 0 && ::lstat(path.c_str(), &named) == 0
		&& held.st_dev == named.st_dev && held.st_ino == named.st_ino;
}

// The instance lock, taken with operation under the launch lock (so nobody else takes it
// meanwhile): invalid with errno EWOULDBLOCK while an instance holds it.
Fd TakeInstanceLock(const std::string& path, int operation)
{
	for (;;) {
		Fd lock = OpenLockFile(path);
		if (!lock.IsValid() || !LockFile(lock.Get(), operation))
			return Fd();
		if (IsAtPath(lock.Get(), path))
			return lock;
	}
}

}  // namespace

Fd OpenLockFile(const std::string& path)
{
	return Fd(::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600));
}

bool LockFile(int fd, int operation)
{
	while (::flock(fd, operation) != 0) {
		if (errno != EINTR)
			return false;
	}
	return true;
}

void ReleaseLock(Fd& lock)
{
	if (lock.IsValid())
		::flock(lock.Get(), LOCK_UN);
	lock.Reset();
}

Fd TakeInstanceLockForClaim(const std::string& path)
{
	return TakeInstanceLock(path, LOCK_EX);
}

void RemoveLaunchFiles(const LaunchPaths& paths)
{
	Fd launch(::open(paths.lock.c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW));
	if (!launch.IsValid() || !LockFile(launch.Get(), LOCK_EX | LOCK_NB)
		|| !IsAtPath(launch.Get(), paths.lock))
		return;
	// Under the launch lock nobody else takes the instance lock; one that is held is a new
	// instance's.
	Fd instance(::open(paths.instance.c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW));
	if (instance.IsValid() && LockFile(instance.Get(), LOCK_EX | LOCK_NB)
		&& IsAtPath(instance.Get(), paths.instance))
		::unlink(paths.instance.c_str());
	// Whoever waits for the launch lock meanwhile opens the path anew.
	::unlink(paths.lock.c_str());
}

HandOver HandOverOrClaim(const LaunchPaths& paths, const std::string& flattened,
	LaunchClaim* claim, status_t* status)
{
	*status = B_OK;
	for (int round = 0;; round++) {
		const status_t delivered = DeliverLaunch(paths.socket, flattened);
		if (delivered == B_OK)
			return HandOver::kDelivered;
		if (delivered == B_BAD_VALUE) {
			*status = delivered;
			return HandOver::kRefused;
		}
		if (delivered != B_SHUTTING_DOWN && delivered != B_BAD_PORT_ID) {
			*status = delivered;
			return HandOver::kFailed;
		}

		Fd launch = TakeLaunchLock(paths.lock);
		if (!launch.IsValid()) {
			*status = B_LAUNCH_FAILED;
			return HandOver::kUnavailable;
		}
		Fd instance = TakeInstanceLock(paths.instance, LOCK_EX | LOCK_NB);
		if (!instance.IsValid()) {
			if (errno != EWOULDBLOCK) {
				*status = B_LAUNCH_FAILED;
				return HandOver::kUnavailable;
			}
			if (IsListening(paths.socket)) {
				// An instance listens: one that came up meanwhile, or a quitting one about to
				// close. Ask again, without the launch lock.
				if (round >= kMaxFruitlessRounds) {
					*status = B_TIMED_OUT;
					return HandOver::kFailed;
				}
				ReleaseLock(launch);
				continue;
			}
			// Its listener is closed: the instance is letting its lock go, which needs
			// nothing of ours, and no other can take it while we hold the launch lock.
			instance = TakeInstanceLock(paths.instance, LOCK_EX);
			if (!instance.IsValid()) {
				*status = B_LAUNCH_FAILED;
				return HandOver::kUnavailable;
			}
		}
		claim->launchLock = std::move(launch);
		claim->instanceLock = std::move(instance);
		return HandOver::kClaimed;
	}
}

}  // namespace kit
