/*
 * Keeps messages in arrival order, each with a handler token, and pairs them with an eventfd on
 * which a loop can sleep. An add puts the entry in under the lock and only then writes to the
 * descriptor, so a reader woken by it finds the message. One clear forgets the wakes of several
 * adds, so a reader clears first and then takes messages until none is left. Closing is final:
 * nothing here resets fClosed.
 */
#include "kit/app/MessageQueue.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include <cstdint>

#include "kit/app/AppDefs.h"
#include "kit/app/Message.h"

BMessageQueue::BMessageQueue() : fWake(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}

BMessageQueue::~BMessageQueue() = default;

void BMessageQueue::AddMessage(BMessage* message)
{
	kit_Add(message, B_PREFERRED_TOKEN);
}

void BMessageQueue::RemoveMessage(BMessage* message)
{
	std::lock_guard<std::recursive_mutex> guard(fLock);
	for (auto it = fEntries.begin(); it != fEntries.end(); ++it) {
		if (it->message.get() == message) {
			// Released before the erase, which would otherwise delete the message the caller now
			// owns. A pointer that is not queued changes nothing.
			it->message.release();
			fEntries.erase(it);
			return;
		}
	}
}

BMessage* BMessageQueue::FindMessage(uint32 what, int32 index) const
{
	std::lock_guard<std::recursive_mutex> guard(fLock);
	if (index < 0)
		return nullptr;
	for (const Entry& entry : fEntries) {
		// The index counts down on matches only: for codes A, B, A, asking for A at index 1 gives
		// the third entry.
		if (entry.message->what == what && index-- == 0)
			return entry.message.get();
	}
	return nullptr;
}

BMessage* BMessageQueue::FindMessage(int32 index) const
{
	std::lock_guard<std::recursive_mutex> guard(fLock);
	if (index < 0 || size_t(index) >= fEntries.size())
		return nullptr;
	return fEntries[size_t(index)].message.get();
}

BMessage* BMessageQueue::NextMessage()
{
	int32 token;
	return kit_Next(&token);
}

int32 BMessageQueue::CountMessages() const
{
	std::lock_guard<std::recursive_mutex> guard(fLock);
	return int32(fEntries.size());
}

bool BMessageQueue::IsEmpty() const
{
	std::lock_guard<std::recursive_mutex> guard(fLock);
	return fEntries.empty();
}

bool BMessageQueue::Lock()
{
	fLock.lock();
	return true;
}

void BMessageQueue::Unlock()
{
	fLock.unlock();
}

status_t BMessageQueue::kit_Add(BMessage* message, int32 handlerToken)
{
	// Owned from the start, so each refusal below also deletes the message.
	std::unique_ptr<BMessage> owned(message);
	if (!owned)
		return B_BAD_VALUE;
	// Without its descriptor (the table was full when the queue was made) nothing would
	// ever wake the loop for the message: refuse it rather than keep it for ever.
	if (!fWake.IsValid())
		return B_NO_MORE_FDS;
	{
		std::lock_guard<std::recursive_mutex> guard(fLock);
		if (fClosed)
			return B_BAD_PORT_ID;
		fEntries.push_back(Entry{std::move(owned), handlerToken});
	}
	kit_Wake();
	return B_OK;
}

BMessage* BMessageQueue::kit_Next(int32* handlerToken)
{
	std::lock_guard<std::recursive_mutex> guard(fLock);
	if (fEntries.empty())
		return nullptr;
	Entry entry = std::move(fEntries.front());
	fEntries.pop_front();
	*handlerToken = entry.handlerToken;
	return entry.message.release();
}

void BMessageQueue::kit_Close()
{
	std::deque<Entry> doomed;
	{
		std::lock_guard<std::recursive_mutex> guard(fLock);
		// Set under the same lock as the swap, so no add can slip in between and stay queued.
		fClosed = true;
		doomed.swap(fEntries);
	}
	// Deleted outside the lock: a message's destructor may answer a waiting sender.
}

int BMessageQueue::kit_WakeFD() const
{
	return fWake.Get();
}

void BMessageQueue::kit_ClearWake()
{
	uint64_t count;
	// A read takes the whole count and resets it to zero; the next one fails instead of blocking,
	// which ends the loop.
	while (::read(fWake.Get(), &count, sizeof count) > 0) {
	}
}

void BMessageQueue::kit_Wake()
{
	const uint64_t one = 1;
	// Fails only when the counter is saturated, which still wakes the reader.
	[[maybe_unused]] ssize_t written = ::write(fWake.Get(), &one, sizeof one);
}
