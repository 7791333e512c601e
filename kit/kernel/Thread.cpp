// Threads of this program: spawn, start, wait, kill, names and sleeping.
#include <csignal>
#include <cstring>
#include <ctime>
#include <memory>

#include <pthread.h>
#include <unistd.h>

#include "kit/kernel/Image.h"
#include "kit/kernel/OS.h"
#include "kit/kernel/ThreadControl.h"
#include "kit/kernel/ThreadRegistry.h"

using kit::ThreadRecord;
using kit::ThreadRegistry;

namespace {

// Packed into one heap object because pthread_create passes a single pointer. Trampoline takes it
// over once the thread exists.
struct StartInfo {
	std::shared_ptr<ThreadRecord> record;
	thread_func func;
	void* data;
};

// pthread names are limited to 15 characters and a terminator.
void ApplyName(pthread_t thread, const std::string& name)
{
	pthread_setname_np(thread, name.substr(0, 15).c_str());
}

// The id leaves the registry before the waiters wake, so that to them it has gone.
void Finish(ThreadRecord& record, status_t exitValue)
{
	// The ending kept by the registry serves waits that begin after this point; ended and
	// exitValue in the record serve waiters that already hold it.
	kit::ThreadEnding ending;
	ending.exitValue = exitValue;
	ThreadRegistry::Default().Remove(record.id, std::move(ending));
	std::lock_guard state(record.stateLock);
	record.ended = true;
	record.exitValue = exitValue;
	record.stateChanged.notify_all();
}

// Runs on the new thread: publishes its handle, sleeps until started is set, then calls the
// function. A kill before the start is thrown out of that wait, so the function never runs and the
// exit value stays B_INTERRUPTED, as it does for a kill inside the function.
void* Trampoline(void* argument)
{
	std::unique_ptr<StartInfo> start(static_cast<StartInfo*>(argument));
	std::shared_ptr<ThreadRecord> record = start->record;
	kit::SetCurrentThread(record);
	status_t exitValue = B_INTERRUPTED;
	try {
		std::unique_lock state(record->stateLock);
		record->pthread = pthread_self();
		ApplyName(record->pthread, record->name);
		kit::InterruptibleWait(record->stateChanged, state, B_INFINITE_TIMEOUT,
			[&] { return record->started; });
		// The function may rename or query its own thread, and both take stateLock; holding it
		// across the call would deadlock.
		state.unlock();
		exitValue = start->func(start->data);
	} catch (const kit::ThreadKilled&) {
		// Unwound by kill_thread: the destructors have run, the rest of func has not.
	}
	start.reset();
	Finish(*record, exitValue);
	kit::SetCurrentThread(nullptr);
	return nullptr;
}

// Wakes whatever kit wait the target is in, following the protocol of ThreadControl.h.
void WakeKilled(ThreadRecord& record)
{
	// Set before controlLock is taken: a target that registers its wait after we looked then finds
	// the flag itself, so the kill is not lost.
	record.killed.store(true);
	std::condition_variable* cond = nullptr;
	std::mutex* mutex = nullptr;
	{
		std::lock_guard control(record.controlLock);
		cond = record.waitCond;
		mutex = record.waitMutex;
		// The pin keeps the target from leaving its wait, and so from destroying the condition
		// variable and mutex, until the notify below is done.
		if (cond != nullptr)
			record.pins++;
		if (record.wakeFd.IsValid()) {
			// An eventfd takes an eight-byte integer; adding 1 makes it readable, which ends the
			// target's poll.
			uint64_t one = 1;
			[[maybe_unused]] ssize_t written = write(record.wakeFd.Get(), &one, sizeof(one));
		}
	}
	if (cond == nullptr)
		return;
	{
		// controlLock has been released by now, because waiters take it while holding this mutex,
		// and the opposite order could deadlock. Once we own the mutex, the target cannot be
		// between its test of the flag and its sleep, so the notify reaches it.
		std::lock_guard guard(*mutex);
		cond->notify_all();
	}
	std::lock_guard control(record.controlLock);
	if (--record.pins == 0)
		record.unpinned.notify_all();
}

}  // namespace

thread_id spawn_thread(thread_func func, const char* name, int32 priority, void* data)
{
	if (func == nullptr)
		return B_BAD_VALUE;
	thread_id id = ThreadRegistry::Default().NextId();
	if (id < 0)
		return id;
	auto record = std::make_shared<ThreadRecord>();
	record->id = id;
	record->spawned = true;
	record->name = name != nullptr ? std::string(name).substr(0, B_OS_NAME_LENGTH - 1) : "";
	record->priority = priority;
	// Registered before the thread exists, so the id resolves as soon as the thread runs; a failed
	// creation takes it out again.
	ThreadRegistry::Default().Add(record);

	auto start = std::make_unique<StartInfo>(StartInfo{record, func, data});
	pthread_attr_t attributes;
	pthread_attr_init(&attributes);
	// Nothing joins these threads: waiters use the record's condition variable, and a detached
	// thread frees its own resources at its end.
	pthread_attr_setdetachstate(&attributes, PTHREAD_CREATE_DETACHED);
	pthread_t thread;
	int error = pthread_create(&thread, &attributes, Trampoline, start.get());
	pthread_attr_destroy(&attributes);
	if (error != 0) {
		ThreadRegistry::Default().Forget(id);
		return B_NO_MORE_THREADS;
	}
	start.release();  // the trampoline owns it now
	return id;
}

status_t resume_thread(thread_id thread)
{
	std::shared_ptr<ThreadRecord> record = ThreadRegistry::Default().Find(thread);
	if (record == nullptr)
		return B_BAD_THREAD_ID;
	if (record->image != nullptr)
		return record->image->Resume();
	std::lock_guard state(record->stateLock);
	if (record->started)
		return B_BAD_THREAD_STATE;
	record->started = true;
	record->stateChanged.notify_all();
	return B_OK;
}

status_t suspend_thread(thread_id thread)
{
	std::shared_ptr<ThreadRecord> record = ThreadRegistry::Default().Find(thread);
	if (record == nullptr)
		return B_BAD_THREAD_ID;
	if (record->image != nullptr)
		return record->image->Signal(SIGSTOP);
	return B_NOT_ALLOWED;
}

status_t wait_for_thread_etc(thread_id thread, status_t* exitValue, bigtime_t timeout)
{
	std::shared_ptr<ThreadRecord> record = ThreadRegistry::Default().Find(thread);
	if (record == nullptr) {
		kit::ThreadEnding ending;
		if (!ThreadRegistry::Default().FindEnding(thread, &ending))
			return B_BAD_THREAD_ID;
		if (exitValue != nullptr)
			*exitValue = ending.exitValue;
		return B_OK;
	}
	if (record->image != nullptr)
		return record->image->Wait(timeout, exitValue);
	if (record == kit::CurrentThread(false))
		return B_DONT_DO_THAT;
	// ended is set by Finish, which Trampoline calls; a thread that did not come through there has
	// nothing here to end the wait.
	if (!record->spawned)
		return B_NOT_ALLOWED;

	std::unique_lock state(record->stateLock);
	if (!record->started) {
		record->started = true;
		record->stateChanged.notify_all();
	}
	if (!kit::InterruptibleWait(record->stateChanged, state, timeout,
			[&] { return record->ended; }))
		return B_TIMED_OUT;
	if (exitValue != nullptr)
		*exitValue = record->exitValue;
	return B_OK;
}

status_t wait_for_thread(thread_id thread, status_t* exitValue)
{
	return wait_for_thread_etc(thread, exitValue, B_INFINITE_TIMEOUT);
}

status_t kill_thread(thread_id thread)
{
	std::shared_ptr<ThreadRecord> record = ThreadRegistry::Default().Find(thread);
	if (record == nullptr)
		return B_BAD_THREAD_ID;
	if (record->image != nullptr)
		return record->image->Signal(SIGKILL);
	if (!record->spawned)
		return B_NOT_ALLOWED;
	if (record == kit::CurrentThread(false)) {
		record->killed.store(true);
		throw kit::ThreadKilled{};
	}
	WakeKilled(*record);
	return B_OK;
}

status_t send_signal(thread_id thread, int signal)
{
	std::shared_ptr<ThreadRecord> record = ThreadRegistry::Default().Find(thread);
	if (record == nullptr)
		return B_BAD_THREAD_ID;
	if (record->image != nullptr)
		return record->image->Signal(signal);
	if (signal == 0)
		return B_OK;
	if (signal == SIGKILL)
		return kill_thread(thread);
	return B_NOT_SUPPORTED;
}

status_t get_thread_info(thread_id thread, thread_info* info)
{
	std::shared_ptr<ThreadRecord> record = ThreadRegistry::Default().Find(thread);
	if (record == nullptr)
		return B_BAD_THREAD_ID;
	thread_info result{};
	result.thread = thread;
	if (record->image != nullptr) {
		status_t status = record->image->GetInfo(&result);
		if (status != B_OK)
			return status;
	} else {
		result.team = getpid();
	}
	{
		std::lock_guard state(record->stateLock);
		// Our reference can outlive the registry entry, so a thread that ended after Find is
		// caught here.
		if (record->ended)
			return B_BAD_THREAD_ID;
		strncpy(result.name, record->name.c_str(), sizeof(result.name) - 1);
		result.priority = record->priority;
		if (record->image == nullptr)
			result.state = record->started ? B_THREAD_RUNNING : B_THREAD_SUSPENDED;
	}
	if (info != nullptr)
		*info = result;
	return B_OK;
}

status_t rename_thread(thread_id thread, const char* name)
{
	if (name == nullptr)
		return B_BAD_VALUE;
	std::shared_ptr<ThreadRecord> record = ThreadRegistry::Default().Find(thread);
	if (record == nullptr)
		return B_BAD_THREAD_ID;
	std::lock_guard state(record->stateLock);
	if (record->ended)
		return B_BAD_THREAD_ID;
	record->name = std::string(name).substr(0, B_OS_NAME_LENGTH - 1);
	// Another process's threads cannot be named from here: an image keeps the name only.
	// A thread of ours is alive while its record is not ended (checked under the lock).
	if (record->image == nullptr && record->pthread != pthread_t{})
		ApplyName(record->pthread, record->name);
	return B_OK;
}

status_t set_thread_priority(thread_id thread, int32 priority)
{
	std::shared_ptr<ThreadRecord> record = ThreadRegistry::Default().Find(thread);
	if (record == nullptr)
		return B_BAD_THREAD_ID;
	// The value is recorded only once the image has taken it; for a thread of ours, recording it
	// is all that happens.
	if (record->image != nullptr) {
		status_t status = record->image->SetPriority(priority);
		if (status != B_OK)
			return status;
	}
	std::lock_guard state(record->stateLock);
	record->priority = priority;
	return B_OK;
}

thread_id find_thread(const char* name)
{
	if (name == nullptr) {
		std::shared_ptr<ThreadRecord> self = kit::CurrentThread(true);
		return self != nullptr ? self->id : B_NO_MORE_THREADS;
	}
	std::shared_ptr<ThreadRecord> record = ThreadRegistry::Default().FindByName(name);
	return record != nullptr ? record->id : B_NAME_NOT_FOUND;
}

status_t snooze(bigtime_t microseconds)
{
	kit::CheckKilled();
	// InterruptibleWait takes a negative timeout as no limit, so without this test a negative
	// snooze would never end.
	if (microseconds <= 0)
		return B_OK;
	std::mutex mutex;
	std::condition_variable never;
	std::unique_lock lock(mutex);
	// Nothing but a kill signals this condition variable, and the predicate stays false, so a
	// spurious wakeup goes back to sleep until the deadline.
	kit::InterruptibleWait(never, lock, microseconds, [] { return false; });
	return B_OK;
}

bigtime_t system_time()
{
	struct timespec now;
	clock_gettime(CLOCK_MONOTONIC, &now);
	// Monotonic, so setting the wall clock does not move it. Nanoseconds are cut, not rounded: 2 s
	// and 1,999 ns give 2,000,001.
	return bigtime_t(now.tv_sec) * 1000000 + now.tv_nsec / 1000;
}

bool is_image(thread_id id)
{
	std::shared_ptr<ThreadRecord> record = ThreadRegistry::Default().Find(id);
	// The live record is asked first, then the kept ending; an id found in neither gives false.
	if (record != nullptr)
		return record->image != nullptr;
	kit::ThreadEnding ending;
	return ThreadRegistry::Default().FindEnding(id, &ending) && ending.isImage;
}
