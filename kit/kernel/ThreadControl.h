// For the kit's own blocking calls: how a kill_thread reaches a thread that waits.
//
// A kit call that blocks waits through one of these helpers. When the waiting thread is
// killed, the helper throws ThreadKilled, which unwinds the thread to its entry point,
// where spawn_thread's trampoline ends it. ThreadKilled never crosses a message loop or
// reaches the program: only threads made by spawn_thread are ever killed. A thread not
// made by spawn_thread (the main thread, a library's thread) waits in these helpers like
// a plain wait and is never interrupted.
//
// The protocol, so that no wake-up is lost and no lock is taken out of order:
//  - Each thread has a record with a small leaf lock (the control lock) that guards the
//    description of what it waits on now: a condition variable with its mutex, or
//    nothing. No other lock is ever taken while a control lock is held.
//  - The waiter holds the caller's mutex M, registers (cond, M) under its control lock,
//    then checks the kill flag and the predicate under M before every sleep.
//  - kill_thread sets the flag first, then, under the target's control lock, pins the
//    registration and releases the control lock; only then does it lock M, notify the
//    condition and unpin. So the waiter is either not yet past its check (and sees the
//    flag) or asleep in the wait (and is notified).
//  - A waiter that leaves while a pin is held drops M until the pin goes, so that M
//    outlives every use the killer makes of it. A pin exists only after the flag was
//    set, so such a waiter always ends by throwing: the predicate it saw does not matter.
//  - Descriptor waits add the thread's own eventfd to the poll set; kill_thread writes
//    it after setting the flag, so the waiter either sees the flag or wakes from poll.
// Lock order: the caller's mutex, then a control lock. Never the other way.
#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>

#include <poll.h>

#include "kit/kernel/OS.h"

namespace kit {

/// Thrown inside a killed thread; caught only by the thread trampoline.
struct ThreadKilled {};

/// Throws ThreadKilled when the calling thread has been killed.
void CheckKilled();

/// Waits on cond until pred() is true, the deadline passes (false returned) or the thread
/// is killed (ThreadKilled thrown). lock must hold cond's mutex; it holds it again on
/// return and while the exception unwinds. timeout is in microseconds;
/// B_INFINITE_TIMEOUT (or any negative value) waits without limit. pred() is checked
/// first, so a true predicate returns at once without sleeping.
bool InterruptibleWait(std::condition_variable& cond, std::unique_lock<std::mutex>& lock,
	bigtime_t timeout, const std::function<bool()>& pred);

/// Waits for fd to become readable (or hang up), the timeout to pass (B_TIMED_OUT) or the
/// thread to be killed (ThreadKilled thrown). B_OK when readable; an error status when
/// poll fails.
status_t InterruptibleWaitReadable(int fd, bigtime_t timeout);

/// For tests: whether the thread (made by spawn_thread) is inside one of these waits now,
/// so that a test learns that it has reached its wait instead of sleeping on a guess.
bool IsInKitWait(thread_id thread);

/// poll(2) over fds that a kill also wakes. Returns the number of ready entries (as
/// poll), 0 on timeout, or a negative status; ThreadKilled when the thread is killed.
/// EINTR is retried with the remaining time.
int InterruptiblePoll(struct pollfd* fds, nfds_t count, bigtime_t timeout);

}  // namespace kit
