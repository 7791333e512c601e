// The routes the messenger code gives the messages it sends: the reply goes to a handler
// named by messenger, or to a sender blocked waiting for it. When the last copy of a
// message dies unanswered, a waiting sender gets B_NO_REPLY.
#pragma once

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>

#include "kit/app/Message.h"
#include "kit/app/MessageReplyRoute.h"
#include "kit/app/Messenger.h"

namespace kit {

/// A sender's side of a synchronous send.
struct ReplyWaiter {
	std::mutex mutex;
	std::condition_variable cond;
	bool done = false;
	std::unique_ptr<BMessage> reply;

	/// Hands over the reply (first one wins) and wakes the sender.
	void Finish(std::unique_ptr<BMessage> message);
};

struct ReplyRoute final : MessageReplyRoute {
	/// Asynchronous replies go here when valid.
	BMessenger replyTo;
	/// A sender blocked in SendMessage, or null.
	std::shared_ptr<ReplyWaiter> waiter;
	std::atomic<bool> replied{false};

	ReplyRoute() = default;
	ReplyRoute(const ReplyRoute&) = delete;
	ReplyRoute& operator=(const ReplyRoute&) = delete;
	/// A waiting sender that got no reply gets B_NO_REPLY.
	~ReplyRoute() override;

	status_t SendReply(BMessage* reply, BHandler* replyTo, bigtime_t timeout) override;
	bool IsSourceWaiting() const override;
};

}  // namespace kit

/// The app kit's access to a message's delivery state.
struct MessageDelivery {
	static void SetRoute(BMessage& message, std::shared_ptr<MessageReplyRoute> route)
	{
		message.fReplyRoute = std::move(route);
	}
	static void SetIsReply(BMessage& message, bool isReply) { message.fIsReply = isReply; }
	/// Gives message a route to replyTo (none when null) and marks whether it is a reply.
	static void Prepare(BMessage& message, BHandler* replyTo, bool isReply);
};
