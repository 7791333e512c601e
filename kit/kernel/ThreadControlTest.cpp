/*
 * Kills threads that sit in four kinds of blocking call and checks that their stacks unwind, that
 * nothing after the wait runs and that a join sees the end. RunJob is the common thread body: it
 * marks a Trace, then calls one of the Block functions, while a Guard on its stack records the
 * unwinding. Other tests kill a thread before it starts, from inside itself, and at varying
 * moments of a short wait. The last one covers waits that end without a kill: by predicate, by
 * timeout and by a readable pipe.
 */
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>

#include <unistd.h>

#include <gtest/gtest.h>

#include "kit/kernel/OS.h"
#include "kit/kernel/ThreadControl.h"
#include "kit/support/Fd.h"
#include "kit/support/testing/WaitUntil.h"

namespace {

// Ten seconds, in microseconds. It bounds the joins, so that a lost kill fails a test instead of
// hanging it.
constexpr bigtime_t kPatience = 10'000'000;

using kit::testing::WaitUntil;

// What a killed thread got to do: its destructors must run, the rest of it must not.
struct Trace {
	std::atomic<bool> entered{false};
	std::atomic<bool> unwound{false};
	std::atomic<bool> pastTheWait{false};
};

// Its destructor runs on a normal return as well as when ThreadKilled passes, so unwound alone
// proves no kill; pastTheWait tells the two apart.
struct Guard {
	Trace& trace;
	~Guard() { trace.unwound.store(true); }
};

struct Condition {
	std::mutex mutex;
	std::condition_variable cond;
	bool ready = false;
};

void BlockInSnooze(void*)
{
	snooze(B_INFINITE_TIMEOUT);
}

void BlockOnCondition(void* context)
{
	auto* condition = static_cast<Condition*>(context);
	std::unique_lock lock(condition->mutex);
	kit::InterruptibleWait(condition->cond, lock, B_INFINITE_TIMEOUT,
		[&] { return condition->ready; });
}

void BlockOnDescriptor(void* context)
{
	kit::InterruptibleWaitReadable(*static_cast<int*>(context), B_INFINITE_TIMEOUT);
}

void BlockOnThread(void*)
{
	// Not resumed here: the wait below starts it.
	thread_id never = spawn_thread(
		[](void*) -> int32 {
			snooze(B_INFINITE_TIMEOUT);
			return 0;
		},
		"forever", B_NORMAL_PRIORITY, nullptr);
	// Runs while ThreadKilled unwinds this function. Without it the inner thread would sleep on
	// after the outer one was killed.
	struct Stop {
		thread_id thread;
		~Stop() { kill_thread(thread); }
	} stop{never};
	wait_for_thread(never, nullptr);
}

struct Job {
	Trace* trace;
	void (*block)(void*);
	void* context;
};

int32 RunJob(void* data)
{
	auto* job = static_cast<Job*>(data);
	Guard guard{*job->trace};
	job->trace->entered.store(true);
	job->block(job->context);
	job->trace->pastTheWait.store(true);
	return 0;
}

TEST(ThreadControlTest, KillUnwindsEveryKindOfWait)
{
	int pipeEnds[2];
	ASSERT_EQ(pipe(pipeEnds), 0);
	// The write end must stay open and unwritten through the loop: closing it would hang up the
	// read end and end the descriptor wait without a kill.
	kit::Fd readEnd(pipeEnds[0]), writeEnd(pipeEnds[1]);
	int readFd = readEnd.Get();
	Condition condition;

	const struct {
		const char* name;
		void (*block)(void*);
		void* context;
	} cases[] = {
		{"snooze", BlockInSnooze, nullptr},
		{"condition", BlockOnCondition, &condition},
		{"descriptor", BlockOnDescriptor, &readFd},
		{"wait_for_thread", BlockOnThread, nullptr},
	};
	for (const auto& blocker : cases) {
		SCOPED_TRACE(blocker.name);
		// Fresh for each case, since the flags are set but never cleared.
		Trace trace;
		Job job{&trace, blocker.block, blocker.context};
		thread_id thread = spawn_thread(RunJob, blocker.name, B_NORMAL_PRIORITY, &job);
		ASSERT_EQ(resume_thread(thread), B_OK);
		// In its wait, as the thread itself reports: a kill before it would prove nothing.
		ASSERT_TRUE(WaitUntil([&] { return trace.entered.load() && kit::IsInKitWait(thread); }));
		ASSERT_EQ(kill_thread(thread), B_OK);
		status_t exitValue = 0;
		ASSERT_EQ(wait_for_thread_etc(thread, &exitValue, kPatience), B_OK);
		// RunJob itself returns 0, so this value can only come from the kill.
		EXPECT_EQ(exitValue, B_INTERRUPTED);
		EXPECT_TRUE(trace.unwound.load());
		EXPECT_FALSE(trace.pastTheWait.load());
	}
}

TEST(ThreadControlTest, KillBeforeStartRunsNothing)
{
	Trace trace;
	Job job{&trace, BlockInSnooze, nullptr};
	thread_id thread = spawn_thread(RunJob, "never", B_NORMAL_PRIORITY, &job);
	// The thread has not been resumed, so the kill must end it without ever calling RunJob; the
	// join still succeeds.
	ASSERT_EQ(kill_thread(thread), B_OK);
	ASSERT_EQ(wait_for_thread_etc(thread, nullptr, kPatience), B_OK);
	EXPECT_FALSE(trace.entered.load());
}

TEST(ThreadControlTest, KillingItselfUnwindsAtOnce)
{
	Trace trace;
	thread_id thread = spawn_thread(
		[](void* data) -> int32 {
			auto* trace = static_cast<Trace*>(data);
			Guard guard{*trace};
			// Throws ThreadKilled out of the call itself, so the store below is not reached.
			kill_thread(find_thread(nullptr));
			trace->pastTheWait.store(true);
			return 0;
		},
		"self", B_NORMAL_PRIORITY, &trace);
	ASSERT_EQ(wait_for_thread_etc(thread, nullptr, kPatience), B_OK);
	EXPECT_TRUE(trace.unwound.load());
	EXPECT_FALSE(trace.pastTheWait.load());
}

// Kills land at every moment of a wait's life; a lost wake-up would hang a join.
TEST(ThreadControlTest, NoKillIsLost)
{
	for (int round = 0; round < 300; round++) {
		auto condition = std::make_unique<Condition>();
		thread_id thread = spawn_thread(
			[](void* data) -> int32 {
				auto* condition = static_cast<Condition*>(data);
				for (;;) {
					std::unique_lock lock(condition->mutex);
					// The predicate stays false and each wait lasts 1 ms, so the victim keeps
					// registering, sleeping, timing out and leaving; only a kill ends the loop.
					kit::InterruptibleWait(condition->cond, lock, 1000,
						[&] { return condition->ready; });
				}
			},
			"victim", B_NORMAL_PRIORITY, condition.get());
		resume_thread(thread);
		// Every third round kills right after the resume. The others first sleep 0 to 600
		// microseconds: round 8 gives 8 % 7 * 100 = 100, round 13 gives 600.
		if (round % 3 != 0)
			snooze(round % 7 * 100);
		ASSERT_EQ(kill_thread(thread), B_OK);
		ASSERT_EQ(wait_for_thread_etc(thread, nullptr, kPatience), B_OK) << "round " << round;
	}
}

TEST(ThreadControlTest, WaitsEndByPredicateOrTimeout)
{
	struct Waiter : Condition {
		bool timedOut = false;
	} condition;
	thread_id thread = spawn_thread(
		[](void* data) -> int32 {
			auto* condition = static_cast<Waiter*>(data);
			std::unique_lock lock(condition->mutex);
			// False from the wait means that the deadline passed with ready still false, hence the
			// negation.
			condition->timedOut = !kit::InterruptibleWait(condition->cond, lock, 1000,
				[&] { return condition->ready; });
			// Reported under the lock: the test makes the predicate true only after this.
			condition->cond.notify_all();
			bool woken = kit::InterruptibleWait(condition->cond, lock, B_INFINITE_TIMEOUT,
				[&] { return condition->ready; });
			return woken ? 1 : 0;
		},
		"waiter", B_NORMAL_PRIORITY, &condition);
	resume_thread(thread);
	{
		std::unique_lock lock(condition.mutex);
		ASSERT_TRUE(condition.cond.wait_for(lock, std::chrono::microseconds(kPatience), [&] {
			return condition.timedOut;
		})) << "the first wait did not time out";
		condition.ready = true;
	}
	condition.cond.notify_all();
	status_t exitValue = 0;
	ASSERT_EQ(wait_for_thread_etc(thread, &exitValue, kPatience), B_OK);
	EXPECT_EQ(exitValue, 1);

	// A thread of its own (the test's) is never interrupted, but still times out.
	std::unique_lock lock(condition.mutex);
	// Still true from the first half; left so, the wait would return true at once instead of
	// timing out.
	condition.ready = false;
	EXPECT_FALSE(
		kit::InterruptibleWait(condition.cond, lock, 1000, [&] { return condition.ready; }));
	lock.unlock();

	int pipeEnds[2];
	ASSERT_EQ(pipe(pipeEnds), 0);
	kit::Fd readEnd(pipeEnds[0]), writeEnd(pipeEnds[1]);
	EXPECT_EQ(kit::InterruptibleWaitReadable(readEnd.Get(), 1000), B_TIMED_OUT);
	// One byte makes the read end readable. Before it, the empty pipe with an open writer could
	// only time out.
	ASSERT_EQ(write(writeEnd.Get(), "x", 1), 1);
	EXPECT_EQ(kit::InterruptibleWaitReadable(readEnd.Get(), kPatience), B_OK);
}

}  // namespace
