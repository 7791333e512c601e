// A handler receives messages in the thread of the looper it belongs to. Each handler has
// a process-wide token; messengers and queued messages name handlers by token, so a
// deleted handler is never reached through a stale pointer.
#pragma once

#include <string>

#include "kit/support/SupportDefs.h"

class BLooper;
class BMessage;

class BHandler {
public:
	/// name may be null.
	explicit BHandler(const char* name = nullptr);
	/// Leaves its looper (locking it) if it is still in one; its token dies with it, so
	/// messages queued for it are dropped and messengers to it fail with B_BAD_HANDLER.
	virtual ~BHandler();

	BHandler(const BHandler&) = delete;
	BHandler& operator=(const BHandler&) = delete;

	/// The default passes the message to the next handler. Past the last one, a sender
	/// that waits for a reply gets B_MESSAGE_NOT_UNDERSTOOD; otherwise nothing happens.
	virtual void MessageReceived(BMessage* message);

	/// The looper this handler was added to, or null.
	BLooper* Looper() const;

	void SetName(const char* name);
	const char* Name() const;

	/// The handler that unhandled messages go to (for a view, its parent, then the window).
	virtual void SetNextHandler(BHandler* handler);
	BHandler* NextHandler() const;

	/// Locks this handler's looper (recursively). False when it has none or it is gone;
	/// the looper may change while waiting, which is checked after the lock is taken.
	bool LockLooper();
	/// As LockLooper, giving up after timeout: B_OK, B_TIMED_OUT, B_BAD_VALUE (no looper)
	/// or B_MISMATCHED_VALUES (the handler moved to another looper meanwhile).
	status_t LockLooperWithTimeout(bigtime_t timeout);
	void UnlockLooper();

	/// The handler's process-wide token, never reused within a run.
	int32 kit_Token() const { return fToken; }

private:
	friend class BLooper;

	void SetLooper(BLooper* looper);

	std::string fName;
	BLooper* fLooper = nullptr;
	BHandler* fNextHandler = nullptr;
	int32 fToken;
};
