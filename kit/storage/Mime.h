// Setting a file's type from its name and content.
#pragma once

#include <string>

#include "kit/support/SupportDefs.h"

/// Determines the type of the file at path as the desktop does (the shared MIME database,
/// by name and content) and stores it in the extended attribute "user.mime_type" of the
/// entry itself (a final link is not followed). `recursive` is not supported (folders get
/// no type) and `force` changes nothing: the type is always determined anew.
/// With `synchronous` false the work is queued for one background worker, which finishes
/// its queue before the program exits; the result is then B_OK once queued.
/// Synchronously: B_OK, B_ENTRY_NOT_FOUND for a missing file, or another error. A file
/// system without user attributes is not an error.
status_t update_mime_info(const char* path, int recursive, int synchronous, int force);

namespace kit {

/// The type update_mime_info would store for path, or "" when it cannot be read.
std::string GuessMimeType(const char* path);

/// Waits until every queued update is done. For tests and the program's end.
void FlushMimeUpdates();

}  // namespace kit
