// Cutting text to a byte budget without splitting a UTF-8 character.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace core {

/// The length of the longest prefix of text that has at most maxBytes bytes and does not
/// end inside a UTF-8 character (bytes that are not valid UTF-8 count as characters).
size_t Utf8PrefixLength(std::string_view text, size_t maxBytes);

/// text itself when it has at most maxBytes bytes; otherwise its longest prefix that ends
/// at a character boundary and leaves room for "…", followed by "…", so the result never
/// exceeds maxBytes (maxBytes below 3 gives only what fits of the prefix).
std::string CutWithEllipsis(std::string_view text, size_t maxBytes);

/// text with removeBytes bytes (or a few more, to stay on character boundaries) taken out
/// of its middle and "…" put in their place; text itself when removeBytes is 0.
std::string CutInMiddle(std::string_view text, size_t removeBytes);

}  // namespace core
