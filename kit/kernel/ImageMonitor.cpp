#include "kit/kernel/ImageMonitor.h"

#include <cerrno>
#include <csignal>
#include <algorithm>
#include <cstdlib>
#include <thread>

#include <sys/epoll.h>

#include "kit/kernel/ThreadRegistry.h"
#include "kit/support/FdIO.h"

namespace kit {

namespace {

enum { kPidFd = 0, kErrorFd = 1, kExecFd = 2, kOutputFd = 3 };

// A program that reports every file it takes writes a line at a time: its standard output
// is read at most this often, in large blocks, instead of one wake-up per line. Its pipe
// holds far more than a program writes in that time, and the end of the program drains
// it at once.
constexpr auto kOutputPause = std::chrono::milliseconds(10);

uint64_t Key(thread_id id, int kind)
{
	return (uint64_t(uint32_t(id)) << 2) | uint64_t(kind);
}

void KillUnstartedImages()
{
	for (auto& record : ThreadRegistry::Default().Images()) {
		if (!record->image->WasResumed())
			record->image->Signal(SIGKILL);
	}
}

}  // namespace

ImageMonitor& ImageMonitor::Default()
{
	// Immortal like the registry: its thread runs until the process ends.
	static ImageMonitor* monitor = new ImageMonitor;
	return *monitor;
}

ImageMonitor::ImageMonitor() : fEpoll(epoll_create1(EPOLL_CLOEXEC))
{
	std::atexit(KillUnstartedImages);
	std::thread([this] { Run(); }).detach();
}

status_t ImageMonitor::Watch(const std::shared_ptr<Image>& image)
{
	if (!fEpoll.IsValid())
		return B_NO_MORE_FDS;
	{
		std::lock_guard guard(fLock);
		fImages[image->Id()] = image;
	}
	const std::pair<int, int> watched[] = {{image->PidFd(), kPidFd}, {image->ErrorFd(), kErrorFd},
		{image->ExecFd(), kExecFd}, {image->OutputFd(), kOutputFd}};
	for (auto [fd, kind] : watched) {
		if (fd < 0)
			continue;
		struct epoll_event event = {};
		event.events = kind == kOutputFd ? EPOLLIN | EPOLLONESHOT : EPOLLIN;
		event.data.u64 = Key(image->Id(), kind);
		if (epoll_ctl(fEpoll.Get(), EPOLL_CTL_ADD, fd, &event) < 0) {
			status_t error = status_from_errno(errno);
			Forget(*image);
			return error;
		}
	}
	return B_OK;
}

void ImageMonitor::Forget(Image& image)
{
	for (int fd : {image.PidFd(), image.ErrorFd(), image.ExecFd(), image.OutputFd()}) {
		if (fd >= 0)
			epoll_ctl(fEpoll.Get(), EPOLL_CTL_DEL, fd, nullptr);
	}
	std::lock_guard guard(fLock);
	fImages.erase(image.Id());
}

void ImageMonitor::Run()
{
	// Signals meant for the program are not ours to take.
	sigset_t all;
	sigfillset(&all);
	pthread_sigmask(SIG_BLOCK, &all, nullptr);

	struct epoll_event events[16];
	for (;;) {
		// The pauses of standard output end on the way round, an interrupted wait too.
		int count =
			RetryInterrupted([&] { return epoll_wait(fEpoll.Get(), events, 16, RearmOutputs()); });
		if (count < 0)
			return;
		for (int i = 0; i < count; i++)
			Handle(thread_id(events[i].data.u64 >> 2), int(events[i].data.u64 & 3));
	}
}

int ImageMonitor::RearmOutputs()
{
	const auto now = std::chrono::steady_clock::now();
	while (!fPausedOutputs.empty() && fPausedOutputs.front().first <= now) {
		const thread_id id = fPausedOutputs.front().second;
		fPausedOutputs.pop_front();
		// Only an image still watched owns its descriptor: a number freed by one that
		// ended may name another's pipe now.
		std::lock_guard guard(fLock);
		auto found = fImages.find(id);
		if (found == fImages.end())
			continue;
		struct epoll_event event = {};
		event.events = EPOLLIN | EPOLLONESHOT;
		event.data.u64 = Key(id, kOutputFd);
		epoll_ctl(fEpoll.Get(), EPOLL_CTL_MOD, found->second->OutputFd(), &event);
	}
	if (fPausedOutputs.empty())
		return -1;
	const auto wait =
		std::chrono::ceil<std::chrono::milliseconds>(fPausedOutputs.front().first - now);
	return int(std::max<std::chrono::milliseconds::rep>(wait.count(), 1));
}

void ImageMonitor::Handle(thread_id id, int kind)
{
	std::shared_ptr<Image> image;
	{
		std::lock_guard guard(fLock);
		auto found = fImages.find(id);
		if (found == fImages.end())
			return;
		image = found->second;
	}
	switch (kind) {
		case kErrorFd:
			if (!image->DrainError())
				epoll_ctl(fEpoll.Get(), EPOLL_CTL_DEL, image->ErrorFd(), nullptr);
			break;
		case kOutputFd:
			if (!image->DrainOutput())
				epoll_ctl(fEpoll.Get(), EPOLL_CTL_DEL, image->OutputFd(), nullptr);
			else
				fPausedOutputs.emplace_back(std::chrono::steady_clock::now() + kOutputPause, id);
			break;
		case kExecFd:
			if (!image->DrainExec())
				epoll_ctl(fEpoll.Get(), EPOLL_CTL_DEL, image->ExecFd(), nullptr);
			break;
		case kPidFd: {
			ThreadEnding ending;
			image->Reap(&ending);
			Forget(*image);
			// Its output's pause would only wake this thread once more for nothing.
			std::erase_if(fPausedOutputs, [id](const auto& paused) { return paused.second == id; });
			ThreadRegistry::Default().Remove(id, std::move(ending));
			image->Finish();
			break;
		}
	}
}

}  // namespace kit
