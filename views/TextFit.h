// Cutting a line of text to a width in pixels.
#pragma once

#include <string>

class BFont;

namespace views {

/// text when it fits maxWidth in font; otherwise its longest prefix ending at a character
/// boundary that fits with "…" after it.
std::string FitWithEllipsis(const std::string& text, const BFont& font, float maxWidth);

}  // namespace views
