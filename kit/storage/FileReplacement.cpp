#include "kit/storage/FileReplacement.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>

#include "kit/kernel/Fd.h"
#include "kit/storage/EntryResolution.h"
#include "kit/storage/File.h"

namespace kit {

status_t WriteFileAtomically(const char* path, const void* bytes, size_t size)
{
	if (path == nullptr || (bytes == nullptr && size > 0))
		return B_BAD_VALUE;
	std::string target;
	status_t status = CleanPath(path, &target);
	if (status != B_OK)
		return status;

	// Replace what a link names, not the link: users keep settings in linked folders.
	struct stat st;
	if (lstat(target.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
		std::string resolved;
		if (RealPath(target, &resolved) == B_OK)
			target = resolved;
	}
	mode_t mode = 0644;
	if (stat(target.c_str(), &st) == 0) {
		BFile probe(target.c_str(), B_WRITE_ONLY);
		if (probe.InitCheck() != B_OK)
			return probe.InitCheck();
		mode = st.st_mode & 07777;
	}

	size_t slash = target.rfind('/');
	std::string folder = slash == 0 ? "/" : target.substr(0, slash);
	// A leaf may be 255 bytes; the temporary name must fit too.
	std::string temporary = folder + "/." + target.substr(slash + 1, 200) + ".XXXXXX";
	Fd fd(mkostemp(temporary.data(), O_CLOEXEC));
	if (!fd.IsValid())
		return status_from_errno(errno);

	const char* data = static_cast<const char*>(bytes);
	size_t done = 0;
	while (status == B_OK && done < size) {
		ssize_t n = write(fd.Get(), data + done, size - done);
		if (n < 0 && errno == EINTR)
			continue;
		if (n <= 0)
			status = n < 0 ? status_from_errno(errno) : B_IO_ERROR;
		else
			done += size_t(n);
	}
	if (status == B_OK && fchmod(fd.Get(), mode) != 0)
		status = status_from_errno(errno);
	if (status == B_OK && fsync(fd.Get()) != 0)
		status = status_from_errno(errno);
	if (status == B_OK && close(fd.Release()) != 0)
		status = status_from_errno(errno);
	if (status == B_OK && rename(temporary.c_str(), target.c_str()) != 0)
		status = status_from_errno(errno);
	if (status != B_OK) {
		unlink(temporary.c_str());
		return status;
	}
	// Makes the rename itself durable; a failure here loses nothing already written.
	Fd dir(open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
	if (dir.IsValid())
		fsync(dir.Get());
	return B_OK;
}

}  // namespace kit
