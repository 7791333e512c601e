// Which types the shared MIME database describes.
#pragma once

#include <string>

namespace kit {

/// Whether the shared MIME database describes type itself (an alias is not resolved: the
/// caller passes the canonical type): whether <data folder>/mime/<media>/<subtype>.xml
/// exists in the user's data folder or one of the system's. A string that is no
/// "<media>/<subtype>" of plain names is never registered. The answer for each type is
/// kept for the rest of the process.
bool IsRegisteredMimeType(const std::string& type);

}  // namespace kit
