// Watches the running images: drains their pipes and reaps them as they end.
#pragma once

#include <chrono>
#include <deque>
#include <memory>
#include <mutex>
#include <unordered_map>

#include "kit/kernel/Image.h"
#include "kit/support/Fd.h"

namespace kit {

/// One thread sleeping in epoll over every image's pidfd and pipes, so that an image
/// nobody waits for is still reaped (no zombie), its id freed, and its standard error
/// never fills up. Never destroyed. At exit, images that were never resumed are killed:
/// they have not started, and nobody is left to start them.
class ImageMonitor {
public:
	static ImageMonitor& Default();

	/// Watches image until it ends; then reaps it, removes its id from the registry and
	/// wakes its waiters.
	status_t Watch(const std::shared_ptr<Image>& image);

private:
	ImageMonitor();
	void Run();
	void Handle(thread_id id, int kind);
	void Forget(Image& image);
	/// Watches again the standard output of the images whose pause is over; the time in
	/// milliseconds until the next pause ends, or -1 when none is pending.
	int RearmOutputs();

	Fd fEpoll;
	std::mutex fLock;
	std::unordered_map<thread_id, std::shared_ptr<Image>> fImages;
	// Images whose standard output is left alone until then (monitor thread only).
	std::deque<std::pair<std::chrono::steady_clock::time_point, thread_id>> fPausedOutputs;
};

}  // namespace kit
