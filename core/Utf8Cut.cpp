/*
 * Shortens text by bytes while keeping UTF-8 characters whole. Utf8PrefixLength steps a cut back
 * over continuation bytes; CutWithEllipsis calls it with the budget less the ellipsis's three
 * bytes, and CutInMiddle uses it for the head but steps the tail forward.
 */
#include "core/Utf8Cut.h"

namespace core {

namespace {

constexpr std::string_view kEllipsis = "\xE2\x80\xA6";

bool IsContinuation(unsigned char byte)
{
	return (byte & 0xC0) == 0x80;
}

}  // namespace

size_t Utf8PrefixLength(std::string_view text, size_t maxBytes)
{
	if (text.size() <= maxBytes)
		return text.size();
	// A character has at most three continuation bytes; a longer run is not UTF-8 and
	// may be cut anywhere.
	for (size_t back = 0; back <= 3 && back <= maxBytes; back++) {
		size_t cut = maxBytes - back;
		// Looks at the first byte left out, which must start a character. For "aé" and 2 bytes,
		// byte 2 is a continuation and byte 1 is not, giving 1.
		if (!IsContinuation(static_cast<unsigned char>(text[cut])))
			return cut;
	}
	return maxBytes;
}

std::string CutWithEllipsis(std::string_view text, size_t maxBytes)
{
	if (text.size() <= maxBytes)
		return std::string(text);
	if (maxBytes < kEllipsis.size())
		return std::string(text.substr(0, Utf8PrefixLength(text, maxBytes)));
	std::string cut(text.substr(0, Utf8PrefixLength(text, maxBytes - kEllipsis.size())));
	cut += kEllipsis;
	return cut;
}

std::string CutInMiddle(std::string_view text, size_t removeBytes)
{
	if (removeBytes == 0)
		return std::string(text);
	if (removeBytes >= text.size())
		return std::string(kEllipsis);
	const size_t kept = text.size() - removeBytes;
	// The head gets the odd byte: 10 ASCII bytes less 3 keep 7, 4 before the mark and 3 after.
	const size_t head = Utf8PrefixLength(text, kept - kept / 2);
	size_t tail = head + removeBytes;
	while (tail < text.size() && IsContinuation(static_cast<unsigned char>(text[tail])))
		tail++;
	return std::string(text.substr(0, head)) + std::string(kEllipsis)
		+ std::string(text.substr(tail));
}

}  // namespace core
