// entry_ref on Linux: the folder's device and inode plus the path it was last seen at.
#include "kit/storage/EntryRef.h"

#include <sys/stat.h>

#include <cerrno>

#include "kit/storage/EntryResolution.h"
#include "kit/storage/FolderResolver.h"
#include "kit/storage/StorageDefs.h"

status_t get_ref_for_path(const char* path, entry_ref* ref)
{
	kit::FolderResolver resolver;
	return resolver.RefForPath(path, ref);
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
