// A move-only owner of a file descriptor.
#pragma once

#include <unistd.h>

#include <utility>

namespace kit {

/// Owns one descriptor and closes it when destroyed; -1 means none.
class Fd {
public:
	Fd() = default;
	/// Takes ownership of fd (which may be -1).
	explicit Fd(int fd) : fFd(fd) {}
	Fd(Fd&& other) noexcept : fFd(std::exchange(other.fFd, -1)) {}
	Fd& operator=(Fd&& other) noexcept
	{
		if (this != &other)
			Reset(std::exchange(other.fFd, -1));
		return *this;
	}
	Fd(const Fd&) = delete;
	Fd& operator=(const Fd&) = delete;
	~Fd() { Reset(); }

	/// The descriptor, still owned.
	int Get() const { return fFd; }
	bool IsValid() const { return fFd >= 0; }
	/// Gives up ownership without closing.
	int Release() { return std::exchange(fFd, -1); }
	/// Closes the current descriptor and takes fd.
	void Reset(int fd = -1)
	{
		if (fFd >= 0)
			::close(fFd);
		fFd = fd;
	}

private:
	int fFd = -1;
};

}  // namespace kit
