/*
 * Opens a file from a path, ref or entry and moves bytes through its descriptor. An entry is
 * turned into a ref, a ref into a path, and the path form of SetTo does the opening, so the rules
 * on modes and permissions live there. fStatus gates the rest: the I/O methods return it unless it
 * is B_OK, and SetTo makes it B_OK only after the descriptor and mode are stored.
 */
#include "kit/storage/File.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <utility>

#include "kit/storage/Entry.h"
#include "kit/storage/EntryRef.h"
#include "kit/support/FdIO.h"

namespace {

// What BDataIO::Write promises: a short count when a write fails after some bytes, else
// the error.
ssize_t WrittenOrError(status_t status, size_t done)
{
	// If 10 bytes are asked for and the write fails after 4, the result is 4 and the status is
	// dropped; failing before the first byte returns the status.
	return status == B_OK || done > 0 ? ssize_t(done) : status;
}

status_t OpenFlags(uint32 mode, int* flags)
{
	switch (mode & B_ACCESS_MODE_MASK) {
		case B_READ_ONLY: *flags = O_RDONLY; break;
		case B_WRITE_ONLY: *flags = O_WRONLY; break;
		case B_READ_WRITE: *flags = O_RDWR; break;
		default: return B_BAD_VALUE;
	}
	// Never blocks on opening: a FIFO or device at the path must not hold the caller.
	*flags |= O_CLOEXEC | O_NOCTTY | O_NONBLOCK;
	if (mode & B_OPEN_AT_END)
		*flags |= O_APPEND;
	return B_OK;
}

}  // namespace

BFile::BFile(const char* path, uint32 openMode)
{
	SetTo(path, openMode);
}

BFile::BFile(const entry_ref* ref, uint32 openMode)
{
	SetTo(ref, openMode);
}

BFile::BFile(const BEntry* entry, uint32 openMode)
{
	SetTo(entry, openMode);
}

// The source is left at B_NO_INIT, so its methods refuse instead of using the descriptor that
// moved away. Its fMode stays as it was, but IsReadable and IsWritable look at that only after
// fStatus.
BFile::BFile(BFile&& other) noexcept
	: fFd(std::move(other.fFd)),
	  fMode(other.fMode),
	  fStatus(std::exchange(other.fStatus, B_NO_INIT))
{
}

BFile& BFile::operator=(BFile&& other) noexcept
{
	if (this != &other) {
		fFd = std::move(other.fFd);
		fMode = other.fMode;
		fStatus = std::exchange(other.fStatus, B_NO_INIT);
	}
	return *this;
}

status_t BFile::SetTo(const char* path, uint32 openMode)
{
	Unset();
	if (path == nullptr || path[0] == '\0')
		return fStatus = B_BAD_VALUE;
	int flags;
	if (status_t status = OpenFlags(openMode, &flags); status != B_OK)
		return fStatus = status;
	bool writing = (flags & O_ACCMODE) != O_RDONLY;

	// Open first without creating, so that we know whether the file is ours: only a file
	// that already existed is checked for write permission.
	kit::Fd fd;
	bool created = false;
	// Another process may create the file between the plain open that finds nothing and the
	// exclusive create that then finds something, or remove it again, so the pair is retried. The
	// limit ends the case where the two keep disagreeing, such as a link to nothing.
	for (int attempt = 0; attempt < 8 && !fd.IsValid(); attempt++) {
		// An exclusive open skips the plain one and gets a single try, as finding a file is
		// already the answer.
		bool exclusive = (openMode & B_CREATE_FILE) && (openMode & B_FAIL_IF_EXISTS);
		if (!exclusive) {
			fd.Reset(open(path, flags));
			if (fd.IsValid() || errno != ENOENT || !(openMode & B_CREATE_FILE))
				break;
		}
		fd.Reset(open(path, flags | O_CREAT | O_EXCL, 0666));
		created = fd.IsValid();
		if (!fd.IsValid() && (errno != EEXIST || exclusive))
			break;
	}
	if (!fd.IsValid())
		return fStatus = status_from_errno(errno);

	struct stat st;
	if (fstat(fd.Get(), &st) != 0)
		return fStatus = status_from_errno(errno);
	// Reads and writes block as usual once the file is open.
	if (fcntl(fd.Get(), F_SETFL, fcntl(fd.Get(), F_GETFL) & ~O_NONBLOCK) != 0)
		return fStatus = status_from_errno(errno);
	if (S_ISDIR(st.st_mode))
		return fStatus = B_IS_A_DIRECTORY;
	// The superuser may write anything; a file marked read-only for everyone stays so.
	if (writing && !created && S_ISREG(st.st_mode) && (st.st_mode & 0222) == 0)
		return fStatus = B_PERMISSION_DENIED;
	// Emptying waits until the checks above have passed; O_TRUNC in the open call would have
	// cleared a file that is then refused.
	if (writing && (openMode & B_ERASE_FILE) && !created && ftruncate(fd.Get(), 0) != 0)
		return fStatus = status_from_errno(errno);

	// Until here the descriptor is held in a local, so an early return closes it and leaves the
	// object unset apart from the error.
	fFd = std::move(fd);
	fMode = openMode;
	return fStatus = B_OK;
}

status_t BFile::SetTo(const entry_ref* ref, uint32 openMode)
{
	Unset();
	if (ref == nullptr)
		return fStatus = B_BAD_VALUE;
	std::string path;
	if (status_t status = entry_ref_to_path(*ref, &path); status != B_OK)
		return fStatus = status;
	return SetTo(path.c_str(), openMode);
}

status_t BFile::SetTo(const BEntry* entry, uint32 openMode)
{
	Unset();
	entry_ref ref;
	if (entry == nullptr)
		return fStatus = B_BAD_VALUE;
	if (status_t status = entry->GetRef(&ref); status != B_OK)
		return fStatus = status;
	return SetTo(&ref, openMode);
}

void BFile::Unset()
{
	fFd.Reset();
	fMode = 0;
	fStatus = B_NO_INIT;
}

bool BFile::IsReadable() const
{
	return fStatus == B_OK && (fMode & B_ACCESS_MODE_MASK) != B_WRITE_ONLY;
}

bool BFile::IsWritable() const
{
	return fStatus == B_OK && (fMode & B_ACCESS_MODE_MASK) != B_READ_ONLY;
}

ssize_t BFile::Read(void* buffer, size_t size)
{
	if (fStatus != B_OK)
		return fStatus;
	// 0 means the end of the file, and a count below size is not an error.
	const ssize_t n = kit::RetryInterrupted([&] { return read(fFd.Get(), buffer, size); });
	return n < 0 ? status_from_errno(errno) : n;
}

ssize_t BFile::Write(const void* buffer, size_t size)
{
	if (fStatus != B_OK)
		return fStatus;
	size_t done = 0;
	const status_t status = kit::WriteAll(fFd.Get(), buffer, size, &done);
	return WrittenOrError(status, done);
}

ssize_t BFile::ReadAt(off_t position, void* buffer, size_t size)
{
	if (fStatus != B_OK)
		return fStatus;
	if (position < 0)
		return B_BAD_VALUE;
	const ssize_t n =
		kit::RetryInterrupted([&] { return pread(fFd.Get(), buffer, size, position); });
	return n < 0 ? status_from_errno(errno) : n;
}

ssize_t BFile::WriteAt(off_t position, const void* buffer, size_t size)
{
	if (fStatus != B_OK)
		return fStatus;
	if (position < 0)
		return B_BAD_VALUE;
	size_t done = 0;
	const status_t status = kit::WriteAllAt(fFd.Get(), buffer, size, position, &done);
	return WrittenOrError(status, done);
}

off_t BFile::Seek(off_t position, uint32 seekMode)
{
	if (fStatus != B_OK)
		return fStatus;
	// lseek on Linux knows further modes, which are refused here. Moving past the end is allowed
	// and does not grow the file by itself.
	if (seekMode != SEEK_SET && seekMode != SEEK_CUR && seekMode != SEEK_END)
		return B_BAD_VALUE;
	off_t result = lseek(fFd.Get(), position, int(seekMode));
	return result < 0 ? status_from_errno(errno) : result;
}

off_t BFile::Position() const
{
	if (fStatus != B_OK)
		return fStatus;
	off_t result = lseek(fFd.Get(), 0, SEEK_CUR);
	return result < 0 ? status_from_errno(errno) : result;
}

status_t BFile::SetSize(off_t size)
{
	if (fStatus != B_OK)
		return fStatus;
	if (size < 0)
		return B_BAD_VALUE;
	// Growing fills the new part with zeros; the position does not move, even when it ends up
	// beyond a shorter end.
	return ftruncate(fFd.Get(), size) == 0 ? B_OK : status_from_errno(errno);
}

status_t BFile::GetSize(off_t* size) const
{
	if (size == nullptr)
		return B_BAD_VALUE;
	if (fStatus != B_OK)
		return fStatus;
	struct stat st;
	if (fstat(fFd.Get(), &st) != 0)
		return status_from_errno(errno);
	*size = st.st_size;
	return B_OK;
}

status_t BFile::Sync()
{
	if (fStatus != B_OK)
		return fStatus;
	return fsync(fFd.Get()) == 0 ? B_OK : status_from_errno(errno);
}

bool BFile::IsRegular() const
{
	struct stat st;
	return fStatus == B_OK && fstat(fFd.Get(), &st) == 0 && S_ISREG(st.st_mode);
}
