#include "kit/support/FdIO.h"

#include <unistd.h>

namespace kit {

namespace {

// Calls transfer(done) until size bytes have moved; a transfer of nothing is the end of
// the file for a read and a refusal for a write, both B_IO_ERROR.
template <typename Transfer>
status_t TransferAll(size_t size, size_t* doneOut, Transfer transfer)
{
	size_t done = 0;
	status_t status = B_OK;
	while (done < size) {
		const ssize_t n = RetryInterrupted([&] { return transfer(done); });
		if (n <= 0) {
			status = n < 0 ? status_from_errno(errno) : B_IO_ERROR;
			break;
		}
		done += size_t(n);
	}
	if (doneOut != nullptr)
		*doneOut = done;
	return status;
}

}  // namespace

status_t ReadAll(int fd, void* buffer, size_t size, size_t* done)
{
	char* bytes = static_cast<char*>(buffer);
	return TransferAll(size, done, [&](size_t got) { return ::read(fd, bytes + got, size - got); });
}

status_t ReadAllAt(int fd, void* buffer, size_t size, off_t offset, size_t* done)
{
	char* bytes = static_cast<char*>(buffer);
	return TransferAll(size, done,
		[&](size_t got) { return ::pread(fd, bytes + got, size - got, offset + off_t(got)); });
}

status_t WriteAll(int fd, const void* bytes, size_t size, size_t* done)
{
	const char* data = static_cast<const char*>(bytes);
	return TransferAll(size, done, [&](size_t put) { return ::write(fd, data + put, size - put); });
}

status_t WriteAllAt(int fd, const void* bytes, size_t size, off_t offset, size_t* done)
{
	const char* data = static_cast<const char*>(bytes);
	return TransferAll(size, done,
		[&](size_t put) { return ::pwrite(fd, data + put, size - put, offset + off_t(put)); });
}

}  // namespace kit
