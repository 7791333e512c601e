/*
 * Blocks the given signals in the calling thread, then collects them with sigwaitinfo on a
 * detached thread that runs the handler for one signal at a time.
 */
#include "kit/kernel/SignalWatcher.h"

#include <pthread.h>
#include <signal.h>

#include <atomic>
#include <cerrno>
#include <thread>

#include "kit/support/FdIO.h"

namespace kit {

status_t SignalWatcher::Start(std::initializer_list<int> signals, Handler handler)
{
	static std::atomic<bool> sStarted{false};
	if (sStarted.exchange(true))
		return B_NOT_ALLOWED;
	sigset_t set;
	sigemptyset(&set);
	for (int signal : signals)
		sigaddset(&set, signal);
	// Set before the thread is created, so that the watcher inherits the mask; sigwaitinfo needs
	// its signals blocked.
	if (int error = pthread_sigmask(SIG_BLOCK, &set, nullptr); error != 0)
		return status_from_errno(error);
	// Detached and never joined: it waits for signals until the process ends.
	std::thread([set, handler = std::move(handler)] {
		for (;;) {
			siginfo_t info;
			const int signal = kit::RetryInterrupted([&] { return sigwaitinfo(&set, &info); });
			if (signal < 0)
				return;
			handler(signal);
		}
	}).detach();
	return B_OK;
}

}  // namespace kit
