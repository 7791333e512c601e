/*
 * Shortens text by a binary search over byte lengths, measuring each candidate with its ellipsis.
 */
#include "views/TextFit.h"

#include "core/Utf8Cut.h"
#include "kit/interface/Font.h"

namespace views {

std::string FitWithEllipsis(const std::string& text, const BFont& font, float maxWidth)
{
	static constexpr const char* kEllipsis = "\xE2\x80\xA6";
	if (font.StringWidth(text.c_str()) <= maxWidth)
		return text;
	size_t low = 0;
	size_t high = text.size();
	while (low < high) {
		// Rounded up so that low = middle makes progress: with low 3 and high 4, rounding down
		// would try 3 forever.
		const size_t middle = (low + high + 1) / 2;
		const std::string candidate =
			text.substr(0, core::Utf8PrefixLength(text, middle)) + kEllipsis;
		if (font.StringWidth(candidate.c_str()) <= maxWidth)
			low = middle;
		else
			high = middle - 1;
	}
	return text.substr(0, core::Utf8PrefixLength(text, low)) + kEllipsis;
}

}  // namespace views
