// Kit-internal: the per-thread pango context through which fonts are measured and drawn.
#pragma once

#include <pango/pangocairo.h>

#include <string>

#include "kit/interface/Font.h"

namespace kit {

/// The calling thread's pango context (its own font map, shared options), made on first
/// use and freed when the thread ends.
PangoContext* ThreadPangoContext();

/// The calling thread's layout, set to the font and to text (made valid UTF-8; a negative
/// length means up to the NUL). Valid until the next call on this thread.
PangoLayout* ThreadLayout(const BFont& font, const char* text, int32 length);

/// text as valid UTF-8, invalid bytes replaced by U+FFFD.
std::string ValidUtf8(const char* text, int32 length);

}  // namespace kit
