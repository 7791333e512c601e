// Signals that ask the program to end (SIGTERM at logout, SIGHUP, SIGINT), turned into a
// call on a thread of their own, where the program may lock, post and wait as anywhere
// else: no work is done inside a signal handler.
#pragma once

#include <functional>
#include <initializer_list>

#include "kit/support/SupportDefs.h"

namespace kit {

class SignalWatcher {
public:
	using Handler = std::function<void(int signal)>;

	/// Blocks signals in the calling thread, and so in every thread it starts afterwards
	/// (call it first in main, before any thread), and starts the watching thread, which
	/// calls handler once for each of them that arrives. Programs the kit starts get the
	/// signals back unblocked. Only once per process.
	static status_t Start(std::initializer_list<int> signals, Handler handler);
};

}  // namespace kit
