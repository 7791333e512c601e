// What of a looper other threads may touch: its lock, its queue and the end of its loop.
// Shared so that it outlives the looper while a messenger or a locker still uses it.
#pragma once

#include <atomic>
#include <condition_variable>
#include <mutex>

#include "kit/app/LooperLock.h"
#include "kit/app/MessageQueue.h"

namespace kit {

struct LooperPort {
	LooperLock lock;
	BMessageQueue queue;
	/// Set when the loop is asked to end; the loop checks it before each message.
	std::atomic<bool> ending{false};
	/// The thread that dispatches, once the loop runs.
	std::atomic<thread_id> loopThread{-1};

	// The loop's thread reports here that it is done with the looper.
	std::mutex endMutex;
	std::condition_variable endCond;
	bool loopEnded = false;

	void MarkLoopEnded()
	{
		std::lock_guard<std::mutex> guard(endMutex);
		loopEnded = true;
		endCond.notify_all();
	}
};

}  // namespace kit
