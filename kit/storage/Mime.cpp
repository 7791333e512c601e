// File types as the desktop sees them, kept in the "user.mime_type" attribute.
#include "kit/storage/Mime.h"

#include <fcntl.h>
#include <gio/gio.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <memory>

#include "kit/storage/EntryResolution.h"
#include "kit/storage/GText.h"
#include "kit/storage/MimeUpdateQueue.h"
#include "kit/support/Fd.h"
#include "kit/support/FdIO.h"

namespace {

constexpr const char* kAttribute = "user.mime_type";
// The desktop sniffs this much of a file's start.
constexpr size_t kSniffSize = 4096;

using kit::GText;

std::string MimeTypeFor(const char* path, const void* data, size_t size)
{
	GText content(g_content_type_guess(path, static_cast<const guchar*>(data), size, nullptr));
	if (!content)
		return {};
	GText mime(g_content_type_get_mime_type(content.get()));
	return mime ? mime.get() : content.get();
}

// Opens the entry itself, never what a link names, and never blocks on a special file.
status_t OpenEntry(const char* path, kit::Fd* fd, struct stat* st)
{
	if (lstat(path, st) != 0)
		return status_from_errno(errno);
	if (!S_ISREG(st->st_mode) && !S_ISDIR(st->st_mode))
		return B_NOT_SUPPORTED;
	fd->Reset(open(path, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
	if (!fd->IsValid())
		return status_from_errno(errno);
	if (fstat(fd->Get(), st) != 0)
		return status_from_errno(errno);
	return S_ISREG(st->st_mode) || S_ISDIR(st->st_mode) ? B_OK : B_NOT_SUPPORTED;
}

status_t GuessFromEntry(const char* path, const kit::Fd& fd, const struct stat& st,
	std::string* type)
{
	if (S_ISDIR(st.st_mode)) {
		*type = "inode/directory";
		return B_OK;
	}
	char buffer[kSniffSize];
	const ssize_t n =
		kit::RetryInterrupted([&] { return pread(fd.Get(), buffer, sizeof(buffer), 0); });
	if (n < 0)
		return status_from_errno(errno);
	*type = MimeTypeFor(path, buffer, size_t(n));
	return type->empty() ? B_ERROR : B_OK;
}

status_t UpdateNow(const char* path)
{
	kit::Fd fd;
	struct stat st;
	status_t status = OpenEntry(path, &fd, &st);
	// A link or a special file has no type of its own to store.
	if (status == B_NOT_SUPPORTED)
		return B_OK;
	if (status != B_OK)
		return status;
	std::string type;
	if ((status = GuessFromEntry(path, fd, st, &type)) != B_OK)
		return status;
	if (fsetxattr(fd.Get(), kAttribute, type.data(), type.size(), 0) != 0) {
		// File systems without user attributes simply keep no type.
		if (errno == ENOTSUP || errno == EOPNOTSUPP)
			return B_OK;
		return status_from_errno(errno);
	}
	return B_OK;
}

}  // namespace

status_t update_mime_info(const char* path, int recursive, int synchronous, int force)
{
	std::string absolute;
	status_t status = kit::CleanPath(path, &absolute);
	if (status != B_OK)
		return status;
	if (synchronous)
		return UpdateNow(absolute.c_str());

	struct stat st;
	if (lstat(absolute.c_str(), &st) != 0)
		return status_from_errno(errno);
	// Queued with its absolute path: job threads change the working directory.
	kit::MimeUpdateQueue* queue = kit::MimeUpdateQueue::Shared();
	if (queue == nullptr || !queue->Add(absolute))
		return UpdateNow(absolute.c_str());
	return B_OK;
}

namespace kit {

std::string GuessMimeType(const char* path)
{
	std::string absolute;
	if (CleanPath(path, &absolute) != B_OK)
		return {};
	Fd fd;
	struct stat st;
	std::string type;
	if (OpenEntry(absolute.c_str(), &fd, &st) != B_OK
		|| GuessFromEntry(absolute.c_str(), fd, st, &type) != B_OK)
		return {};
	return type;
}

void FlushMimeUpdates()
{
	if (MimeUpdateQueue* queue = MimeUpdateQueue::Shared())
		queue->Flush();
}

}  // namespace kit
