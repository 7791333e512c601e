/*
 * Sends a fresh copy of a message at each invocation, so the model can be used again and again
 * without gathering stamps. The setters only store the model, the target and the reply handler.
 * Invoke reads the current values when it sends, so a change affects later invocations only.
 */
#include "kit/app/Invoker.h"

#include "kit/app/Handler.h"
#include "kit/app/Looper.h"
#include "kit/app/Message.h"
#include "kit/app/ReplyRoute.h"

BInvoker::BInvoker() = default;

BInvoker::BInvoker(BMessage* message, const BHandler* handler, const BLooper* looper)
	: fMessage(message)
{
	// During construction this runs BInvoker's own SetTarget, even when a subclass overrides it,
	// and its status is dropped.
	SetTarget(handler, looper);
}

BInvoker::BInvoker(BMessage* message, BMessenger target) : fMessage(message), fMessenger(target) {}

BInvoker::~BInvoker() = default;

status_t BInvoker::SetMessage(BMessage* message)
{
	// Resetting to the pointer already held would delete the message and keep it dangling.
	if (message != fMessage.get())
		fMessage.reset(message);
	return B_OK;
}

BMessage* BInvoker::Message() const
{
	return fMessage.get();
}

uint32 BInvoker::Command() const
{
	return fMessage ? fMessage->what : 0;
}

status_t BInvoker::SetTarget(const BHandler* handler, const BLooper* looper)
{
	if (!handler && !looper) {
		fMessenger = BMessenger();
		return B_OK;
	}
	status_t status = B_OK;
	// The messenger is stored before its status is looked at, so even a call that returns an error
	// has replaced the old target.
	fMessenger = BMessenger(handler, looper, &status);
	// A handler not yet in a looper is fine: the messenger finds its looper when sending.
	if (status == B_MISMATCHED_VALUES && !looper)
		return B_OK;
	return status;
}

status_t BInvoker::SetTarget(BMessenger messenger)
{
	fMessenger = messenger;
	return B_OK;
}

bool BInvoker::IsTargetLocal() const
{
	return true;
}

BHandler* BInvoker::Target(BLooper** looper) const
{
	return fMessenger.Target(looper);
}

BMessenger BInvoker::Messenger() const
{
	return fMessenger;
}

status_t BInvoker::SetHandlerForReply(BHandler* handler)
{
	fReplyTo = handler;
	return B_OK;
}

BHandler* BInvoker::HandlerForReply() const
{
	return fReplyTo;
}

status_t BInvoker::Invoke(BMessage* message)
{
	const BMessage* model = message ? message : fMessage.get();
	if (!model)
		return B_BAD_VALUE;
	auto copy = std::make_unique<BMessage>(*model);
	copy->AddInt64("when", system_time());
	copy->AddPointer("source", kit_InvokeSource());
	MessageDelivery::Prepare(*copy, fReplyTo, false);
	return fMessenger.kit_Deliver(copy.release());
}

const void* BInvoker::kit_InvokeSource() const
{
	return this;
}
