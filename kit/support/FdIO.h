// Whole transfers on a descriptor, and system calls retried when a signal interrupts them.
#pragma once

#include <sys/types.h>

#include <cerrno>
#include <cstddef>

#include "kit/support/SupportDefs.h"

namespace kit {

/// Calls call() again for as long as it fails with EINTR (a negative result and errno
/// EINTR), and returns its last result, errno as that call left it. For a call that
/// either completes or fails (flock, waitpid, accept, one read); a wait with a time limit
/// must work out what is left of its time itself.
template <typename Call>
auto RetryInterrupted(Call&& call) -> decltype(call())
{
	for (;;) {
		auto result = call();
		if (!(result < 0 && errno == EINTR))
			return result;
	}
}

/// Reads size bytes into buffer, going on after short reads and interruptions. B_OK once
/// all are in; B_IO_ERROR when the file ends before; else the error of the read that
/// failed. *done (when given) is the count read in every case.
status_t ReadAll(int fd, void* buffer, size_t size, size_t* done = nullptr);
/// The same from offset on (pread): the descriptor's position is left alone.
status_t ReadAllAt(int fd, void* buffer, size_t size, off_t offset, size_t* done = nullptr);

/// Writes size bytes from bytes, going on after short writes and interruptions. B_OK once
/// all are out; B_IO_ERROR when a write takes nothing; else the error of the write that
/// failed. *done (when given) is the count written in every case.
status_t WriteAll(int fd, const void* bytes, size_t size, size_t* done = nullptr);
/// The same from offset on (pwrite).
status_t WriteAllAt(int fd, const void* bytes, size_t size, off_t offset, size_t* done = nullptr);

}  // namespace kit
