// What the kit knows about one thread id: a thread of this program or an image.
#pragma once

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>

#include <pthread.h>

#include "kit/kernel/OS.h"
#include "kit/support/Fd.h"

namespace kit {

class Image;

/// Shared by the registry and every call that looked the id up, so that it outlives the
/// lookups made by other threads. See ThreadControl.h for the kill protocol.
struct ThreadRecord {
	thread_id id = 0;
	/// Made by spawn_thread: the only kind that kill_thread may unwind.
	bool spawned = false;
	/// Set for an image; then nothing below but the name and priority is used.
	std::shared_ptr<Image> image;

	// Guarded by stateLock; stateChanged announces a start or the end.
	std::mutex stateLock;
	std::condition_variable stateChanged;
	bool started = false;
	bool ended = false;
	status_t exitValue = 0;
	std::string name;
	int32 priority = B_NORMAL_PRIORITY;
	pthread_t pthread{};

	std::atomic<bool> killed{false};

	// Guarded by controlLock, a leaf lock: what the thread waits on now.
	std::mutex controlLock;
	std::condition_variable unpinned;
	std::condition_variable* waitCond = nullptr;
	std::mutex* waitMutex = nullptr;
	/// In a descriptor wait (InterruptiblePoll).
	bool polling = false;
	int pins = 0;
	/// Written by a kill; created by the thread itself on its first descriptor wait.
	Fd wakeFd;
};

}  // namespace kit
