// An invoker keeps a model message and a target and sends a copy of the message, stamped
// with "when" and "source", each time it is invoked.
#pragma once

#include <memory>

#include "kit/app/Messenger.h"

class BHandler;
class BLooper;
class BMessage;

class BInvoker {
public:
	BInvoker();
	/// Takes ownership of message; the target as SetTarget(handler, looper).
	BInvoker(BMessage* message, const BHandler* handler, const BLooper* looper = nullptr);
	BInvoker(BMessage* message, BMessenger target);
	virtual ~BInvoker();

	BInvoker(const BInvoker&) = delete;
	BInvoker& operator=(const BInvoker&) = delete;

	/// Takes ownership of message (null for none), deleting the previous one.
	virtual status_t SetMessage(BMessage* message);
	BMessage* Message() const;
	/// The model message's what code, or 0.
	uint32 Command() const;

	/// A null looper means the handler's own looper at the time of sending; a null handler
	/// with a looper its preferred handler; both null, no target.
	virtual status_t SetTarget(const BHandler* handler, const BLooper* looper = nullptr);
	virtual status_t SetTarget(BMessenger messenger);
	bool IsTargetLocal() const;
	BHandler* Target(BLooper** looper = nullptr) const;
	BMessenger Messenger() const;

	/// Where replies to invocations go; null for none.
	virtual status_t SetHandlerForReply(BHandler* handler);
	BHandler* HandlerForReply() const;

	/// Sends a copy of message (the model message when null) with "when" (int64,
	/// system_time) and "source" (pointer, kit_InvokeSource()) added. B_BAD_VALUE
	/// when there is no message, B_BAD_PORT_ID or B_BAD_HANDLER when the target is gone.
	virtual status_t Invoke(BMessage* message = nullptr);

protected:
	/// The "source" an invocation carries: the invoker by default; a control answers
	/// itself.
	virtual const void* kit_InvokeSource() const;

private:
	std::unique_ptr<BMessage> fMessage;
	BMessenger fMessenger;
	BHandler* fReplyTo = nullptr;
};
