// A messenger names a target handler by token, never by pointer, so it may be copied
// across threads and outlive its target: once the handler is gone it answers
// B_BAD_HANDLER, once the looper is gone B_BAD_PORT_ID.
#pragma once

#include "kit/kernel/OS.h"
#include "kit/support/SupportDefs.h"

class BHandler;
class BLooper;
class BMessage;

class BMessenger {
public:
	/// An invalid messenger.
	BMessenger();
	/// Targets handler in looper. With a null looper the target is the handler in whatever
	/// looper it is in when a message is sent; with a null handler, looper's preferred
	/// handler. result: B_OK; B_BAD_VALUE when both are null; B_MISMATCHED_VALUES when
	/// handler is not in looper (or, with a null looper, in no looper yet).
	BMessenger(const BHandler* handler, const BLooper* looper = nullptr,
		status_t* result = nullptr);
	BMessenger(const BMessenger& other) = default;
	BMessenger& operator=(const BMessenger& other) = default;
	~BMessenger() = default;

	bool operator==(const BMessenger& other) const;
	bool operator!=(const BMessenger& other) const { return !(*this == other); }

	/// The target's looper exists and the handler (if one is named) is in it.
	bool IsValid() const;
	/// Whether the target is in this process; always true here.
	bool IsTargetLocal() const { return true; }
	/// The target handler and its looper now; null when gone. The pointers are only safe
	/// to use while the looper is locked (LockTarget).
	BHandler* Target(BLooper** looper) const;
	/// Locks the target's looper; false when it is gone.
	bool LockTarget() const;
	status_t LockTargetWithTimeout(bigtime_t timeout) const;

	/// Queues a copy of message for the target; replies go to replyTo. The queue never
	/// fills, so a send never waits and timeout has no effect.
	status_t SendMessage(uint32 command, BHandler* replyTo = nullptr) const;
	status_t SendMessage(BMessage* message, BHandler* replyTo = nullptr,
		bigtime_t timeout = B_INFINITE_TIMEOUT) const;
	/// Sends a copy and waits up to replyTimeout for the reply, which replaces *reply. When
	/// the target drops the message unanswered the reply's what code is B_NO_REPLY.
	/// B_TIMED_OUT when no reply came in time; B_MESSAGE_TO_SELF from the target's own
	/// thread (it could never answer).
	status_t SendMessage(BMessage* message, BMessage* reply,
		bigtime_t deliveryTimeout = B_INFINITE_TIMEOUT,
		bigtime_t replyTimeout = B_INFINITE_TIMEOUT) const;
	status_t SendMessage(uint32 command, BMessage* reply) const;

	// Kit side -----------------------------------------------------------------------------
	/// A messenger to the tokens given (B_PREFERRED_TOKEN for the preferred handler).
	static BMessenger kit_FromTokens(int32 handlerToken, int32 looperToken);
	int32 kit_HandlerToken() const { return fHandlerToken; }
	int32 kit_LooperToken() const { return fLooperToken; }
	/// Queues message itself (taking ownership) for the target; it is deleted on failure.
	status_t kit_Deliver(BMessage* message) const;

private:
	int32 fHandlerToken = -1;
	// -1: the handler's current looper.
	int32 fLooperToken = -1;
};
