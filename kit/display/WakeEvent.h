// An eventfd that wakes a thread sleeping in poll().
#pragma once

#include "kit/support/Fd.h"

namespace kit {

/// Owns its descriptor; move-only. Signals coalesce until drained.
class WakeEvent {
public:
	WakeEvent();

	/// False when the descriptor could not be made.
	bool IsValid() const { return fFd.IsValid(); }
	/// The descriptor to poll for reading.
	int Fd() const { return fFd.Get(); }
	/// Makes the descriptor readable; safe from any thread.
	void Signal();
	/// Clears it again.
	void Drain();

private:
	kit::Fd fFd;
};

}  // namespace kit
