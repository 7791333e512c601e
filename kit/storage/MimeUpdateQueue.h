// The one background worker that sets file types for update_mime_info.
#pragma once

#include <pthread.h>

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <memory>
#include <string>

namespace kit {

/// A queue of paths worked off in order by one thread, started on the first Add. The
/// worker finishes the queue before the process exits (the shared queue's destructor
/// runs at exit and joins it). A forked child starts with an empty queue of its own.
class MimeUpdateQueue {
public:
	using Work = std::function<void(const std::string& path)>;

	explicit MimeUpdateQueue(Work work);
	~MimeUpdateQueue();
	MimeUpdateQueue(const MimeUpdateQueue&) = delete;
	MimeUpdateQueue& operator=(const MimeUpdateQueue&) = delete;

	/// Queues path; false when the worker cannot be started (the caller works inline).
	bool Add(std::string path);
	/// Returns when everything queued before the call is done.
	void Flush();

	/// The queue update_mime_info uses, or null once it has been torn down at exit.
	static MimeUpdateQueue* Shared();

private:
	static void* Run(void* self);
	void Loop();
	void ForgetAfterFork();

	Work fWork;
	std::mutex fLock;
	// Held by pointer: a forked child must drop them without destroying them, since the
	// parent's worker may have been waiting on them.
	std::unique_ptr<std::condition_variable> fWake;
	std::unique_ptr<std::condition_variable> fIdle;
	// What a forked child dropped: kept reachable, never destroyed.
	std::condition_variable* fDropped[2] = {};
	std::deque<std::string> fPaths;
	bool fBusy = false;
	bool fStopping = false;
	bool fHasWorker = false;
	pthread_t fWorker{};
};

}  // namespace kit
