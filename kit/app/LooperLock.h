// A looper's lock: recursive, with a timeout, from any thread, and closable so that
// threads waiting on a looper being deleted fail instead of waiting on freed memory.
#pragma once

#include <condition_variable>
#include <mutex>
#include <thread>

#include "kit/kernel/OS.h"

namespace kit {

class LooperLock {
public:
	/// B_OK; B_TIMED_OUT; B_BAD_VALUE once closed (the owner may still nest). A killed
	/// thread unwinds from the wait.
	status_t Acquire(bigtime_t timeout);
	/// Releases one level; no effect when the caller does not hold it.
	void Release();
	bool HeldByCaller() const;
	thread_id Owner() const;
	int32 Count() const;
	/// Releases every level the caller holds and returns how many there were.
	int32 ReleaseAll();
	/// Takes the lock back with that many levels (after ReleaseAll), ignoring Close.
	void Reacquire(int32 count);
	/// No thread but the current owner may take it any more; waiters fail.
	void Close();

private:
	mutable std::mutex fMutex;
	std::condition_variable fCond;
	std::thread::id fOwner;
	thread_id fOwnerId = -1;
	int32 fCount = 0;
	bool fClosed = false;
};

}  // namespace kit
