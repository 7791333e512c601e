/*
 * Holds one private, read-only mmap region, which is released before another is taken in.
 */
#include "kit/storage/FileMapping.h"

#include <sys/mman.h>

#include <cerrno>

#include "kit/support/Errors.h"

namespace kit {

FileMapping& FileMapping::operator=(FileMapping&& other) noexcept
{
	if (this != &other) {
		Reset();
		fAddress = std::exchange(other.fAddress, nullptr);
		fSize = std::exchange(other.fSize, 0);
	}
	return *this;
}

status_t FileMapping::SetTo(int fd, size_t size)
{
	Reset();
	// mmap refuses a length of zero, so an empty file succeeds here with Data() null and Size() 0.
	if (size == 0)
		return B_OK;
	void* address = mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
	if (address == MAP_FAILED)
		return status_from_errno(errno);
	fAddress = address;
	fSize = size;
	return B_OK;
}

void FileMapping::Reset()
{
	if (fAddress != nullptr)
		munmap(fAddress, fSize);
	fAddress = nullptr;
	fSize = 0;
}

}  // namespace kit
