// A looper runs a message loop on a thread of its own: any thread may post to it; only its
// thread dispatches, holding the looper's lock for each message.
//
// Life cycle: a looper is made with new, started with Run() and ended with Quit(), which
// deletes it. Quit() on the looper's own thread does not return: the thread unwinds out of
// the dispatch, the looper is deleted and the thread ends. Quit() from another thread
// (which must hold the lock, or takes it) ends the loop, waits for the thread to end and
// then deletes the looper. A looper never run is simply deleted by Quit(). Messages still
// queued are deleted with the looper; messengers to it then answer B_BAD_PORT_ID.
#pragma once

#include <atomic>
#include <memory>
#include <vector>

#include "kit/app/Handler.h"
#include "kit/app/MessageQueue.h"
#include "kit/kernel/OS.h"

class BMessage;
class BMessenger;

namespace kit {
struct LooperPort;
}

class BLooper : public BHandler {
public:
	explicit BLooper(const char* name = nullptr, int32 priority = B_NORMAL_PRIORITY);
	/// Do not delete a running looper directly: use Quit().
	~BLooper() override;

	/// Queues a copy of the message for handler (the looper itself when null); replies go to
	/// replyTo. Never blocks. B_BAD_HANDLER when handler is in another looper (or none),
	/// B_BAD_PORT_ID when the looper is quitting, B_NO_MORE_FDS when it cannot be woken.
	status_t PostMessage(uint32 command);
	status_t PostMessage(BMessage* message);
	status_t PostMessage(uint32 command, BHandler* handler, BHandler* replyTo = nullptr);
	status_t PostMessage(BMessage* message, BHandler* handler, BHandler* replyTo = nullptr);

	/// Dispatches one message: B_QUIT_REQUESTED for the looper itself calls QuitRequested()
	/// and then Quit() when it agrees; anything else goes to handler->MessageReceived.
	virtual void DispatchMessage(BMessage* message, BHandler* handler);
	void MessageReceived(BMessage* message) override;

	/// The message being dispatched on the looper's thread, or null.
	BMessage* CurrentMessage() const;
	/// Takes the current message away from the loop, which then does not delete it.
	BMessage* DetachCurrentMessage();

	// Handlers -----------------------------------------------------------------------------
	/// Needs the lock. A handler belongs to one looper at a time.
	void AddHandler(BHandler* handler);
	bool RemoveHandler(BHandler* handler);
	int32 CountHandlers() const;
	BHandler* HandlerAt(int32 index) const;
	int32 IndexOf(BHandler* handler) const;
	/// The handler for messages posted without one; the looper itself unless set.
	BHandler* PreferredHandler() const;
	void SetPreferredHandler(BHandler* handler);

	// Running ------------------------------------------------------------------------------
	/// Starts the loop on a new thread and returns its id; B_BAD_VALUE if already running,
	/// B_NO_MORE_FDS when its queue could get no wake descriptor (PostMessage then fails
	/// the same way).
	/// The calling thread's lock on the looper is released for the loop, as the
	/// constructor leaves the looper locked by the thread that made it.
	virtual thread_id Run();
	/// See the top of this file: deletes the looper.
	virtual void Quit();
	/// Whether a B_QUIT_REQUESTED may end the looper; the default says true.
	virtual bool QuitRequested();
	thread_id Thread() const;

	// Locking (recursive, from any thread) -----------------------------------------------
	/// False when the looper is gone or being deleted.
	bool Lock();
	/// B_OK, B_TIMED_OUT, or B_BAD_VALUE when the looper is gone.
	status_t LockWithTimeout(bigtime_t timeout);
	void Unlock();
	/// Locked by the calling thread.
	bool IsLocked() const;
	thread_id LockingThread() const;
	int32 CountLocks() const;

	BMessageQueue* MessageQueue() const;

	/// The looper of the calling thread, or null.
	static BLooper* LooperForThread(thread_id thread);

	// For subclasses in the kit -----------------------------------------------------------
	/// The looper's shared port (queue and lock), which outlives the looper while a
	/// messenger uses it.
	const std::shared_ptr<kit::LooperPort>& kit_Port() const { return fPort; }

protected:
	/// Runs on the looper's thread, lock held, after each dispatched message.
	virtual void kit_AfterDispatch();
	/// Runs on the looper's thread, lock held, when the queue is empty and the loop is
	/// about to sleep: the place to flush work coalesced over a turn.
	virtual void kit_BeforeWait();
	/// Runs the loop on the calling thread until Quit; for BApplication::Run.
	void kit_RunLoop();
	/// Ends kit_RunLoop after the current message without deleting the looper.
	void kit_EndLoop();

private:
	friend class BHandler;
	friend class BMessenger;

	static int32 ThreadEntry(void* looper);
	/// Dispatches until the loop is asked to end.
	void RunTurns();
	void DispatchQueued(std::unique_ptr<BMessage> message, int32 handlerToken);
	status_t PostTo(BMessage* message, BHandler* handler, BHandler* replyTo);

	std::shared_ptr<kit::LooperPort> fPort;
	int32 fPriority;
	std::atomic<thread_id> fThread{-1};
	std::unique_ptr<BMessage> fCurrentMessage;
	BHandler* fPreferred = nullptr;
	std::vector<BHandler*> fHandlers;
	bool fRunCalled = false;
};
