// An eventfd that wakes a thread sleeping in poll().
#pragma once

namespace kit {

/// Owns its descriptor; move-only. Signals coalesce until drained.
class WakeEvent {
public:
	WakeEvent();
	~WakeEvent();
	WakeEvent(WakeEvent&& other) noexcept;
	WakeEvent& operator=(WakeEvent&& other) noexcept;
	WakeEvent(const WakeEvent&) = delete;
	WakeEvent& operator=(const WakeEvent&) = delete;

	/// False when the descriptor could not be made.
	bool IsValid() const { return fFd >= 0; }
	/// The descriptor to poll for reading.
	int Fd() const { return fFd; }
	/// Makes the descriptor readable; safe from any thread.
	void Signal();
	/// Clears it again.
	void Drain();

private:
	int fFd = -1;
};

}  // namespace kit
