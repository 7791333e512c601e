/*
 * Gives each handler a token in HandlerTable, a link to the looper it is in and a chain of next
 * handlers for messages it does not handle. SetLooper keeps fLooper and the table entry in step.
 * Taking the looper's lock starts from the token and the table instead of fLooper, so a looper
 * that has gone gives an error.
 */
#include "kit/app/Handler.h"

#include "kit/app/AppDefs.h"
#include "kit/app/HandlerTable.h"
#include "kit/app/Looper.h"
#include "kit/app/LooperPort.h"
#include "kit/app/Message.h"

BHandler::BHandler(const char* name)
	: fName(name ? name : ""), fToken(kit::HandlerTable::Default().Add(this))
{
}

BHandler::~BHandler()
{
	// A looper is a handler too and may be its own fLooper; it must not try to leave itself here.
	if (fLooper && fLooper != this) {
		// Leaving under the looper's lock keeps its dispatch from reaching us mid-way.
		BLooper* looper = fLooper;
		if (looper->Lock()) {
			looper->RemoveHandler(this);
			looper->Unlock();
		} else {
			looper->RemoveHandler(this);
		}
	}
	kit::HandlerTable::Default().Remove(fToken);
}

void BHandler::MessageReceived(BMessage* message)
{
	if (fNextHandler) {
		fNextHandler->MessageReceived(message);
		return;
	}
	if (message && message->IsSourceWaiting())
		message->SendReply(B_MESSAGE_NOT_UNDERSTOOD);
}

BLooper* BHandler::Looper() const
{
	return fLooper;
}

void BHandler::SetName(const char* name)
{
	fName = name ? name : "";
}

const char* BHandler::Name() const
{
	return fName.empty() ? nullptr : fName.c_str();
}

void BHandler::SetNextHandler(BHandler* handler)
{
	// A handler linked to itself would make MessageReceived recurse without end, so such a link is
	// stored as none.
	fNextHandler = handler == this ? nullptr : handler;
}

BHandler* BHandler::NextHandler() const
{
	return fNextHandler;
}

bool BHandler::LockLooper()
{
	return LockLooperWithTimeout(B_INFINITE_TIMEOUT) == B_OK;
}

status_t BHandler::LockLooperWithTimeout(bigtime_t timeout)
{
	kit::HandlerTable& table = kit::HandlerTable::Default();
	const int32 looperToken = table.LooperOf(fToken);
	if (looperToken < 0)
		return B_BAD_VALUE;
	// Shared ownership keeps the port, and the lock inside it, alive while we wait even if the
	// looper is deleted.
	std::shared_ptr<kit::LooperPort> port;
	int32 queueToken;
	if (table.Resolve(B_PREFERRED_TOKEN, looperToken, &port, &queueToken) != B_OK)
		return B_BAD_VALUE;
	const status_t status = port->lock.Acquire(timeout);
	if (status != B_OK)
		return status;
	// The handler may have moved while we waited.
	if (table.LooperOf(fToken) != looperToken) {
		port->lock.Release();
		return B_MISMATCHED_VALUES;
	}
	return B_OK;
}

void BHandler::UnlockLooper()
{
	if (fLooper)
		fLooper->Unlock();
}

void BHandler::SetLooper(BLooper* looper)
{
	fLooper = looper;
	kit::HandlerTable::Default().SetLooper(fToken, looper ? looper->kit_Token() : -1);
}
