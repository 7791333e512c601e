/*
 * Waits either by polling with growing pauses or by sleeping on an inotify watch of one folder and
 * checking again after each wake. The entry waits use the second way, which falls back to the
 * first when the watch cannot be set. Both check once more at the deadline before giving up.
 */
#include "kit/support/testing/WaitUntil.h"

#include <poll.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <thread>

#include "kit/support/Fd.h"

namespace kit::testing {

namespace {

using Clock = std::chrono::steady_clock;

int MillisecondsLeft(Clock::time_point end)
{
	// Rounded up: 0.3 ms left gives 1, where rounding down would give 0 and end the wait early.
	const auto left = std::chrono::ceil<std::chrono::milliseconds>(end - Clock::now()).count();
	return int(std::max<decltype(left)>(left, 0));
}

bool Exists(const std::string& path)
{
	// lstat, so that a link whose target is gone still counts as an entry.
	struct stat st;
	return ::lstat(path.c_str(), &st) == 0;
}

}  // namespace

bool WaitUntil(const std::function<bool()>& done, std::chrono::milliseconds deadline)
{
	const Clock::time_point end = Clock::now() + deadline;
	std::chrono::microseconds pause{100};
	while (!done()) {
		if (Clock::now() >= end)
			return done();
		std::this_thread::sleep_for(pause);
		// 100, 200, 400 and so on to 12800 microseconds, then 20 ms each time.
		pause = std::min<std::chrono::microseconds>(pause * 2, std::chrono::milliseconds(20));
	}
	return true;
}

bool WaitUntilChangedIn(const std::string& folder, const std::function<bool()>& done,
	std::chrono::milliseconds deadline)
{
	const Clock::time_point end = Clock::now() + deadline;
	kit::Fd watch(::inotify_init1(IN_CLOEXEC | IN_NONBLOCK));
	if (!watch.IsValid()
		|| ::inotify_add_watch(watch.Get(), folder.c_str(),
			   IN_CREATE | IN_MODIFY | IN_CLOSE_WRITE | IN_MOVED_TO | IN_MOVED_FROM | IN_DELETE)
			< 0)
		return WaitUntil(done, deadline);
	// Watching first, then looking: a change made between the two still wakes the wait.
	while (!done()) {
		const int left = MillisecondsLeft(end);
		if (left == 0)
			return done();
		pollfd ready{watch.Get(), POLLIN, 0};
		if (::poll(&ready, 1, left) > 0) {
			char events[4096];
			// Empties the queue, or poll would return at once for old events; the descriptor does
			// not block, so read fails when nothing is left.
			while (::read(watch.Get(), events, sizeof events) > 0) {
			}
		}
	}
	return true;
}

bool WaitForEntry(const std::string& folder, const std::string& name, int timeoutMs)
{
	return WaitUntilChangedIn(
		folder, [&] { return Exists(folder + "/" + name); }, std::chrono::milliseconds(timeoutMs));
}

bool WaitForRemoval(const std::string& folder, const std::string& name, int timeoutMs)
{
	return WaitUntilChangedIn(
		folder, [&] { return !Exists(folder + "/" + name); }, std::chrono::milliseconds(timeoutMs));
}

}  // namespace kit::testing
