// A reference to a directory entry: the device and inode of the folder that holds it and
// the entry's leaf name. A ref to a missing leaf in an existing folder is valid.
#pragma once

#include <string>

#include "kit/support/SupportDefs.h"

struct entry_ref {
	/// Device and inode of the folder that holds the entry.
	int64 device = -1;
	int64 directory = -1;
	/// The entry's leaf name, any bytes but '/' and NUL.
	std::string name;
	/// The folder's path as last seen. Linux cannot turn an inode back into a path, so a
	/// ref carries the path it was made from; it resolves only while that path still
	/// names the same device and inode.
	std::string directoryPath;

	entry_ref() = default;
	entry_ref(int64 dev, int64 dir, const char* leaf, std::string dirPath = {})
		: device(dev), directory(dir), name(leaf ? leaf : ""), directoryPath(std::move(dirPath))
	{
	}

	/// Compares device, folder and leaf; the path hint takes no part.
	bool operator==(const entry_ref& other) const
	{
		return device == other.device && directory == other.directory && name == other.name;
	}
	bool operator!=(const entry_ref& other) const { return !(*this == other); }
};

/// Makes a ref for a path. The final component need not exist, its folder must.
/// Does not follow a final symbolic link. B_ENTRY_NOT_FOUND when the folder is missing.
status_t get_ref_for_path(const char* path, entry_ref* ref);

/// The full path a ref names, checked against its device and inode.
/// B_ENTRY_NOT_FOUND when the folder is gone or its path now names another folder.
status_t entry_ref_to_path(const entry_ref& ref, std::string* path);
