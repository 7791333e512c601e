#include "kit/storage/MimeUpdateQueue.h"

#include <atomic>

#include "kit/storage/Mime.h"

namespace kit {

namespace {

// Set when the shared queue is gone, so late callers at exit work inline.
std::atomic<bool> sSharedGone{false};
std::atomic<MimeUpdateQueue*> sShared{nullptr};

}  // namespace

MimeUpdateQueue::MimeUpdateQueue(Work work)
	: fWork(std::move(work)),
	  fWake(std::make_unique<std::condition_variable>()),
	  fIdle(std::make_unique<std::condition_variable>())
{
}

MimeUpdateQueue::~MimeUpdateQueue()
{
	{
		std::lock_guard<std::mutex> lock(fLock);
		fStopping = true;
	}
	fWake->notify_all();
	if (fHasWorker)
		pthread_join(fWorker, nullptr);
	if (sShared.load() == this) {
		sShared.store(nullptr);
		sSharedGone.store(true);
	}
}

bool MimeUpdateQueue::Add(std::string path)
{
	std::unique_lock<std::mutex> lock(fLock);
	if (fStopping)
		return false;
	if (!fHasWorker) {
		if (pthread_create(&fWorker, nullptr, &MimeUpdateQueue::Run, this) != 0)
			return false;
		fHasWorker = true;
	}
	fPaths.push_back(std::move(path));
	lock.unlock();
	fWake->notify_all();
	return true;
}

void MimeUpdateQueue::Flush()
{
	std::unique_lock<std::mutex> lock(fLock);
	fIdle->wait(lock, [this] { return fPaths.empty() && !fBusy; });
}

void* MimeUpdateQueue::Run(void* self)
{
	static_cast<MimeUpdateQueue*>(self)->Loop();
	return nullptr;
}

void MimeUpdateQueue::Loop()
{
	std::unique_lock<std::mutex> lock(fLock);
	for (;;) {
		fWake->wait(lock, [this] { return !fPaths.empty() || fStopping; });
		if (fPaths.empty())
			return;  // stopping, and nothing is left to do
		std::string path = std::move(fPaths.front());
		fPaths.pop_front();
		fBusy = true;
		lock.unlock();
		fWork(path);
		lock.lock();
		fBusy = false;
		if (fPaths.empty())
			fIdle->notify_all();
	}
}

void MimeUpdateQueue::ForgetAfterFork()
{
	// The parent's worker does not exist here; its queue is the parent's to finish.
	// The forking thread locked fLock in the prepare handler, so it may unlock it here.
	fLock.unlock();
	fDropped[0] = fWake.release();
	fDropped[1] = fIdle.release();
	fWake = std::make_unique<std::condition_variable>();
	fIdle = std::make_unique<std::condition_variable>();
	fPaths.clear();
	fBusy = false;
	fHasWorker = false;
}

MimeUpdateQueue* MimeUpdateQueue::Shared()
{
	if (sSharedGone.load())
		return nullptr;
	static MimeUpdateQueue queue(
		[](const std::string& path) { update_mime_info(path.c_str(), 0, 1, 0); });
	static std::once_flag forkHandlers;
	std::call_once(forkHandlers, [] {
		sShared.store(&queue);
		pthread_atfork([] { queue.fLock.lock(); }, [] { queue.fLock.unlock(); },
			[] { queue.ForgetAfterFork(); });
	});
	return sShared.load();
}

}  // namespace kit
