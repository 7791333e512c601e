// A read-only mapping of a whole file's bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <utility>

#include "kit/support/SupportDefs.h"

namespace kit {

/// Maps the bytes of one file for reading and unmaps them when destroyed; move-only. The
/// file must be replaced, never rewritten in place, while it is mapped (a file cut short
/// under a mapping faults its reader), as the tools that write such files do.
class FileMapping {
public:
	FileMapping() = default;
	FileMapping(FileMapping&& other) noexcept
		: fAddress(std::exchange(other.fAddress, nullptr)), fSize(std::exchange(other.fSize, 0))
	{
	}
	FileMapping& operator=(FileMapping&& other) noexcept;
	FileMapping(const FileMapping&) = delete;
	FileMapping& operator=(const FileMapping&) = delete;
	~FileMapping() { Reset(); }

	/// Maps the first size bytes of the open file fd (which stays the caller's). B_OK, or
	/// the reason (nothing is mapped then); size 0 maps nothing and succeeds.
	status_t SetTo(int fd, size_t size);
	/// Unmaps.
	void Reset();

	const uint8_t* Data() const { return static_cast<const uint8_t*>(fAddress); }
	size_t Size() const { return fSize; }

private:
	void* fAddress = nullptr;
	size_t fSize = 0;
};

}  // namespace kit
