// Where the reply to a delivered message goes. A message shares its route with its copies
// and only asks the route; the messenger code, which sends messages and makes their
// routes, gives each route its behaviour (kit::ReplyRoute).
#pragma once

#include "kit/support/SupportDefs.h"

class BHandler;
class BMessage;

struct MessageReplyRoute {
	virtual ~MessageReplyRoute() = default;

	/// Delivers reply to the sender waiting on this route, or to the route's reply target,
	/// as coming from replyTo. B_BAD_REPLY when there is nobody to reply to,
	/// B_DUPLICATE_REPLY after the first reply.
	virtual status_t SendReply(BMessage* reply, BHandler* replyTo, bigtime_t timeout) = 0;
	/// True while a sender blocks waiting for the reply.
	virtual bool IsSourceWaiting() const = 0;
};
