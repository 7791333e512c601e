#include "kit/display/WakeEvent.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include <cstdint>
#include <utility>

namespace kit {

WakeEvent::WakeEvent() : fFd(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}

WakeEvent::~WakeEvent()
{
	if (fFd >= 0)
		close(fFd);
}

WakeEvent::WakeEvent(WakeEvent&& other) noexcept : fFd(std::exchange(other.fFd, -1)) {}

WakeEvent& WakeEvent::operator=(WakeEvent&& other) noexcept
{
	if (this != &other) {
		if (fFd >= 0)
			close(fFd);
		fFd = std::exchange(other.fFd, -1);
	}
	return *this;
}

void WakeEvent::Signal()
{
	uint64_t one = 1;
	// A full counter is already readable, so a failed write loses nothing.
	[[maybe_unused]] ssize_t n = write(fFd, &one, sizeof(one));
}

void WakeEvent::Drain()
{
	uint64_t value;
	[[maybe_unused]] ssize_t n = read(fFd, &value, sizeof(value));
}

}  // namespace kit
