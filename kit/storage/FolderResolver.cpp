/*
 * Splits a cleaned path into parent folder and leaf, then builds the ref from the parent's device,
 * inode and real path. Resolve keeps its answers by folder path, failures included, so a bad
 * folder is not tried again by the same object.
 */
#include "kit/storage/FolderResolver.h"

#include <sys/stat.h>

#include <cerrno>

#include "kit/storage/EntryResolution.h"
#include "kit/storage/StorageDefs.h"

namespace kit {

const FolderResolver::Folder& FolderResolver::Resolve(const std::string& path)
{
	auto known = fFolders.find(path);
	if (known != fFolders.end())
		return known->second;
	Folder folder;
	if (path == "/") {
		folder.real = "/";
	} else {
		folder.status = RealPath(path, &folder.real);
	}
	struct stat st;
	if (folder.status == B_OK) {
		if (stat(folder.real.c_str(), &st) != 0)
			folder.status = status_from_errno(errno);
		else if (!S_ISDIR(st.st_mode))
			folder.status = B_NOT_A_DIRECTORY;
		else {
			folder.device = int64(st.st_dev);
			folder.inode = int64(st.st_ino);
		}
	}
	// The reference handed out stays valid when later folders are added: an unordered_map does not
	// move its elements.
	return fFolders.emplace(path, std::move(folder)).first->second;
}

status_t FolderResolver::RefForPath(const char* path, entry_ref* ref)
{
	if (ref == nullptr)
		return B_BAD_VALUE;
	std::string clean;
	status_t status = CleanPath(path, &clean);
	if (status != B_OK)
		return status;

	size_t slash = clean.rfind('/');
	std::string leaf = clean.substr(slash + 1);
	// A final ".." names a folder that only the disk can tell; the root names itself.
	if (leaf == ".." || clean == "/") {
		if ((status = RealPath(clean, &clean)) != B_OK)
			return status;
		slash = clean.rfind('/');
		// RealPath has replaced the path, so the split is done again.
		leaf = clean.substr(slash + 1);
	}
	if (leaf.size() >= B_FILE_NAME_LENGTH)
		return B_NAME_TOO_LONG;

	// "/a/b" looks up "/a" with leaf "b"; "/a" has its slash at 0 and looks up "/".
	const Folder& folder = Resolve(clean == "/" || slash == 0 ? "/" : clean.substr(0, slash));
	if (folder.status != B_OK)
		return folder.status;
	if (clean == "/")
		leaf = ".";
	*ref = entry_ref(folder.device, folder.inode, leaf.c_str(), folder.real);
	return B_OK;
}

}  // namespace kit
