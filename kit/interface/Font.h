// Fonts: a family, a style, a size in pixels and a face, drawn through pango.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "kit/support/SupportDefs.h"

/// Vertical metrics in pixels; leading is the line height less ascent and descent,
/// never negative.
struct font_height {
	float ascent = 0;
	float descent = 0;
	float leading = 0;
};

/// Faces, combinable; B_REGULAR_FACE stands alone.
enum : uint16 {
	B_ITALIC_FACE = 0x0001,
	B_UNDERSCORE_FACE = 0x0002,
	B_NEGATIVE_FACE = 0x0004,
	B_OUTLINED_FACE = 0x0008,
	B_STRIKEOUT_FACE = 0x0010,
	B_BOLD_FACE = 0x0020,
	B_REGULAR_FACE = 0x0040,
};

/// Which properties SetFont copies.
enum : uint32 {
	B_FONT_FAMILY_AND_STYLE = 0x0001,
	B_FONT_SIZE = 0x0002,
	B_FONT_SHEAR = 0x0004,
	B_FONT_ROTATION = 0x0008,
	B_FONT_SPACING = 0x0010,
	B_FONT_ENCODING = 0x0020,
	B_FONT_FACE = 0x0040,
	B_FONT_FLAGS = 0x0080,
	B_FONT_ALL = 0x00ff,
};

typedef struct _PangoFontDescription PangoFontDescription;
class BFont;
namespace kit {
/// A new pango description of the font; the caller frees it.
PangoFontDescription* NewPangoDescription(const BFont& font);
/// The factor by which every font is drawn and measured larger than its size: the
/// desktop's text setting (1 at 96 dpi). Safe from any thread.
void SetTextScale(double scale);
double TextScale();
/// The baseline row (as DrawString takes it) of one line of text in a line of lineHeight
/// pixels from its top: the ascent rounded up, raised where that would leave part of the
/// descent below the line (the next view covers what lies there).
float BaselineInLine(const font_height& metrics, float lineHeight);
}  // namespace kit

enum { B_FONT_FAMILY_LENGTH = 63, B_FONT_STYLE_LENGTH = 63 };
typedef char font_family[B_FONT_FAMILY_LENGTH + 1];
typedef char font_style[B_FONT_STYLE_LENGTH + 1];

/// A font description; a plain value, safe to copy and use on any thread (each thread
/// measures through its own pango context).
class BFont {
public:
	/// The plain font.
	BFont();
	BFont(const BFont& other) = default;
	BFont& operator=(const BFont& other) = default;
	/// A copy of *font, or the plain font for null.
	explicit BFont(const BFont* font);

	/// Size in pixels; values below 1 are raised to 1.
	void SetSize(float size);
	float Size() const { return fSize; }
	/// B_REGULAR_FACE, B_BOLD_FACE, B_ITALIC_FACE (bold and italic combine).
	void SetFace(uint16 face);
	uint16 Face() const { return fFace; }
	/// A fontconfig family ("Sans", "DejaVu Sans"); style null or empty keeps the face.
	/// A style naming "Bold" or "Italic" sets the face to match.
	status_t SetFamilyAndStyle(const char* family, const char* style);
	void GetFamilyAndStyle(font_family* family, font_style* style) const;

	/// Ascent, descent and leading from the font's metrics, in pixels.
	void GetHeight(font_height* height) const;
	/// The width the text takes when drawn, in pixels (pango's logical width). Text that
	/// is not valid UTF-8 is measured as drawn, with replacement characters.
	float StringWidth(const char* text) const;
	float StringWidth(const char* text, int32 length) const;

	/// The pango font description string ("Sans Bold 12px").
	std::string kit_Description() const;

	bool operator==(const BFont& other) const;
	bool operator!=(const BFont& other) const { return !(*this == other); }

	/// Constant initialisation for the global fonts.
	constexpr BFont(const char* family, float size, uint16 face)
		: fFamily{}, fStyle{}, fSize(size), fFace(face)
	{
		for (int i = 0; family[i] != '\0' && i < B_FONT_FAMILY_LENGTH; i++)
			fFamily[i] = family[i];
	}

private:
	friend PangoFontDescription* kit::NewPangoDescription(const BFont& font);

	font_family fFamily;
	font_style fStyle;
	float fSize;
	uint16 fFace;
};

/// The desktop's sans-serif font at 12 pixels, regular and bold, and its monospace font.
extern const BFont* const be_plain_font;
extern const BFont* const be_bold_font;
extern const BFont* const be_fixed_font;

namespace kit {
/// Starts setting up the text engine on a thread of its own: fontconfig's configuration,
/// the font map, and the plain font with those given, opened and measured, so
/// that the caller connects to the display and reads its settings meanwhile; the first
/// text measurement waits for what is left. Once per process: later calls, and calls
/// after text was measured, do nothing. The thread takes no signals.
/// configurationRead, when given, returns once fontconfig's configuration, already being
/// read elsewhere in the process, is read: the engine waits on it before it asks
/// fontconfig for anything, so that the configuration is not read a second time beside it.
void StartFontSetUp(std::vector<BFont> fonts = {}, std::function<void()> configurationRead = {});
}  // namespace kit
