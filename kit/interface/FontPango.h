// Kit-internal: the process's one pango context, through which every thread measures and
// draws text.
#pragma once

#include <pango/pangocairo.h>

#include <mutex>
#include <string>
#include <vector>

#include "kit/interface/Font.h"

namespace kit {

/// Holds the text engine, the pango font map, context and layout that the whole process
/// shares, for as long as it lives: one thread at a time lays out, measures or draws text.
/// Waits for the font set-up (StartFontSetUp) when it still runs, and sets up here when
/// none was started. A leaf lock: nothing else is locked while it is held.
class TextAccess {
public:
	TextAccess();
	TextAccess(const TextAccess&) = delete;
	TextAccess& operator=(const TextAccess&) = delete;

	PangoContext* Context() const;
	/// The shared layout, set to the font and to text (made valid UTF-8; a negative length
	/// means up to the NUL). Valid while this access is held.
	PangoLayout* Layout(const BFont& font, const char* text, int32 length) const;

private:
	std::unique_lock<std::mutex> fHold;
};

/// text as valid UTF-8, invalid bytes replaced by U+FFFD.
std::string ValidUtf8(const char* text, int32 length);

/// How many characters of text no installed font can draw in font (pango's unknown
/// glyphs, drawn as boxes): 0 when fontconfig found a font for every one.
int32 UnknownGlyphCount(const BFont& font, const char* text);
/// The families of the fonts that draw text in font, one for each run of the line, in
/// order: more than one family when fontconfig fell back for some of the characters.
std::vector<std::string> FamiliesDrawing(const BFont& font, const char* text);

}  // namespace kit
