#include "app/ProgramEnd.h"

#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <thread>

#include "core/CompressJob.h"
#include "kit/app/Messenger.h"
#include "kit/app/WindowRegistry.h"
#include "kit/display/Display.h"
#include "kit/interface/Alert.h"
#include "kit/kernel/SignalWatcher.h"

namespace {

// How long the windows get to close and the compressors to end before the process ends
// regardless: a window thread stuck on a display that has gone must not hold it.
constexpr auto kGrace = std::chrono::seconds(5);
// Within the grace: what the last compressors get after the windows could not close.
constexpr bigtime_t kLastJobsTimeout = 1000000;

std::atomic<int> sStatus{0};

void End(int status)
{
	int expected = 0;
	if (!sStatus.compare_exchange_strong(expected, status)) {
		// Asked again while ending: the user means now.
		core::CompressJob::EndAll();
		_exit(expected);
	}
	core::CompressJob::EndAll();
	// Open questions give way ("Keep going" for a stop question), so that the main
	// window's thread comes back to its loop and closes it, saving the settings.
	for (const kit::WindowRegistry::Entry& entry : kit::WindowRegistry::Default().Snapshot()) {
		if (dynamic_cast<BAlert*>(entry.window) != nullptr)
			entry.messenger.SendMessage(B_QUIT_REQUESTED);
		else
			entry.messenger.SendMessage(kMsgEndProgram);
	}
	std::thread([status] {
		std::this_thread::sleep_for(kGrace);
		core::CompressJob::WaitForJobs(kLastJobsTimeout);
		std::fflush(nullptr);
		_exit(status);
	}).detach();
}

}  // namespace

void ProgramEnd::Watch()
{
	kit::SignalWatcher::Start({SIGTERM, SIGHUP, SIGINT}, [](int signal) { End(128 + signal); });
	kit::Display::SetEndedHandler([](const std::string& why) {
		std::fprintf(stderr, "quindral: %s\n", why.c_str());
		std::fflush(stderr);
		End(1);
	});
}

int ProgramEnd::Status()
{
	return sStatus.load();
}
