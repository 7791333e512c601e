#include "kit/display/WakeEvent.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include <cstdint>

namespace kit {

WakeEvent::WakeEvent() : fFd(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}

void WakeEvent::Signal()
{
	uint64_t one = 1;
	// A full counter is already readable, so a failed write loses nothing.
	[[maybe_unused]] ssize_t n = write(fFd.Get(), &one, sizeof(one));
}

void WakeEvent::Drain()
{
	uint64_t value;
	[[maybe_unused]] ssize_t n = read(fFd.Get(), &value, sizeof(value));
}

}  // namespace kit
