// A regular file opened for reading, writing or both.
#pragma once

#include <sys/types.h>

#include "kit/storage/StorageDefs.h"
#include "kit/support/DataIO.h"
#include "kit/support/Fd.h"

class BEntry;
struct entry_ref;

/// A BPositionIO over an open file; a BMessage flattens into it and unflattens from it.
/// Not copyable; the file is closed when the object goes or is set anew.
class BFile : public BPositionIO {
public:
	BFile() = default;
	/// See SetTo.
	BFile(const char* path, uint32 openMode);
	BFile(const entry_ref* ref, uint32 openMode);
	BFile(const BEntry* entry, uint32 openMode);
	BFile(BFile&& other) noexcept;
	BFile& operator=(BFile&& other) noexcept;
	~BFile() override = default;

	/// Opens the file with an open mode of StorageDefs.h, following links. A file with no
	/// write permission bits at all is refused for writing (B_PERMISSION_DENIED), for the
	/// superuser too, and B_ERASE_FILE never empties a file that was refused. Folders are
	/// refused (B_IS_A_DIRECTORY). Opening never blocks, not even on a FIFO without a
	/// writer (a FIFO opened for writing without a reader fails); reads and writes block
	/// as usual afterwards. The position starts at 0.
	status_t SetTo(const char* path, uint32 openMode);
	status_t SetTo(const entry_ref* ref, uint32 openMode);
	status_t SetTo(const BEntry* entry, uint32 openMode);
	void Unset();
	/// B_OK when open, B_NO_INIT before, the error of the last SetTo after it.
	status_t InitCheck() const { return fStatus; }
	bool IsReadable() const;
	bool IsWritable() const;

	/// Read and Write move the position; with B_OPEN_AT_END writes always append.
	/// Results are the bytes moved or a negative status.
	ssize_t Read(void* buffer, size_t size) override;
	ssize_t Write(const void* buffer, size_t size) override;
	ssize_t ReadAt(off_t position, void* buffer, size_t size) override;
	ssize_t WriteAt(off_t position, const void* buffer, size_t size) override;
	/// The new position, or a negative status.
	off_t Seek(off_t position, uint32 seekMode) override;
	off_t Position() const override;
	status_t SetSize(off_t size) override;
	status_t GetSize(off_t* size) const override;
	/// Writes the file's data through to the disk.
	status_t Sync();
	/// Whether what is open is a regular file (not a FIFO, device or socket).
	bool IsRegular() const;

	/// The descriptor, still owned by the file; -1 when not open.
	int Descriptor() const { return fFd.Get(); }

private:
	kit::Fd fFd;
	uint32 fMode = 0;
	status_t fStatus = B_NO_INIT;
};
