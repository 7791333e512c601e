// Refs for the many paths of one selection, each distinct folder resolved once.
#pragma once

#include <string>
#include <unordered_map>

#include "kit/storage/EntryRef.h"
#include "kit/support/SupportDefs.h"

namespace kit {

/// Makes refs for many paths, as get_ref_for_path does, resolving each distinct folder
/// once: a selection of thousands of files in one folder costs one look-up of the folder
/// instead of one per file. Meant for one pass over one selection; a folder moved during
/// the pass gives refs to where it was when first seen.
class FolderResolver {
public:
	status_t RefForPath(const char* path, entry_ref* ref);

private:
	struct Folder {
		status_t status = B_OK;
		std::string real;
		int64 device = -1;
		int64 inode = -1;
	};
	const Folder& Resolve(const std::string& folder);

	std::unordered_map<std::string, Folder> fFolders;
};

}  // namespace kit
