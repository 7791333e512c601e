// entry_ref on Linux: the folder's device and inode plus the path it was last seen at.
#include "kit/storage/EntryRef.h"

#include <sys/stat.h>

#include <cerrno>

#include "kit/storage/EntryResolution.h"
#include "kit/storage/StorageDefs.h"

status_t get_ref_for_path(const char* path, entry_ref* ref)
{
	if (ref == nullptr)
		return B_BAD_VALUE;
	std::string clean;
	status_t status = kit::CleanPath(path, &clean);
	if (status != B_OK)
		return status;

	size_t slash = clean.rfind('/');
	std::string leaf = clean.substr(slash + 1);
	// A final ".." names a folder that only the disk can tell; the root names itself.
	if (leaf == ".." || clean == "/") {
		if ((status = kit::RealPath(clean, &clean)) != B_OK)
			return status;
		slash = clean.rfind('/');
		leaf = clean.substr(slash + 1);
	}
	if (leaf.size() >= B_FILE_NAME_LENGTH)
		return B_NAME_TOO_LONG;

	std::string folder;
	if (clean == "/") {
		folder = "/";
		leaf = ".";
	} else if ((status = kit::RealPath(slash == 0 ? "/" : clean.substr(0, slash), &folder))
		!= B_OK) {
		return status;
	}
	struct stat st;
	if (stat(folder.c_str(), &st) != 0)
		return status_from_errno(errno);
	if (!S_ISDIR(st.st_mode))
		return B_NOT_A_DIRECTORY;
	*ref = entry_ref(int64(st.st_dev), int64(st.st_ino), leaf.c_str(), std::move(folder));
	return B_OK;
}

status_t entry_ref_to_path(const entry_ref& ref, std::string* path)
{
	if (path == nullptr)
		return B_BAD_VALUE;
	kit::Fd folder;
	status_t status = kit::OpenRefFolder(ref, &folder);
	if (status != B_OK)
		return status;
	*path = kit::JoinRefPath(ref);
	return B_OK;
}
