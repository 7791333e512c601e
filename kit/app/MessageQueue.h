// A looper's queue of messages waiting to be dispatched, oldest first. The queue owns the
// messages in it. Every call is thread-safe; Lock/Unlock keep a sequence of calls atomic.
#pragma once

#include <deque>
#include <memory>
#include <mutex>

#include "kit/support/Fd.h"
#include "kit/support/SupportDefs.h"

class BMessage;

class BMessageQueue {
public:
	BMessageQueue();
	/// Deletes the messages still in the queue.
	~BMessageQueue();

	BMessageQueue(const BMessageQueue&) = delete;
	BMessageQueue& operator=(const BMessageQueue&) = delete;

	/// Appends a message, taking ownership; it goes to the looper's preferred handler.
	void AddMessage(BMessage* message);
	/// Takes a message out of the queue without deleting it; the caller then owns it.
	void RemoveMessage(BMessage* message);
	/// The index-th message (0 the oldest) whose what code is what, or null.
	BMessage* FindMessage(uint32 what, int32 index = 0) const;
	/// The index-th message, or null.
	BMessage* FindMessage(int32 index) const;
	/// Takes the oldest message out; null when empty. The caller owns it.
	BMessage* NextMessage();
	int32 CountMessages() const;
	bool IsEmpty() const;

	/// Recursive on the calling thread.
	bool Lock();
	void Unlock();

	// Kit side ------------------------------------------------------------------------------
	/// Appends a message for the handler with that token. B_BAD_PORT_ID, and the message
	/// is deleted, once the queue is closed; B_NO_MORE_FDS when the queue has no wake
	/// descriptor (kit_WakeFD() < 0).
	status_t kit_Add(BMessage* message, int32 handlerToken);
	/// Takes the oldest message out with its handler token.
	BMessage* kit_Next(int32* handlerToken);
	/// Refuses further messages and deletes those queued.
	void kit_Close();
	/// Readable while messages may be waiting (an eventfd); the loop sleeps on it.
	int kit_WakeFD() const;
	/// Clears the wake descriptor; call before checking for messages again.
	void kit_ClearWake();
	/// Makes the wake descriptor readable without adding a message.
	void kit_Wake();

private:
	struct Entry {
		std::unique_ptr<BMessage> message;
		int32 handlerToken;
	};

	mutable std::recursive_mutex fLock;
	std::deque<Entry> fEntries;
	bool fClosed = false;
	kit::Fd fWake;
};
