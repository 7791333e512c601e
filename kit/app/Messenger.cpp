/*
 * Sending looks up the target's tokens in the handler table on each call, then queues a private
 * copy of the message on the port found there, so no pointer to the target is kept between calls.
 * The copy carries a route for its answer: SendReply either queues the reply through another
 * messenger or hands it to a blocked sender's waiter. The route's atomic flag admits one reply,
 * and the waiter's mutex guards the handover between threads.
 */
#include "kit/app/Messenger.h"

#include "kit/app/AppDefs.h"
#include "kit/app/Handler.h"
#include "kit/app/HandlerTable.h"
#include "kit/app/Looper.h"
#include "kit/app/LooperPort.h"
#include "kit/app/Message.h"
#include "kit/app/ReplyRoute.h"
#include "kit/kernel/ThreadControl.h"

// Replies ----------------------------------------------------------------------------------

void kit::ReplyWaiter::Finish(std::unique_ptr<BMessage> message)
{
	std::lock_guard<std::mutex> guard(mutex);
	if (done)
		return;
	reply = std::move(message);
	done = true;
	cond.notify_all();
}

kit::ReplyRoute::~ReplyRoute()
{
	if (waiter && !replied)
		waiter->Finish(std::make_unique<BMessage>(B_NO_REPLY));
}

void MessageDelivery::Prepare(BMessage& message, BHandler* replyTo, bool isReply)
{
	std::shared_ptr<kit::ReplyRoute> route;
	if (replyTo) {
		route = std::make_shared<kit::ReplyRoute>();
		// No looper is given, so a handler that is in none yet can still receive the reply if it
		// joins one in time.
		route->replyTo = BMessenger(replyTo);
	}
	// Assigned even when null, which drops any route the message already had.
	message.fReplyRoute = std::move(route);
	message.fIsReply = isReply;
}

status_t kit::ReplyRoute::SendReply(BMessage* reply, BHandler* replyHandler, bigtime_t timeout)
{
	if (!reply)
		return B_BAD_VALUE;
	// Tested before the flag is set, so a call with nowhere to send does not use up the one reply.
	if (!waiter && !replyTo.IsValid())
		return B_BAD_REPLY;
	// The exchange tests and sets in one step: of two threads replying at once, one goes on and
	// the other gets B_DUPLICATE_REPLY.
	if (replied.exchange(true))
		return B_DUPLICATE_REPLY;
	auto copy = std::make_unique<BMessage>(*reply);
	MessageDelivery::Prepare(*copy, replyHandler, true);
	if (waiter) {
		waiter->Finish(std::move(copy));
		return B_OK;
	}
	return replyTo.kit_Deliver(copy.release());
}

bool kit::ReplyRoute::IsSourceWaiting() const
{
	return waiter && !replied;
}

// Messenger --------------------------------------------------------------------------------

BMessenger::BMessenger() = default;

BMessenger::BMessenger(const BHandler* handler, const BLooper* looper, status_t* result)
{
	status_t status = B_OK;
	kit::HandlerTable& table = kit::HandlerTable::Default();
	if (!handler && !looper) {
		status = B_BAD_VALUE;
	} else if (!handler) {
		fHandlerToken = B_PREFERRED_TOKEN;
		fLooperToken = looper->kit_Token();
	} else if (looper) {
		// On a mismatch both tokens stay -1 and the messenger is invalid.
		if (table.LooperOf(handler->kit_Token()) == looper->kit_Token()) {
			fHandlerToken = handler->kit_Token();
			fLooperToken = looper->kit_Token();
		} else {
			status = B_MISMATCHED_VALUES;
		}
	} else {
		// Bound late: the handler may join a looper after this (a control's target).
		fHandlerToken = handler->kit_Token();
		// Handler 7 in looper 3 keeps looper token -1 and so follows the handler; looper 7 given
		// as the handler stores 7 twice. With no looper yet, the handler token is kept despite the
		// error status.
		const int32 looperToken = table.LooperOf(fHandlerToken);
		if (looperToken < 0)
			status = B_MISMATCHED_VALUES;
		else if (looperToken == fHandlerToken)
			fLooperToken = looperToken;  // a looper: its loss reads as the port's
	}
	if (result)
		*result = status;
}

bool BMessenger::operator==(const BMessenger& other) const
{
	// Compares tokens, not what they resolve to: (7, 3) and (7, -1) differ even while handler 7 is
	// in looper 3.
	return fHandlerToken == other.fHandlerToken && fLooperToken == other.fLooperToken;
}

bool BMessenger::IsValid() const
{
	if (fHandlerToken == -1)
		return false;
	std::shared_ptr<kit::LooperPort> port;
	int32 queueToken;
	return kit::HandlerTable::Default().Resolve(fHandlerToken, fLooperToken, &port, &queueToken)
		== B_OK;
}

BHandler* BMessenger::Target(BLooper** looper) const
{
	if (looper)
		*looper = nullptr;
	if (fHandlerToken == -1)
		return nullptr;
	kit::HandlerTable& table = kit::HandlerTable::Default();
	std::shared_ptr<kit::LooperPort> port;
	int32 queueToken, looperToken;
	if (table.Resolve(fHandlerToken, fLooperToken, &port, &queueToken, &looperToken) != B_OK)
		return nullptr;
	BLooper* found = table.LooperFor(looperToken);
	if (looper)
		*looper = found;
	// A preferred target names no handler, so the result is null although *looper has been filled
	// in.
	if (fHandlerToken == B_PREFERRED_TOKEN)
		return nullptr;
	return table.HandlerIn(fHandlerToken, looperToken);
}

bool BMessenger::LockTarget() const
{
	return LockTargetWithTimeout(B_INFINITE_TIMEOUT) == B_OK;
}

status_t BMessenger::LockTargetWithTimeout(bigtime_t timeout) const
{
	if (fHandlerToken == -1)
		return B_BAD_VALUE;
	kit::HandlerTable& table = kit::HandlerTable::Default();
	std::shared_ptr<kit::LooperPort> port;
	int32 queueToken, looperToken;
	status_t status = table.Resolve(fHandlerToken, fLooperToken, &port, &queueToken, &looperToken);
	if (status != B_OK)
		return status;
	// On success the lock stays held for the caller. The shared port keeps the lock object alive
	// during the wait, even if the looper goes away.
	status = port->lock.Acquire(timeout);
	if (status != B_OK)
		return status == B_BAD_VALUE ? B_BAD_PORT_ID : status;
	return B_OK;
}

status_t BMessenger::SendMessage(uint32 command, BHandler* replyTo) const
{
	BMessage message(command);
	return SendMessage(&message, replyTo);
}

status_t BMessenger::SendMessage(BMessage* message, BHandler* replyTo, bigtime_t timeout) const
{
	if (!message)
		return B_BAD_VALUE;
	auto copy = std::make_unique<BMessage>(*message);
	MessageDelivery::Prepare(*copy, replyTo, false);
	return kit_Deliver(copy.release());
}

status_t BMessenger::SendMessage(uint32 command, BMessage* reply) const
{
	BMessage message(command);
	return SendMessage(&message, reply);
}

status_t BMessenger::SendMessage(BMessage* message, BMessage* reply, bigtime_t deliveryTimeout,
	bigtime_t replyTimeout) const
{
	if (!message || !reply)
		return B_BAD_VALUE;
	if (fHandlerToken == -1)
		return B_BAD_PORT_ID;
	std::shared_ptr<kit::LooperPort> port;
	int32 queueToken;
	status_t status =
		kit::HandlerTable::Default().Resolve(fHandlerToken, fLooperToken, &port, &queueToken);
	if (status != B_OK)
		return status;
	// The target's own thread would wait for itself.
	if (port->loopThread == find_thread(nullptr))
		return B_MESSAGE_TO_SELF;

	// Shared with the route, so a reply that comes after a timeout still finds a live waiter.
	auto waiter = std::make_shared<kit::ReplyWaiter>();
	auto copy = std::make_unique<BMessage>(*message);
	{
		auto route = std::make_shared<kit::ReplyRoute>();
		// Only the message keeps the route from here on; another reference held by this sender
		// would stop the route's destructor from ending the wait.
		route->waiter = waiter;
		MessageDelivery::SetRoute(*copy, std::move(route));
		MessageDelivery::SetIsReply(*copy, false);
	}
	status = port->queue.kit_Add(copy.release(), queueToken);
	// Dropped before waiting, since holding the port could keep alive a queue that still contains
	// our unanswered message.
	port.reset();
	if (status != B_OK)
		return status;

	std::unique_ptr<BMessage> answer;
	{
		std::unique_lock<std::mutex> lock(waiter->mutex);
		// Testing done also covers a reply that arrived before the wait began.
		if (!kit::InterruptibleWait(waiter->cond, lock, replyTimeout, [&] { return waiter->done; }))
			return B_TIMED_OUT;
		answer = std::move(waiter->reply);
	}
	*reply = *answer;
	// The answer's own route is passed on so that the caller can reply to it in turn.
	MessageDelivery::SetRoute(*reply, answer->fReplyRoute);
	MessageDelivery::SetIsReply(*reply, true);
	return B_OK;
}

BMessenger BMessenger::kit_FromTokens(int32 handlerToken, int32 looperToken)
{
	BMessenger messenger;
	messenger.fHandlerToken = handlerToken;
	messenger.fLooperToken = looperToken;
	return messenger;
}

status_t BMessenger::kit_Deliver(BMessage* message) const
{
	// Owned before the checks, so each early return deletes the message.
	std::unique_ptr<BMessage> owned(message);
	if (!owned)
		return B_BAD_VALUE;
	if (fHandlerToken == -1)
		return B_BAD_PORT_ID;
	std::shared_ptr<kit::LooperPort> port;
	int32 queueToken;
	const status_t status =
		kit::HandlerTable::Default().Resolve(fHandlerToken, fLooperToken, &port, &queueToken);
	if (status != B_OK)
		return status;
	return port->queue.kit_Add(owned.release(), queueToken);
}
