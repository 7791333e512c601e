// Byte streams: BDataIO reads and writes, BPositionIO adds a position, BMallocIO keeps
// its bytes in memory.
#pragma once

#include <sys/types.h>

#include <string>

#include "kit/support/SupportDefs.h"

/// A sequential stream. Read and Write return the bytes moved or a negative status.
class BDataIO {
public:
	virtual ~BDataIO() = default;
	virtual ssize_t Read(void* buffer, size_t size) = 0;
	virtual ssize_t Write(const void* buffer, size_t size) = 0;
	/// Reads exactly size bytes; B_IO_ERROR when fewer come.
	status_t ReadExactly(void* buffer, size_t size, size_t* bytesRead = nullptr);
	status_t WriteExactly(const void* buffer, size_t size, size_t* bytesWritten = nullptr);
};

/// A stream with a position; seekMode is SEEK_SET, SEEK_CUR or SEEK_END.
class BPositionIO : public BDataIO {
public:
	ssize_t Read(void* buffer, size_t size) override;
	ssize_t Write(const void* buffer, size_t size) override;
	virtual ssize_t ReadAt(off_t position, void* buffer, size_t size) = 0;
	virtual ssize_t WriteAt(off_t position, const void* buffer, size_t size) = 0;
	virtual off_t Seek(off_t position, uint32 seekMode) = 0;
	virtual off_t Position() const = 0;
	virtual status_t SetSize(off_t size);
	virtual status_t GetSize(off_t* size) const;
};

/// A stream over a growing buffer in memory.
class BMallocIO : public BPositionIO {
public:
	ssize_t ReadAt(off_t position, void* buffer, size_t size) override;
	ssize_t WriteAt(off_t position, const void* buffer, size_t size) override;
	off_t Seek(off_t position, uint32 seekMode) override;
	off_t Position() const override;
	status_t SetSize(off_t size) override;
	status_t GetSize(off_t* size) const override;

	const void* Buffer() const { return fData.data(); }
	size_t BufferLength() const { return fData.size(); }

private:
	std::string fData;
	off_t fPosition = 0;
};

/// A read-only stream over memory owned by the caller.
class BMemoryIO : public BPositionIO {
public:
	BMemoryIO(const void* data, size_t size);
	ssize_t ReadAt(off_t position, void* buffer, size_t size) override;
	ssize_t WriteAt(off_t position, const void* buffer, size_t size) override;
	off_t Seek(off_t position, uint32 seekMode) override;
	off_t Position() const override;
	status_t GetSize(off_t* size) const override;

private:
	const char* fData;
	size_t fSize;
	off_t fPosition = 0;
};
