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

}  // namespace

Fd TakeInstanceLockForClaim(const std::string& path)
{
	return TakeLock(path, LOCK_EX);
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

HandOver HandOverOrClaim(const LaunchPaths& paths, const std::string& flattened, LaunchClaim* claim,
	status_t* status)
{
	return HandOverOrClaim(
		paths, [&]() -> const std::string& { return flattened; }, claim, status);
}

HandOver HandOverOrClaim(const LaunchPaths& paths, const FlattenedLaunch& flattened,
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

		Fd launch = TakeLock(paths.lock, LOCK_EX);
		if (!launch.IsValid()) {
			*status = B_LAUNCH_FAILED;
			return HandOver::kUnavailable;
		}
		Fd instance = TakeLock(paths.instance, LOCK_EX | LOCK_NB);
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
			instance = TakeLock(paths.instance, LOCK_EX);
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
