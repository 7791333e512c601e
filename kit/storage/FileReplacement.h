// Replacing or creating a file's content all at once, so that a crash or a full disk
// leaves the old content or the new, never a part.
#pragma once

#include <sys/types.h>

#include <cstddef>

#include "kit/support/SupportDefs.h"

namespace kit {

/// Writes bytes to a new file beside path (same folder, created exclusively, with the old
/// file's permissions or, when there is none, newMode), syncs it and renames it over path. A final link at path
/// is followed, so the file it names is replaced and the link kept. Fails without
/// touching the old file when the folder cannot be written or the old file is one BFile
/// would refuse to open for writing (B_PERMISSION_DENIED), and refuses anything but a
/// regular file at path (B_NOT_ALLOWED): a FIFO or device is never replaced.
status_t WriteFileAtomically(const char* path, const void* bytes, size_t size,
	mode_t newMode = 0644);

/// Creates path with bytes only when nothing (not even a broken link) is there: the bytes
/// go to a new file beside path first, which is linked into place once it is complete and
/// synced. B_FILE_EXISTS when something is at path, which is then left as it is; on any
/// failure (a full disk) nothing is left at path or beside it.
status_t CreateFileWhole(const char* path, const void* bytes, size_t size);

}  // namespace kit
