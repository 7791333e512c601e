// Path text and folder checks shared by refs, entries, paths and files.
#pragma once

#include <string>

#include "kit/storage/EntryRef.h"
#include "kit/support/Fd.h"
#include "kit/support/SupportDefs.h"

namespace kit {

/// Makes path absolute (joined to the working directory) and drops what has no meaning:
/// repeated "/", "." components and a trailing "/". ".." stays. B_BAD_VALUE for a null
/// or empty path.
status_t CleanPath(const char* path, std::string* clean);

/// Whether a cleaned path holds a ".." component.
bool HasParentComponent(const std::string& path);

/// B_NAME_TOO_LONG when a component exceeds 255 bytes or the path B_PATH_NAME_LENGTH - 1.
status_t CheckPathLimits(const std::string& path);

/// The path with every link and ".." resolved; the path must exist.
status_t RealPath(const std::string& path, std::string* real);

/// Opens the ref's folder (O_PATH) after checking that its path still names the ref's
/// device and inode. B_ENTRY_NOT_FOUND when it does not; B_BAD_VALUE for a leaf name that
/// could leave the folder ("", "..", or one holding "/").
status_t OpenRefFolder(const entry_ref& ref, Fd* folder);

/// The path of a ref's entry, from its folder path and leaf, without checking the disk.
std::string JoinRefPath(const entry_ref& ref);

}  // namespace kit
