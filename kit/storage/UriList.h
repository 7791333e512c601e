// Reading the text/uri-list of a drop.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace kit {

/// The local file paths of a text/uri-list: lines split at LF (CR before it dropped),
/// comment lines (#) skipped, only file: URIs whose host is empty, "localhost" or
/// hostname taken, percent-decoded to byte paths. URIs of other schemes or hosts,
/// relative paths, bad escapes and paths with a NUL byte are left out.
std::vector<std::string> ParseFileUriList(std::string_view text, std::string_view hostname);

/// One file: URI for a byte path (the inverse, for drag sources and tests).
std::string FileUriForPath(std::string_view path);

}  // namespace kit
