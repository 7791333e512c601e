/*
 * A briefly held mutex guards the owner, the nesting count and the closed flag; it is not kept
 * while a caller owns the looper. Acquire and Reacquire sleep on one condition variable until the
 * count is zero, and Release, ReleaseAll and Close wake them. The count from ReleaseAll must go
 * back to Reacquire to restore the same depth.
 */
#include "kit/app/LooperLock.h"

#include "kit/kernel/ThreadControl.h"

namespace kit {

status_t LooperLock::Acquire(bigtime_t timeout)
{
	const std::thread::id self = std::this_thread::get_id();
	std::unique_lock<std::mutex> lock(fMutex);
	// Comes before the closed test, because the owner may still nest after Close.
	if (fCount > 0 && fOwner == self) {
		fCount++;
		return B_OK;
	}
	if (fClosed)
		return B_BAD_VALUE;
	const bool free = InterruptibleWait(fCond, lock, timeout < 0 ? B_INFINITE_TIMEOUT : timeout,
		[this] { return fCount == 0 || fClosed; });
	// Close ends the wait too, so a true result need not mean the lock is free.
	if (fClosed)
		return B_BAD_VALUE;
	if (!free)
		return B_TIMED_OUT;
	fOwner = self;
	fOwnerId = find_thread(nullptr);
	fCount = 1;
	return B_OK;
}

void LooperLock::Release()
{
	std::lock_guard<std::mutex> lock(fMutex);
	if (fCount == 0 || fOwner != std::this_thread::get_id())
		return;
	if (--fCount == 0) {
		fOwner = {};
		fOwnerId = -1;
		fCond.notify_all();
	}
}

bool LooperLock::HeldByCaller() const
{
	std::lock_guard<std::mutex> lock(fMutex);
	return fCount > 0 && fOwner == std::this_thread::get_id();
}

thread_id LooperLock::Owner() const
{
	std::lock_guard<std::mutex> lock(fMutex);
	return fCount > 0 ? fOwnerId : -1;
}

int32 LooperLock::Count() const
{
	std::lock_guard<std::mutex> lock(fMutex);
	return fCount;
}

int32 LooperLock::ReleaseAll()
{
	std::lock_guard<std::mutex> lock(fMutex);
	if (fCount == 0 || fOwner != std::this_thread::get_id())
		return 0;
	const int32 count = fCount;
	fCount = 0;
	fOwner = {};
	fOwnerId = -1;
	fCond.notify_all();
	return count;
}

void LooperLock::Reacquire(int32 count)
{
	if (count <= 0)
		return;
	std::unique_lock<std::mutex> lock(fMutex);
	InterruptibleWait(fCond, lock, B_INFINITE_TIMEOUT, [this] { return fCount == 0; });
	fOwner = std::this_thread::get_id();
	fOwnerId = find_thread(nullptr);
	fCount = count;
}

void LooperLock::Close()
{
	std::lock_guard<std::mutex> lock(fMutex);
	fClosed = true;
	fCond.notify_all();
}

}  // namespace kit
