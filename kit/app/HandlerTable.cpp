/*
 * Keeps one entry per handler token under a single mutex and turns tokens into handlers, loopers
 * or ports. Add makes the entry, SetLooper ties it to a looper, and SetPort marks it as a looper's
 * own. Ports are held weakly, so a looper counts as gone once its port has expired, even while its
 * entry remains. Resolve hands out a shared port, which stays valid after the table's lock is
 * released.
 */
#include "kit/app/HandlerTable.h"

#include "kit/app/AppDefs.h"
#include "kit/app/LooperPort.h"

namespace kit {

HandlerTable& HandlerTable::Default()
{
	// Never destroyed: handlers of static lifetime may outlive any ordering of exit.
	static HandlerTable* table = new HandlerTable;
	return *table;
}

int32 HandlerTable::Add(BHandler* handler)
{
	std::lock_guard<std::mutex> guard(fLock);
	const int32 token = fNextToken++;
	fEntries[token].handler = handler;
	return token;
}

void HandlerTable::Remove(int32 token)
{
	std::lock_guard<std::mutex> guard(fLock);
	fEntries.erase(token);
}

void HandlerTable::SetLooper(int32 handlerToken, int32 looperToken)
{
	std::lock_guard<std::mutex> guard(fLock);
	auto it = fEntries.find(handlerToken);
	if (it != fEntries.end())
		it->second.looperToken = looperToken;
}

void HandlerTable::SetPort(int32 looperToken, BLooper* looper, std::weak_ptr<LooperPort> port)
{
	std::lock_guard<std::mutex> guard(fLock);
	auto it = fEntries.find(looperToken);
	if (it == fEntries.end())
		return;
	it->second.looper = looper;
	// A looper is recorded as being in itself, so its own token resolves like that of a handler
	// inside it.
	it->second.looperToken = looperToken;
	it->second.port = std::move(port);
}

status_t HandlerTable::Resolve(int32 handlerToken, int32 looperToken,
	std::shared_ptr<LooperPort>* port, int32* queueToken, int32* resolvedLooper) const
{
	std::lock_guard<std::mutex> guard(fLock);
	int32 target = looperToken;
	if (handlerToken != B_PREFERRED_TOKEN) {
		auto handler = fEntries.find(handlerToken);
		if (handler == fEntries.end()) {
			// Gone: which error depends on whether its looper still exists.
			auto looper = fEntries.find(looperToken);
			if (looperToken >= 0 && (looper == fEntries.end() || looper->second.port.expired()))
				return B_BAD_PORT_ID;
			return B_BAD_HANDLER;
		}
		// For a handler 7 in looper 3, a looperToken of -1 makes the target 3. With looperToken 5
		// the target stays 5 and does not match, so the result is B_BAD_HANDLER while looper 5
		// exists and B_BAD_PORT_ID once it is gone.
		if (target < 0)
			target = handler->second.looperToken;
		if (target < 0)
			return B_BAD_PORT_ID;
		if (handler->second.looperToken != target) {
			auto looper = fEntries.find(target);
			if (looper == fEntries.end() || looper->second.port.expired())
				return B_BAD_PORT_ID;
			return B_BAD_HANDLER;
		}
	}
	auto looper = fEntries.find(target);
	if (looper == fEntries.end())
		return B_BAD_PORT_ID;
	// A plain handler's entry has an empty port, so its token given as a looper's fails here as
	// well.
	std::shared_ptr<LooperPort> found = looper->second.port.lock();
	if (!found)
		return B_BAD_PORT_ID;
	*port = std::move(found);
	*queueToken = handlerToken;
	if (resolvedLooper)
		*resolvedLooper = target;
	return B_OK;
}

// The table does not keep the handler alive once the call has returned.
BHandler* HandlerTable::HandlerIn(int32 handlerToken, int32 looperToken) const
{
	std::lock_guard<std::mutex> guard(fLock);
	auto it = fEntries.find(handlerToken);
	if (it == fEntries.end() || it->second.looperToken != looperToken)
		return nullptr;
	return it->second.handler;
}

BLooper* HandlerTable::LooperFor(int32 looperToken) const
{
	std::lock_guard<std::mutex> guard(fLock);
	auto it = fEntries.find(looperToken);
	return it == fEntries.end() || it->second.port.expired() ? nullptr : it->second.looper;
}

int32 HandlerTable::LooperOf(int32 handlerToken) const
{
	std::lock_guard<std::mutex> guard(fLock);
	auto it = fEntries.find(handlerToken);
	return it == fEntries.end() ? -1 : it->second.looperToken;
}

}  // namespace kit
