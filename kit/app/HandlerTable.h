// The process-wide table of handler tokens: token -> handler, the looper it is in, and
// for loopers their port. Messengers and queues resolve tokens here, under one lock, so
// that a target's deletion and a send never race on a freed object.
#pragma once

#include <memory>
#include <mutex>
#include <unordered_map>

#include "kit/support/SupportDefs.h"

class BHandler;
class BLooper;

namespace kit {

struct LooperPort;

class HandlerTable {
public:
	static HandlerTable& Default();

	/// A new token for handler, never reused within a run.
	int32 Add(BHandler* handler);
	void Remove(int32 token);
	/// Records the looper (its token, -1 for none) the handler is in.
	void SetLooper(int32 handlerToken, int32 looperToken);
	/// Marks a token as a looper's, with its port.
	void SetPort(int32 looperToken, BLooper* looper, std::weak_ptr<LooperPort> port);

	/// Resolves a target: the port of its looper and the token to queue for. looperToken
	/// -1 means the handler's current looper; handlerToken B_PREFERRED_TOKEN the looper's
	/// preferred handler. B_BAD_PORT_ID when the looper is gone, B_BAD_HANDLER when the
	/// handler is gone or in another looper.
	status_t Resolve(int32 handlerToken, int32 looperToken, std::shared_ptr<LooperPort>* port,
		int32* queueToken, int32* resolvedLooper = nullptr) const;

	/// The handler with that token if it is in the looper given; null otherwise.
	BHandler* HandlerIn(int32 handlerToken, int32 looperToken) const;
	/// The looper with that token, or null.
	BLooper* LooperFor(int32 looperToken) const;
	/// The looper token the handler is in, or -1.
	int32 LooperOf(int32 handlerToken) const;

private:
	struct Entry {
		BHandler* handler = nullptr;
		int32 looperToken = -1;
		BLooper* looper = nullptr;  // set for loopers only
		std::weak_ptr<LooperPort> port;
	};

	mutable std::mutex fLock;
	std::unordered_map<int32, Entry> fEntries;
	int32 fNextToken = 1;
};

}  // namespace kit
