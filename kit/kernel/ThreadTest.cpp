/*
 * Checks the public thread calls by their return values and by what the threads leave behind:
 * start, join, ids, names, timeouts and sleep. A spawned thread stays suspended until it is
 * resumed or first waited for, and several tests rely on that gap to inspect or rename it before
 * its function runs. Results come back as the exit value or through a pointer to a local of the
 * test, which the join at the end protects.
 */
#include <atomic>
#include <cstring>
#include <set>

#include <pthread.h>

#include <gtest/gtest.h>

#include "kit/kernel/OS.h"
#include "kit/kernel/ThreadControl.h"
#include "kit/support/testing/WaitUntil.h"

namespace {

constexpr bigtime_t kPatience = 10'000'000;

// The argument is a number carried in the pointer itself, never dereferenced: 42 goes in as a
// pointer and comes back as the exit value.
int32 ReturnArgument(void* data)
{
	return int32(reinterpret_cast<intptr_t>(data));
}

TEST(ThreadTest, SpawnedThreadWaitsForResume)
{
	std::atomic<bool> ran{false};
	thread_id thread = spawn_thread(
		[](void* data) -> int32 {
			static_cast<std::atomic<bool>*>(data)->store(true);
			return 7;
		},
		"sleeper", B_NORMAL_PRIORITY, &ran);
	ASSERT_GT(thread, 0);
	// Once it waits for its resume, it has passed every point where it could have run.
	EXPECT_TRUE(kit::testing::WaitUntil([&] { return kit::IsInKitWait(thread); }));
	EXPECT_FALSE(ran.load());
	thread_info info;
	ASSERT_EQ(get_thread_info(thread, &info), B_OK);
	EXPECT_EQ(info.state, B_THREAD_SUSPENDED);
	EXPECT_STREQ(info.name, "sleeper");

	ASSERT_EQ(resume_thread(thread), B_OK);
	status_t exitValue = 0;
	ASSERT_EQ(wait_for_thread(thread, &exitValue), B_OK);
	EXPECT_TRUE(ran.load());
	EXPECT_EQ(exitValue, 7);
}

TEST(ThreadTest, WaitStartsAThreadNeverResumed)
{
	// No resume follows, so the join succeeds only if the wait itself starts the thread.
	thread_id thread =
		spawn_thread(ReturnArgument, "t", B_LOW_PRIORITY, reinterpret_cast<void*>(intptr_t(42)));
	status_t exitValue = 0;
	ASSERT_EQ(wait_for_thread_etc(thread, &exitValue, kPatience), B_OK);
	EXPECT_EQ(exitValue, 42);
}

TEST(ThreadTest, IdsAreFreshAndEndedThreadsAreGone)
{
	std::set<thread_id> seen;
	thread_id previous = 0;
	for (int i = 0; i < 20; i++) {
		thread_id thread = spawn_thread(ReturnArgument, "t", B_NORMAL_PRIORITY,
			reinterpret_cast<void*>(intptr_t(i)));
		// Ids must rise strictly, not just differ; starting from 0 also makes the first one
		// positive.
		ASSERT_GT(thread, previous);
		previous = thread;
		seen.insert(thread);
		resume_thread(thread);
		// No thread here returns -1. With 0 instead, the round where i is 0 would pass even if the
		// wait wrote nothing.
		status_t exitValue = -1;
		ASSERT_EQ(wait_for_thread(thread, &exitValue), B_OK);
		EXPECT_EQ(exitValue, i);
		// Ended: no longer known, though a late wait still learns the value.
		EXPECT_EQ(get_thread_info(thread, nullptr), B_BAD_THREAD_ID);
		EXPECT_EQ(resume_thread(thread), B_BAD_THREAD_ID);
		exitValue = -1;
		EXPECT_EQ(wait_for_thread(thread, &exitValue), B_OK);
		EXPECT_EQ(exitValue, i);
	}
	EXPECT_EQ(seen.size(), 20u);
	// Far above the ids handed out so far, so neither a record nor an ending exists for it.
	EXPECT_EQ(wait_for_thread(previous + 1000, nullptr), B_BAD_THREAD_ID);
}

TEST(ThreadTest, FindAndRename)
{
	// The test's own thread was not made by spawn_thread, yet it must have an id that stays the
	// same between calls. It may neither join nor kill itself.
	thread_id self = find_thread(nullptr);
	EXPECT_GT(self, 0);
	EXPECT_EQ(find_thread(nullptr), self);
	EXPECT_EQ(wait_for_thread(self, nullptr), B_DONT_DO_THAT);
	EXPECT_EQ(kill_thread(self), B_NOT_ALLOWED);

	struct Seen {
		thread_id id = 0;
		char systemName[16] = {};
	} seen;
	thread_id thread = spawn_thread(
		[](void* data) -> int32 {
			auto* seen = static_cast<Seen*>(data);
			seen->id = find_thread(nullptr);
			pthread_getname_np(pthread_self(), seen->systemName, sizeof(seen->systemName));
			return 0;
		},
		"before", B_NORMAL_PRIORITY, &seen);
	// Renamed while still suspended, so the thread can only see the new name once it runs.
	ASSERT_EQ(rename_thread(thread, "Archiver_compression_thread"), B_OK);
	EXPECT_EQ(find_thread("Archiver_compression_thread"), thread);
	EXPECT_EQ(find_thread("before"), B_NAME_NOT_FOUND);
	thread_info info;
	ASSERT_EQ(get_thread_info(thread, &info), B_OK);
	EXPECT_STREQ(info.name, "Archiver_compression_thread");
	EXPECT_EQ(info.thread, thread);

	ASSERT_EQ(wait_for_thread(thread, nullptr), B_OK);
	EXPECT_EQ(seen.id, thread);
	// Linux keeps 15 characters and a NUL for a thread's name, so the system sees a cut one, while
	// thread_info above gives it in full.
	EXPECT_STREQ(seen.systemName, "Archiver_compre");
	EXPECT_EQ(rename_thread(thread, "x"), B_BAD_THREAD_ID);
}

TEST(ThreadTest, TimedWaitAndSuspendOfOwnThreads)
{
	thread_id thread = spawn_thread(
		[](void*) -> int32 {
			snooze(200'000);
			return 1;
		},
		"slow", B_NORMAL_PRIORITY, nullptr);
	EXPECT_EQ(suspend_thread(thread), B_NOT_ALLOWED);
	EXPECT_EQ(send_signal(thread, SIGTERM), B_NOT_SUPPORTED);
	resume_thread(thread);
	// The thread sleeps 200 ms and this waits 1 ms. A timeout must leave the thread joinable, as
	// the next wait shows.
	EXPECT_EQ(wait_for_thread_etc(thread, nullptr, 1000), B_TIMED_OUT);
	EXPECT_EQ(wait_for_thread_etc(thread, nullptr, kPatience), B_OK);
}

TEST(ThreadTest, SnoozeSleepsAtLeastTheTime)
{
	bigtime_t start = system_time();
	EXPECT_EQ(snooze(30'000), B_OK);
	// Only a lower bound: the scheduler may wake the thread later than asked.
	EXPECT_GE(system_time() - start, 30'000);
}

}  // namespace
