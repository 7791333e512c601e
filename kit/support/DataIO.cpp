// Streams over memory, and the exact-length helpers every stream shares.
#include "kit/support/DataIO.h"

#include <cstdio>
#include <cstring>
#include <limits>
#include <new>
#include <stdexcept>

namespace {

// New position for a seek, or a negative status when it would land before 0 or overflow.
off_t SeekTarget(off_t position, uint32 seekMode, off_t current, off_t end)
{
	// Each mode only chooses the base to which position is added: with 7 bytes, -2 from SEEK_END
	// gives 5.
	off_t base;
	switch (seekMode) {
		case SEEK_SET: base = 0; break;
		case SEEK_CUR: base = current; break;
		case SEEK_END: base = end; break;
		default: return B_BAD_VALUE;
	}
	off_t target;
	// Positions and errors share the return value, so a negative target must become a status here.
	// A target past the end is allowed.
	if (__builtin_add_overflow(base, position, &target) || target < 0)
		return B_BAD_VALUE;
	return target;
}

// Moves *current as a seek asks and gives the new position; on an error, leaves it.
off_t SeekTo(off_t* current, off_t position, uint32 seekMode, off_t end)
{
	off_t target = SeekTarget(position, seekMode, *current, end);
	if (target < 0)
		return target;
	*current = target;
	return target;
}

// A read at position of the bytes data holds; past their end, nothing.
ssize_t ReadFromBytes(const char* data, size_t dataSize, off_t position, void* buffer, size_t size)
{
	if (position < 0 || (size > 0 && !buffer))
		return B_BAD_VALUE;
	// This also covers an empty stream, whose data may be null: every position is at or past its
	// end, so data is never touched.
	if (static_cast<uint64>(position) >= dataSize)
		return 0;
	size_t available = dataSize - static_cast<size_t>(position);
	// A read near the end is cut short: at position 5 of 7 bytes, asking for 4 gives 2.
	size_t n = size < available ? size : available;
	std::memcpy(buffer, data + position, n);
	return static_cast<ssize_t>(n);
}

// Repeats transfer(bytes done so far) until size bytes have moved; interruptions are
// retried, and an end before size is an I/O error.
template <typename Transfer>
status_t TransferExactly(Transfer transfer, size_t size, size_t* transferred)
{
	// With size 0 the loop never runs and the result is B_OK without a call to the stream.
	size_t done = 0;
	status_t status = B_OK;
	while (done < size) {
		ssize_t n = transfer(done);
		if (n < 0) {
			// Nothing moved, so the same offset is tried again.
			if (n == B_INTERRUPTED)
				continue;
			status = static_cast<status_t>(n);
			break;
		}
		// Treating 0 as the end also keeps the loop from spinning on a stream that makes no
		// progress.
		if (n == 0) {
			status = B_IO_ERROR;
			break;
		}
		done += static_cast<size_t>(n);
	}
	// The count is stored on failure too, so the caller learns how much moved before the error.
	if (transferred)
		*transferred = done;
	return status;
}

}  // namespace

// Each round asks only for what is still missing and places it behind the bytes already read.
status_t BDataIO::ReadExactly(void* buffer, size_t size, size_t* bytesRead)
{
	return TransferExactly(
		[&](size_t done) { return Read(static_cast<char*>(buffer) + done, size - done); }, size,
		bytesRead);
}

status_t BDataIO::WriteExactly(const void* buffer, size_t size, size_t* bytesWritten)
{
	return TransferExactly(
		[&](size_t done) { return Write(static_cast<const char*>(buffer) + done, size - done); },
		size, bytesWritten);
}

// Built from Position, ReadAt and Seek, so a derived stream need only supply those. The position
// moves by the bytes really read, and stays put at the end or on an error.
ssize_t BPositionIO::Read(void* buffer, size_t size)
{
	off_t position = Position();
	if (position < 0)
		return static_cast<ssize_t>(position);
	ssize_t n = ReadAt(position, buffer, size);
	if (n > 0)
		Seek(position + n, SEEK_SET);
	return n;
}

// Mirrors Read: after a short write the position stands behind the last byte taken, where the next
// call continues.
ssize_t BPositionIO::Write(const void* buffer, size_t size)
{
	off_t position = Position();
	if (position < 0)
		return static_cast<ssize_t>(position);
	ssize_t n = WriteAt(position, buffer, size);
	if (n > 0)
		Seek(position + n, SEEK_SET);
	return n;
}

// The default for streams of fixed size; those that can be resized override it.
status_t BPositionIO::SetSize(off_t)
{
	return B_NOT_SUPPORTED;
}

status_t BPositionIO::GetSize(off_t* size) const
{
	if (!size)
		return B_BAD_VALUE;
	// A generic stream learns its size by seeking; the position is put back afterwards.
	auto* self = const_cast<BPositionIO*>(this);
	off_t current = Position();
	if (current < 0)
		return static_cast<status_t>(current);
	off_t end = self->Seek(0, SEEK_END);
	// Restored before end is checked, so that a failed seek to the end also goes through the
	// restore.
	self->Seek(current, SEEK_SET);
	if (end < 0)
		return static_cast<status_t>(end);
	*size = end;
	return B_OK;
}

// BMallocIO ---------------------------------------------------------------------------

ssize_t BMallocIO::ReadAt(off_t position, void* buffer, size_t size)
{
	return ReadFromBytes(fData.data(), fData.size(), position, buffer, size);
}

ssize_t BMallocIO::WriteAt(off_t position, const void* buffer, size_t size)
{
	if (position < 0 || (size > 0 && !buffer))
		return B_BAD_VALUE;
	if (size == 0)
		return 0;
	// The return type cannot count higher than this, so a larger request becomes a short write.
	if (size > static_cast<size_t>(std::numeric_limits<ssize_t>::max()))
		size = static_cast<size_t>(std::numeric_limits<ssize_t>::max());
	uint64 end;
	// Computed in 64 bits and checked before the resize: a sum that wrapped would look like a
	// small end and leave the copy running outside the buffer.
	if (__builtin_add_overflow(static_cast<uint64>(position), size, &end) || end > fData.max_size())
		return B_NO_MEMORY;
	// The buffer only ever grows here. Writing 1 byte at 6 into 3 bytes gives end 7, with zeros at
	// 3 to 5. Exceptions become a status, as callers expect from the other failures.
	try {
		// A write past the end fills the gap with zeros.
		if (end > fData.size())
			fData.resize(static_cast<size_t>(end));
	} catch (const std::bad_alloc&) {
		return B_NO_MEMORY;
	} catch (const std::length_error&) {
		return B_NO_MEMORY;
	}
	std::memcpy(fData.data() + position, buffer, size);
	return static_cast<ssize_t>(size);
}

off_t BMallocIO::Seek(off_t position, uint32 seekMode)
{
	return SeekTo(&fPosition, position, seekMode, static_cast<off_t>(fData.size()));
}

off_t BMallocIO::Position() const
{
	return fPosition;
}

// Growing adds zeros and shrinking drops the tail. The position is left alone, so it may end up
// past the new end: a read there gives 0, and a write fills the gap first.
status_t BMallocIO::SetSize(off_t size)
{
	if (size < 0)
		return B_BAD_VALUE;
	if (static_cast<uint64>(size) > fData.max_size())
		return B_NO_MEMORY;
	try {
		fData.resize(static_cast<size_t>(size));
	} catch (const std::bad_alloc&) {
		return B_NO_MEMORY;
	} catch (const std::length_error&) {
		return B_NO_MEMORY;
	}
	return B_OK;
}

// Overrides the seeking default, since the size is known without touching the position.
status_t BMallocIO::GetSize(off_t* size) const
{
	if (!size)
		return B_BAD_VALUE;
	*size = static_cast<off_t>(fData.size());
	return B_OK;
}

// BMemoryIO ---------------------------------------------------------------------------

BMemoryIO::BMemoryIO(const void* data, size_t size)
	: fData(static_cast<const char*>(data)), fSize(data ? size : 0)
{
}

ssize_t BMemoryIO::ReadAt(off_t position, void* buffer, size_t size)
{
	return ReadFromBytes(fData, fSize, position, buffer, size);
}

ssize_t BMemoryIO::WriteAt(off_t, const void*, size_t)
{
	// Write passes through here as well, so this one refusal makes the whole stream read-only.
	return B_NOT_ALLOWED;
}

off_t BMemoryIO::Seek(off_t position, uint32 seekMode)
{
	return SeekTo(&fPosition, position, seekMode, static_cast<off_t>(fSize));
}

off_t BMemoryIO::Position() const
{
	return fPosition;
}

status_t BMemoryIO::GetSize(off_t* size) const
{
	if (!size)
		return B_BAD_VALUE;
	*size = static_cast<off_t>(fSize);
	return B_OK;
}
