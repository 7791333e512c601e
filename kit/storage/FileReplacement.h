// Replacing a file's content all at once, so that a crash leaves the old or the new.
#pragma once

#include <cstddef>

#include "kit/support/SupportDefs.h"

namespace kit {

/// Writes bytes to a new file beside path (same folder, created exclusively, with the old
/// file's permissions or 0644), syncs it and renames it over path. A final link at path
/// is followed, so the file it names is replaced and the link kept. Fails without
/// touching the old file when the folder cannot be written or the old file is one BFile
/// would refuse to open for writing (B_PERMISSION_DENIED).
status_t WriteFileAtomically(const char* path, const void* bytes, size_t size);

}  // namespace kit
