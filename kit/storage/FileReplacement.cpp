#include "kit/storage/FileReplacement.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "kit/storage/EntryResolution.h"
#include "kit/storage/File.h"
#include "kit/support/Fd.h"
#include "kit/support/FdIO.h"

namespace kit {

namespace {

std::string FolderOf(const std::string& target)
{
	size_t slash = target.rfind('/');
	return slash == 0 ? "/" : target.substr(0, slash);
}

// Writes bytes to a new file beside target (hidden, created exclusively) and syncs it; its
// path goes to *temporary. Nothing is left behind on failure.
status_t WriteBeside(const std::string& target, const void* bytes, size_t size, mode_t mode,
	std::string* temporary)
{
	// A leaf may be 255 bytes; the temporary name must fit too.
	*temporary = FolderOf(target) + "/." + target.substr(target.rfind('/') + 1, 200) + ".XXXXXX";
	Fd fd(mkostemp(temporary->data(), O_CLOEXEC));
	if (!fd.IsValid())
		return status_from_errno(errno);

	status_t status = WriteAll(fd.Get(), bytes, size);
	if (status == B_OK && fchmod(fd.Get(), mode) != 0)
		status = status_from_errno(errno);
	if (status == B_OK && fsync(fd.Get()) != 0)
		status = status_from_errno(errno);
	if (status == B_OK && close(fd.Release()) != 0)
		status = status_from_errno(errno);
	if (status != B_OK)
		unlink(temporary->c_str());
	return status;
}

// Makes a rename or link into the folder durable; a failure here loses nothing written.
void SyncFolderOf(const std::string& target)
{
	Fd dir(open(FolderOf(target).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
	if (dir.IsValid())
		fsync(dir.Get());
}

// The process's umask, read without setting it (umask(2) would change it for every thread
// and for programs started meanwhile).
mode_t CurrentUmask()
{
	FILE* status = fopen("/proc/self/status", "re");
	mode_t mask = 022;
	if (status == nullptr)
		return mask;
	char line[256];
	while (fgets(line, sizeof line, status) != nullptr) {
		unsigned value;
		if (sscanf(line, "Umask: %o", &value) == 1) {
			mask = mode_t(value) & 0777;
			break;
		}
	}
	fclose(status);
	return mask;
}

}  // namespace

status_t WriteFileAtomically(const char* path, const void* bytes, size_t size, mode_t newMode)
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
	mode_t mode = newMode & 07777;
	if (stat(target.c_str(), &st) == 0) {
		// A FIFO or a device (a link to /dev/zero) is not a file to replace.
		if (S_ISDIR(st.st_mode))
			return B_IS_A_DIRECTORY;
		if (!S_ISREG(st.st_mode))
			return B_NOT_ALLOWED;
		BFile probe(target.c_str(), B_WRITE_ONLY);
		if (probe.InitCheck() != B_OK)
			return probe.InitCheck();
		mode = st.st_mode & 07777;
	}

	std::string temporary;
	status = WriteBeside(target, bytes, size, mode, &temporary);
	if (status != B_OK)
		return status;
	if (rename(temporary.c_str(), target.c_str()) != 0) {
		status = status_from_errno(errno);
		unlink(temporary.c_str());
		return status;
	}
	SyncFolderOf(target);
	return B_OK;
}

status_t CreateFileWhole(const char* path, const void* bytes, size_t size)
{
	if (path == nullptr || (bytes == nullptr && size > 0))
		return B_BAD_VALUE;
	std::string target;
	status_t status = CleanPath(path, &target);
	if (status != B_OK)
		return status;
	struct stat st;
	if (lstat(target.c_str(), &st) == 0)
		return B_FILE_EXISTS;

	std::string temporary;
	status = WriteBeside(target, bytes, size, 0666 & ~CurrentUmask(), &temporary);
	if (status != B_OK)
		return status;
	// link, unlike rename, never replaces what appeared at path meanwhile.
	if (link(temporary.c_str(), target.c_str()) != 0)
		status = errno == EEXIST ? B_FILE_EXISTS : status_from_errno(errno);
	unlink(temporary.c_str());
	if (status == B_OK)
		SyncFolderOf(target);
	return status;
}

}  // namespace kit
