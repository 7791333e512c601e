// For the kit's own blocking calls: how a kill_thread reaches a thread that waits.
//
// A kit call that blocks waits through one of these helpers. When the waiting thread is
// killed, the helper throws ThreadKilled, which unwinds the thread to its entry point,
// where spawn_thread's trampoline ends it. ThreadKilled never crosses a message loop or
// reaches the program: only threads made by spawn_thread are ever killed.
#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>

#include "kit/kernel/OS.h"

namespace kit {

/// Thrown inside a killed thread; caught only by the thread trampoline.
struct ThreadKilled {};

/// Throws ThreadKilled when the calling thread has been killed.
void CheckKilled();

/// Waits on cond until pred() is true, the deadline passes (false returned) or the thread
/// is killed (ThreadKilled thrown). lock must hold cond's mutex.
bool InterruptibleWait(std::condition_variable& cond, std::unique_lock<std::mutex>& lock,
	bigtime_t timeout, const std::function<bool()>& pred);

/// Waits for fd to become readable (or hang up), the timeout to pass (B_TIMED_OUT) or the
/// thread to be killed (ThreadKilled thrown).
status_t InterruptibleWaitReadable(int fd, bigtime_t timeout);

}  // namespace kit
