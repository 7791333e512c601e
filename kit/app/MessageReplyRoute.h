// The link between a delivered message and the sender waiting for its reply. The looper
// layer defines MessageReplyRoute and the two functions below; until a program links that
// layer, weak defaults answer that there is nobody to reply to.
#pragma once

#include "kit/support/SupportDefs.h"

class BHandler;
class BMessage;
struct MessageReplyRoute;

namespace kit {

/// Delivers reply to whoever waits on route, or to replyTo's looper. The looper layer's
/// definition overrides the weak default, which returns B_BAD_REPLY; define it in the same
/// source that creates routes so that it is always linked where routes exist.
status_t SendReplyThroughRoute(MessageReplyRoute& route, BMessage* reply, BHandler* replyTo,
	bigtime_t timeout);

/// True while a sender blocks waiting for the reply; the weak default says false.
bool ReplyRouteSourceWaiting(const MessageReplyRoute& route);

}  // namespace kit
