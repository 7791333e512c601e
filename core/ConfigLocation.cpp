/*
 * LocateConfigFile only works out a path, while MakeConfigFolder changes the disk and takes such a
 * path just before a write.
 */
#include "core/ConfigLocation.h"

#include <sys/stat.h>

#include <cerrno>
#include <string>

namespace core {

status_t LocateConfigFile(directory_which which, const char* leaf, BPath* path)
{
	status_t status = find_directory(which, path, false, nullptr);
	if (status != B_OK) {
		std::string fallback = kit::FallbackConfigDirectory();
		if (fallback.empty())
			return B_ENTRY_NOT_FOUND;
		status = path->SetTo(fallback.c_str());
		if (status != B_OK)
			return status;
	}
	return path->Append(leaf);
}

status_t MakeConfigFolder(const BPath& file)
{
	BPath folder;
	status_t status = file.GetParent(&folder);
	if (status != B_OK)
		return status;
	if (::mkdir(folder.Path(), 0700) == 0) {
		// The umask may have taken bits the rules ask for; a new folder gets exactly 0700.
		::chmod(folder.Path(), 0700);
		return B_OK;
	}
	// EEXIST says only that the name is taken, perhaps by a plain file, so stat decides; it
	// follows links, so a link to a folder passes.
	if (errno != EEXIST)
		return status_from_errno(errno);
	struct stat st;
	return ::stat(folder.Path(), &st) == 0 && S_ISDIR(st.st_mode) ? B_OK : B_NOT_A_DIRECTORY;
}

}  // namespace core
