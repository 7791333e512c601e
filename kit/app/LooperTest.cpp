// Loopers, handlers, messengers and invokers across real threads.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>

#include <cerrno>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "kit/app/Handler.h"
#include "kit/app/Invoker.h"
#include "kit/app/Looper.h"
#include "kit/app/Message.h"
#include "kit/app/Messenger.h"
#include "kit/support/testing/WaitUntil.h"

namespace {

// Recorder answers kPing with n + 1; the tests send kPing + 1 when they want a message that it
// records without replying.
constexpr uint32 kPing = FourCC("PING");
// Makes TestLooper call Quit() from inside its own dispatch.
constexpr uint32 kQuitNow = FourCC("QNOW");

// Collects what codes and an int32 "n" seen on the looper's thread.
class Recorder : public BHandler {
public:
	explicit Recorder(const char* name = "recorder") : BHandler(name) {}

	void MessageReceived(BMessage* message) override
	{
		std::lock_guard<std::mutex> guard(fLock);
		// Stays -1 when the message has no "n", so every message still adds one entry for WaitFor
		// to count.
		int32 n = -1;
		message->FindInt32("n", &n);
		fSeen.push_back(n);
		fWhats.push_back(message->what);
		fLastThread = find_thread(nullptr);
		if (message->what == kPing) {
			BMessage reply(FourCC("PONG"));
			reply.AddInt32("n", n + 1);
			message->SendReply(&reply);
		}
		// The reply has gone out by now, and since fLock is held until return, a woken waiter sees
		// the whole record.
		fCond.notify_all();
	}

	// True once count messages in all have been recorded since construction, false after ten
	// seconds. A later call must ask for the new total, not for the number of further messages.
	bool WaitFor(size_t count)
	{
		std::unique_lock<std::mutex> lock(fLock);
		return fCond.wait_for(lock, std::chrono::seconds(10),
			[&] { return fSeen.size() >= count; });
	}

	// Returns a copy, as the looper's thread may append to fSeen as soon as the lock is released.
	std::vector<int32> Seen()
	{
		std::lock_guard<std::mutex> guard(fLock);
		return fSeen;
	}

	thread_id LastThread()
	{
		std::lock_guard<std::mutex> guard(fLock);
		return fLastThread;
	}

	std::mutex fLock;
	std::condition_variable fCond;
	std::vector<int32> fSeen;
	std::vector<uint32> fWhats;
	thread_id fLastThread = -1;
};

// A looper that reports its deletion and can refuse to quit.
class TestLooper : public BLooper {
public:
	TestLooper(std::atomic<bool>* deleted, bool agree = true)
		: BLooper("test looper"), fDeleted(deleted), fAgree(agree)
	{
	}
	// Sets the flag before ~BLooper has run, so a true flag means that deletion has begun, not
	// that it is complete.
	~TestLooper() override
	{
		if (fDeleted)
			*fDeleted = true;
	}
	bool QuitRequested() override
	{
		fAsked++;
		return fAgree;
	}
	void MessageReceived(BMessage* message) override
	{
		if (message->what == kQuitNow) {
			Quit();
			fReturnedFromQuit = true;  // must never run
		}
		BLooper::MessageReceived(message);
	}

	std::atomic<bool>* fDeleted;
	std::atomic<bool> fAgree;
	std::atomic<int> fAsked{0};
	// Static, because it is read after the looper has been deleted.
	static inline std::atomic<bool> fReturnedFromQuit{false};
};

using kit::testing::WaitUntil;

}  // namespace

TEST(LooperTest, HandlerReceivesPostedMessagesInOrderOnTheLooperThread)
{
	BLooper* looper = new BLooper("order");
	Recorder* recorder = new Recorder;
	// Needs no Lock() here: the constructor left the looper locked by this thread, and Run() has
	// not yet released it.
	looper->AddHandler(recorder);
	const thread_id thread = looper->Run();
	ASSERT_GT(thread, 0);

	BMessenger messenger(recorder);
	std::thread other([&] {
		for (int32 i = 0; i < 100; i++) {
			BMessage message(kPing + 1);
			message.AddInt32("n", i);
			ASSERT_EQ(messenger.SendMessage(&message), B_OK);
		}
	});
	other.join();
	ASSERT_TRUE(recorder->WaitFor(100));
	std::vector<int32> expected(100);
	for (int32 i = 0; i < 100; i++)
		expected[size_t(i)] = i;
	EXPECT_EQ(recorder->Seen(), expected);
	EXPECT_EQ(recorder->LastThread(), thread);

	// Run() gave up this thread's lock, so it has to be taken again before the handler is removed.
	ASSERT_TRUE(looper->Lock());
	looper->RemoveHandler(recorder);
	looper->Quit();
	// Quit() from this thread returns only after the loop's thread has ended, so nothing can still
	// be dispatching to the recorder.
	delete recorder;
}

TEST(LooperTest, LocksAreRecursiveAndTimeOutForOtherThreads)
{
	BLooper* looper = new BLooper("locks");
	looper->Run();
	ASSERT_TRUE(looper->Lock());
	ASSERT_TRUE(looper->Lock());
	EXPECT_TRUE(looper->IsLocked());
	EXPECT_EQ(looper->CountLocks(), 2);
	EXPECT_EQ(looper->LockingThread(), find_thread(nullptr));

	std::thread other([&] {
		EXPECT_FALSE(looper->IsLocked());
		// Timeouts are in microseconds: 20 ms here, where the lock stays held, and one second
		// below, where it is free.
		EXPECT_EQ(looper->LockWithTimeout(20000), B_TIMED_OUT);
	});
	other.join();
	// Takes the count from 2 to 1, so the looper is still locked; only the second Unlock() lets
	// another thread in.
	looper->Unlock();
	EXPECT_TRUE(looper->IsLocked());
	looper->Unlock();
	EXPECT_FALSE(looper->IsLocked());

	std::thread taker([&] {
		EXPECT_EQ(looper->LockWithTimeout(1000000), B_OK);
		looper->Unlock();
	});
	taker.join();

	ASSERT_TRUE(looper->Lock());
	looper->Quit();
}

TEST(LooperTest, MessengerFailsCleanlyOnceTheHandlerOrLooperIsGone)
{
	std::atomic<bool> deleted{false};
	TestLooper* looper = new TestLooper(&deleted);
	Recorder* recorder = new Recorder;
	looper->AddHandler(recorder);
	looper->Run();

	// One messenger names both handler and looper, one only the handler and one only the looper,
	// so each way of binding is tried against a missing target.
	BMessenger toHandler(recorder, looper);
	BMessenger lateBound(recorder);
	BMessenger toLooper(looper);
	EXPECT_TRUE(toHandler.IsValid());
	EXPECT_TRUE(lateBound.IsValid());

	ASSERT_TRUE(looper->Lock());
	delete recorder;  // leaves the looper under its lock
	looper->Unlock();
	EXPECT_FALSE(toHandler.IsValid());
	EXPECT_EQ(toHandler.SendMessage(kPing), B_BAD_HANDLER);
	EXPECT_EQ(lateBound.SendMessage(kPing), B_BAD_HANDLER);
	EXPECT_EQ(toLooper.SendMessage(kPing), B_OK);

	ASSERT_TRUE(looper->Lock());
	looper->Quit();
	// Quit() from another thread returns after the deletion, so the flag can be tested without
	// waiting.
	EXPECT_TRUE(deleted);
	EXPECT_FALSE(toLooper.IsValid());
	EXPECT_EQ(toLooper.SendMessage(kPing), B_BAD_PORT_ID);
	// This messenger answered B_BAD_HANDLER while the looper lived; with the looper gone, the port
	// error is what it reports.
	EXPECT_EQ(toHandler.SendMessage(kPing), B_BAD_PORT_ID);
	EXPECT_FALSE(toLooper.LockTarget());
	// Starts out non-null to show that Target() clears it.
	BLooper* target = looper;
	EXPECT_EQ(toLooper.Target(&target), nullptr);
	EXPECT_EQ(target, nullptr);
	BMessage reply;
	EXPECT_EQ(toLooper.SendMessage(kPing, &reply), B_BAD_PORT_ID);
}

TEST(LooperTest, QuitOnTheLooperThreadDoesNotReturnAndDeletesTheLooper)
{
	std::atomic<bool> deleted{false};
	TestLooper* looper = new TestLooper(&deleted);
	BMessenger messenger(looper);
	looper->Run();
	ASSERT_EQ(messenger.SendMessage(kQuitNow), B_OK);
	EXPECT_TRUE(WaitUntil([&] { return deleted.load(); }));
	EXPECT_FALSE(TestLooper::fReturnedFromQuit);
	// The flag turns true before the base destructor runs, so the messenger may still be valid for
	// a moment and is waited for separately.
	EXPECT_TRUE(WaitUntil([&] { return !messenger.IsValid(); }));
}

TEST(LooperTest, QuitRequestedDecidesWhetherQuitRequestEndsTheLooper)
{
	std::atomic<bool> deleted{false};
	TestLooper* looper = new TestLooper(&deleted, false);
	BMessenger messenger(looper);
	looper->Run();

	BMessage reply;
	ASSERT_EQ(messenger.SendMessage(B_QUIT_REQUESTED), B_OK);
	// A round trip after it proves the request was handled and the loop goes on.
	ASSERT_EQ(messenger.SendMessage(kPing, &reply), B_OK);
	// The looper refused to quit, so it still exists and may be read directly.
	EXPECT_EQ(looper->fAsked, 1);
	EXPECT_FALSE(deleted);
	EXPECT_TRUE(messenger.IsValid());

	looper->fAgree = true;
	// From here the looper may delete itself at any moment, so only the messenger and the test's
	// own flag are used.
	ASSERT_EQ(messenger.SendMessage(B_QUIT_REQUESTED), B_OK);
	EXPECT_TRUE(WaitUntil([&] { return deleted.load(); }));
}

TEST(LooperTest, QueuedMessagesOfAGoneHandlerAreDroppedAndALoopersQueueIsFreed)
{
	BLooper* looper = new BLooper("never run");
	Recorder* gone = new Recorder("gone");
	Recorder* kept = new Recorder("kept");
	looper->AddHandler(gone);
	looper->AddHandler(kept);
	BMessage message(kPing + 1);
	message.AddInt32("n", 1);
	ASSERT_EQ(looper->PostMessage(&message, gone), B_OK);
	ASSERT_EQ(looper->PostMessage(&message, kept), B_OK);
	delete gone;
	BMessenger keptMessenger(kept);
	looper->Run();
	// The message for the deleted handler was queued first, so this one arriving shows that the
	// loop got past it.
	ASSERT_TRUE(kept->WaitFor(1));
	EXPECT_EQ(kept->Seen().size(), 1u);

	// Quit while messages wait: they are freed with the looper (the sanitizer checks).
	ASSERT_TRUE(looper->Lock());
	// This thread holds the lock and dispatching needs it, so none of the ten can be delivered
	// before Quit().
	for (int i = 0; i < 10; i++)
		looper->PostMessage(&message, kept);
	looper->RemoveHandler(kept);
	looper->Quit();
	EXPECT_EQ(keptMessenger.SendMessage(kPing), B_BAD_PORT_ID);
	delete kept;
}

TEST(LooperTest, SynchronousSendGetsTheReplyOrNoReplyOrNotUnderstood)
{
	BLooper* looper = new BLooper("replies");
	Recorder* recorder = new Recorder;
	BHandler* silent = new BHandler("silent");
	looper->AddHandler(recorder);
	looper->AddHandler(silent);
	looper->Run();

	BMessage ping(kPing);
	ping.AddInt32("n", 41);
	BMessage reply;
	// Recorder answers n + 1, so 41 comes back as 42.
	ASSERT_EQ(BMessenger(recorder).SendMessage(&ping, &reply), B_OK);
	EXPECT_EQ(reply.what, FourCC("PONG"));
	EXPECT_EQ(reply.GetString("x", "none"), std::string("none"));
	int32 n = 0;
	EXPECT_EQ(reply.FindInt32("n", &n), B_OK);
	EXPECT_EQ(n, 42);
	EXPECT_TRUE(reply.IsReply());

	// Dropped unanswered by a handler that does not reply.
	BMessage other(kPing + 1);
	ASSERT_EQ(BMessenger(recorder).SendMessage(&other, &reply), B_OK);
	EXPECT_EQ(reply.what, B_NO_REPLY);

	// Past the last handler a waiting sender learns it was not understood.
	ASSERT_EQ(BMessenger(silent).SendMessage(&other, &reply), B_OK);
	EXPECT_EQ(reply.what, B_MESSAGE_NOT_UNDERSTOOD);

	// A reply handler gets the reply as a message of its own.
	BLooper* replies = new BLooper("reply target");
	Recorder* replyRecorder = new Recorder("replyTo");
	replies->AddHandler(replyRecorder);
	replies->Run();
	// With a handler in place of a reply message the call does not wait; the answer is posted to
	// replyRecorder on the other looper's thread.
	ASSERT_EQ(BMessenger(recorder).SendMessage(&ping, replyRecorder), B_OK);
	ASSERT_TRUE(replyRecorder->WaitFor(1));
	EXPECT_EQ(replyRecorder->Seen()[0], 42);

	for (BLooper* each : {looper, replies}) {
		ASSERT_TRUE(each->Lock());
		each->Quit();
	}
	// The handlers were still attached when the loopers quit; a looper does not delete its
	// handlers, so the test does.
	delete recorder;
	delete silent;
	delete replyRecorder;
}

TEST(LooperTest, SynchronousSendFromTheTargetThreadIsRefused)
{
	class SelfSender : public BLooper {
	public:
		SelfSender() : BLooper("self") {}
		void MessageReceived(BMessage* message) override
		{
			if (message->what == kPing) {
				BMessage reply;
				// Waiting here could never end: the only thread able to dispatch the message is
				// the one that would be waiting.
				fResult = BMessenger(this).SendMessage(kPing + 1, &reply);
				// Set after fResult, so a test that sees it true also reads the final result.
				fDone = true;
			}
		}
		std::atomic<status_t> fResult{B_OK};
		std::atomic<bool> fDone{false};
	};
	SelfSender* looper = new SelfSender;
	looper->Run();
	looper->PostMessage(kPing);
	ASSERT_TRUE(WaitUntil([&] { return looper->fDone.load(); }));
	EXPECT_EQ(looper->fResult, B_MESSAGE_TO_SELF);
	ASSERT_TRUE(looper->Lock());
	looper->Quit();
}

TEST(LooperTest, MessageQueueFindsByWhatAndIndexAndRemovesWithoutDeleting)
{
	// The looper is never run, so nothing takes messages from the queue while the test inspects
	// it.
	BLooper* looper = new BLooper("queue");
	BMessageQueue* queue = looper->MessageQueue();
	for (uint32 what : {1u, 2u, 1u, 3u})
		looper->PostMessage(what);
	EXPECT_EQ(queue->CountMessages(), 4);
	// With a what code, the index counts only messages of that code: in 1, 2, 1, 3 the second 1 is
	// the message at position 2.
	BMessage* secondOne = queue->FindMessage(1u, 1);
	ASSERT_NE(secondOne, nullptr);
	// The cast to int32 picks the overload that looks up by position in the queue.
	EXPECT_EQ(queue->FindMessage(int32(2)), secondOne);
	EXPECT_EQ(queue->FindMessage(1u, 2), nullptr);
	EXPECT_EQ(queue->FindMessage(9u, 0), nullptr);
	EXPECT_EQ(queue->FindMessage(int32(4)), nullptr);
	queue->RemoveMessage(secondOne);
	EXPECT_EQ(queue->CountMessages(), 3);
	EXPECT_EQ(queue->FindMessage(1u, 1), nullptr);
	delete secondOne;  // the caller owns what it removed
	looper->Quit();  // never run: deleted at once, with its queue
}

TEST(LooperTest, InvokerSendsACopyStampedWithWhenAndSource)
{
	BLooper* looper = new BLooper("invoker");
	Recorder* recorder = new Recorder;
	looper->AddHandler(recorder);
	looper->Run();

	class Source : public BInvoker {
	public:
		using BInvoker::BInvoker;

	protected:
		// Supplies the pointer that Invoke() stamps as "source"; the address of fTag differs from
		// that of the invoker itself, so the test can tell the override was used.
		const void* kit_InvokeSource() const override { return &fTag; }

	public:
		int fTag = 0;
	};
	BMessage* model = new BMessage(kPing + 1);
	model->AddInt32("n", 7);
	Source invoker(model, recorder);
	const bigtime_t before = system_time();
	ASSERT_EQ(invoker.Invoke(), B_OK);
	ASSERT_EQ(invoker.Invoke(), B_OK);
	ASSERT_TRUE(recorder->WaitFor(2));
	EXPECT_FALSE(model->HasInt64("when"));  // the model stays as it was

	// Check the stamps on the looper's thread.
	class Stamps : public BHandler {
	public:
		void MessageReceived(BMessage* message) override
		{
			message->FindInt64("when", &fWhen);
			message->FindPointer("source", &fSource);
			// Set last: fWhen and fSource are plain fields, and the test reads them only after
			// seeing this atomic flag.
			fDone = true;
		}
		int64 fWhen = 0;
		void* fSource = nullptr;
		std::atomic<bool> fDone{false};
	};
	Stamps* stamps = new Stamps;
	ASSERT_TRUE(looper->Lock());
	// The loop is running now, so unlike the first AddHandler this one needs an explicit lock.
	looper->AddHandler(stamps);
	looper->Unlock();
	invoker.SetTarget(stamps);
	ASSERT_EQ(invoker.Invoke(), B_OK);
	ASSERT_TRUE(WaitUntil([&] { return stamps->fDone.load(); }));
	EXPECT_GE(stamps->fWhen, before);
	EXPECT_EQ(stamps->fSource, &invoker.fTag);

	BInvoker empty;
	EXPECT_EQ(empty.Invoke(), B_BAD_VALUE);

	ASSERT_TRUE(looper->Lock());
	looper->Quit();
	EXPECT_EQ(invoker.Invoke(), B_BAD_PORT_ID);
	delete stamps;
	EXPECT_EQ(invoker.Invoke(), B_BAD_HANDLER);
	delete recorder;
}

TEST(LooperTest, KilledLooperThreadReleasesItsLock)
{
	class Blocker : public BLooper {
	public:
		Blocker() : BLooper("blocker") {}
		void MessageReceived(BMessage*) override
		{
			fEntered = true;
			// Keeps the dispatch, and with it the looper's lock, busy for longer than any test
			// runs.
			snooze(B_INFINITE_TIMEOUT / 2);
		}
		std::atomic<bool> fEntered{false};
	};
	Blocker* looper = new Blocker;
	const thread_id thread = looper->Run();
	looper->PostMessage(kPing);
	ASSERT_TRUE(WaitUntil([&] { return looper->fEntered.load(); }));
	EXPECT_EQ(looper->LockWithTimeout(1000), B_TIMED_OUT);
	ASSERT_EQ(kill_thread(thread), B_OK);
	status_t result;
	// Waits until the killed thread has finished unwinding, as the lock is given back on that
	// path.
	wait_for_thread(thread, &result);
	EXPECT_TRUE(looper->Lock());
	looper->Quit();
}

TEST(LooperTest, ALooperThatCannotBeWokenSaysSo)
{
	// With the descriptor table full its queue gets no wake descriptor. A low limit keeps
	// the table small.
	rlimit limit{};
	ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &limit), 0);
	rlimit low = limit;
	// The minimum keeps the soft limit from being raised when it is already below 256.
	low.rlim_cur = std::min<rlim_t>(limit.rlim_cur, 256);
	ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &low), 0);
	std::vector<int> filler;
	for (int fd; (fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC)) >= 0;)
		filler.push_back(fd);
	// Confirms that the loop stopped because the process ran out of descriptors and not for
	// another reason.
	ASSERT_EQ(errno, EMFILE);
	auto* looper = new BLooper("unwakeable");
	// Descriptors are free again before the calls below, so their errors show that the failure at
	// construction is remembered.
	for (int fd : filler)
		::close(fd);
	::setrlimit(RLIMIT_NOFILE, &limit);
	EXPECT_EQ(looper->PostMessage(FourCC("test")), B_NO_MORE_FDS);
	EXPECT_EQ(BMessenger(looper).SendMessage(FourCC("test")), B_NO_MORE_FDS);
	EXPECT_EQ(looper->Run(), B_NO_MORE_FDS);
	looper->Quit();  // never run: deleted
}
