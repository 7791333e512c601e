/*
 * Provides blocking waits that a kill can end by throwing ThreadKilled. A condition wait publishes
 * its condition variable and mutex in the calling thread's record, and a poll adds an eventfd from
 * that record to its set, so a killer has something to wake. Both test the killed flag after
 * publishing, since a kill landing between an earlier test and the publication would go unnoticed.
 * Threads that spawn_thread did not make wait without this support.
 */
#include "kit/kernel/ThreadControl.h"

#include <cerrno>
#include <climits>
#include <vector>

#include <sys/eventfd.h>

#include "kit/kernel/ThreadRegistry.h"

namespace kit {

namespace {

using Clock = std::chrono::steady_clock;

bool IsUnlimited(bigtime_t timeout)
{
	// Beyond a century the deadline would overflow the clock: treat it as no limit.
	return timeout < 0 || timeout >= bigtime_t(3'000'000'000'000'000LL);
}

// Registration of (cond, mutex) in the caller's record for the life of one wait.
class WaitRegistration {
public:
	// The caller already holds its own mutex here, so the lock order is wait mutex first,
	// controlLock second.
	WaitRegistration(ThreadRecord& record, std::condition_variable& cond,
		std::unique_lock<std::mutex>& lock)
		: fRecord(record), fLock(lock)
	{
		std::lock_guard control(fRecord.controlLock);
		fRecord.waitCond = &cond;
		fRecord.waitMutex = lock.mutex();
	}

	~WaitRegistration()
	{
		std::unique_lock control(fRecord.controlLock);
		fRecord.waitCond = nullptr;
		fRecord.waitMutex = nullptr;
		if (fRecord.pins > 0) {
			// A killer is about to lock our mutex: let it, and wait until it is done.
			fLock.unlock();
			fRecord.unpinned.wait(control, [this] { return fRecord.pins == 0; });
			// Released before the mutex is taken again, to keep the lock order. The caller gets
			// its lock back held, as after a plain condition wait.
			control.unlock();
			fLock.lock();
		}
	}

	WaitRegistration(const WaitRegistration&) = delete;
	WaitRegistration& operator=(const WaitRegistration&) = delete;

private:
	ThreadRecord& fRecord;
	std::unique_lock<std::mutex>& fLock;
};

// The calling thread's record when a kill can reach it, else null.
std::shared_ptr<ThreadRecord> KillableSelf()
{
	std::shared_ptr<ThreadRecord> self = CurrentThread(false);
	if (self == nullptr || !self->spawned)
		return nullptr;
	return self;
}

}  // namespace

bool IsInKitWait(thread_id thread)
{
	std::shared_ptr<ThreadRecord> record = ThreadRegistry::Default().Find(thread);
	if (record == nullptr)
		return false;
	std::lock_guard control(record->controlLock);
	return record->waitCond != nullptr || record->polling;
}

void CheckKilled()
{
	std::shared_ptr<ThreadRecord> self = KillableSelf();
	if (self != nullptr && self->killed.load())
		throw ThreadKilled{};
}

bool InterruptibleWait(std::condition_variable& cond, std::unique_lock<std::mutex>& lock,
	bigtime_t timeout, const std::function<bool()>& pred)
{
	const bool unlimited = IsUnlimited(timeout);
	const Clock::time_point deadline =
		unlimited ? Clock::time_point::max() : Clock::now() + std::chrono::microseconds(timeout);

	std::shared_ptr<ThreadRecord> self = KillableSelf();
	if (self == nullptr) {
		if (unlimited) {
			cond.wait(lock, pred);
			return true;
		}
		return cond.wait_until(lock, deadline, pred);
	}

	bool satisfied = false;
	{
		WaitRegistration registration(*self, cond, lock);
		// The mutex stays held from registration until the wait releases it, so a killer's notify
		// cannot fall between this test and the sleep.
		while (!self->killed.load()) {
			if (pred()) {
				satisfied = true;
				break;
			}
			if (unlimited)
				cond.wait(lock);
			else if (cond.wait_until(lock, deadline) == std::cv_status::timeout) {
				// A change that arrived together with the timeout still counts.
				satisfied = pred();
				break;
			}
		}
	}
	// Thrown outside the block, so the registration is gone first. A kill wins over a predicate
	// that came true.
	if (self->killed.load())
		throw ThreadKilled{};
	return satisfied;
}

int InterruptiblePoll(struct pollfd* fds, nfds_t count, bigtime_t timeout)
{
	const bool unlimited = IsUnlimited(timeout);
	const Clock::time_point deadline =
		unlimited ? Clock::time_point::max() : Clock::now() + std::chrono::microseconds(timeout);

	std::shared_ptr<ThreadRecord> self = KillableSelf();
	int wakeFd = -1;
	if (self != nullptr) {
		std::lock_guard control(self->controlLock);
		if (!self->wakeFd.IsValid())
			self->wakeFd.Reset(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
		wakeFd = self->wakeFd.Get();
	}
	// The flag is checked after the descriptor exists: a kill from now on writes it.
	CheckKilled();

	std::vector<struct pollfd> all(fds, fds + count);
	if (wakeFd >= 0)
		all.push_back({wakeFd, POLLIN, 0});
	// Lets IsInKitWait report a poll; the destructor clears the flag on a throw from CheckKilled
	// as well.
	struct Polling {
		ThreadRecord* record;
		explicit Polling(ThreadRecord* record) : record(record) { Set(true); }
		~Polling() { Set(false); }
		void Set(bool on)
		{
			if (record != nullptr) {
				std::lock_guard control(record->controlLock);
				record->polling = on;
			}
		}
	} polling(self.get());

	for (;;) {
		int milliseconds = -1;
		if (!unlimited) {
			// Rounded up, so 300 microseconds left become 1 ms; rounding down would give 0 and end
			// the wait early.
			auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
			milliseconds = int(std::max<int64_t>(0, std::min<int64_t>(left.count(), INT_MAX)));
		}
		int ready = ::poll(all.data(), all.size(), milliseconds);
		if (ready < 0) {
			if (errno == EINTR) {
				CheckKilled();
				continue;
			}
			return status_from_errno(errno);
		}
		CheckKilled();
		for (nfds_t i = 0; i < count; i++)
			fds[i].revents = all[i].revents;
		// The wake descriptor is ours and must not appear in the caller's count.
		if (wakeFd >= 0 && all.back().revents != 0)
			ready--;
		return ready;
	}
}

status_t InterruptibleWaitReadable(int fd, bigtime_t timeout)
{
	struct pollfd entry = {fd, POLLIN, 0};
	int ready = InterruptiblePoll(&entry, 1, timeout);
	if (ready < 0)
		return ready;
	if (ready == 0)
		return B_TIMED_OUT;
	// A hang-up or error also gives B_OK, since the read that follows will report it.
	return (entry.revents & POLLNVAL) != 0 ? B_BAD_VALUE : B_OK;
}

}  // namespace kit
