#include "kit/interface/Font.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <unordered_map>

#include "kit/interface/FontPango.h"

namespace {

constinit const BFont kPlainFont("Sans", 12, B_REGULAR_FACE);
constinit const BFont kBoldFont("Sans", 12, B_BOLD_FACE);
constinit const BFont kFixedFont("Monospace", 12, B_REGULAR_FACE);
constinit std::atomic<double> sTextScale{1.0};

struct ThreadPango {
	PangoContext* context = nullptr;
	PangoLayout* layout = nullptr;
	std::unordered_map<std::string, font_height> heights;

	ThreadPango()
	{
		PangoFontMap* map = pango_cairo_font_map_get_default();
		context = pango_font_map_create_context(map);
		cairo_font_options_t* options = cairo_font_options_create();
		cairo_font_options_set_antialias(options, CAIRO_ANTIALIAS_GRAY);
		cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_SLIGHT);
		cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
		pango_cairo_context_set_font_options(context, options);
		cairo_font_options_destroy(options);
		pango_cairo_context_set_resolution(context, 96);
		layout = pango_layout_new(context);
	}
	~ThreadPango()
	{
		g_object_unref(layout);
		g_object_unref(context);
		// The thread's font map holds fontconfig patterns; let them go with the thread.
		pango_cairo_font_map_set_default(nullptr);
	}
};

ThreadPango& Pango()
{
	thread_local ThreadPango pango;
	return pango;
}

}  // namespace

const BFont* const be_plain_font = &kPlainFont;
const BFont* const be_bold_font = &kBoldFont;
const BFont* const be_fixed_font = &kFixedFont;

namespace kit {

PangoContext* ThreadPangoContext()
{
	return Pango().context;
}

std::string ValidUtf8(const char* text, int32 length)
{
	if (text == nullptr)
		return {};
	gssize size = length < 0 ? -1 : gssize(length);
	gchar* valid = g_utf8_make_valid(text, size);
	std::string result(valid);
	g_free(valid);
	return result;
}

PangoLayout* ThreadLayout(const BFont& font, const char* text, int32 length)
{
	PangoLayout* layout = Pango().layout;
	PangoFontDescription* desc = kit::NewPangoDescription(font);
	pango_layout_set_font_description(layout, desc);
	pango_font_description_free(desc);
	std::string valid = ValidUtf8(text, length);
	pango_layout_set_text(layout, valid.c_str(), (int)valid.size());
	return layout;
}

}  // namespace kit

BFont::BFont() : BFont(*be_plain_font) {}

BFont::BFont(const BFont* font) : BFont(font ? *font : *be_plain_font) {}

void BFont::SetSize(float size)
{
	fSize = std::isfinite(size) && size >= 1 ? size : 1;
	if (fSize > 10000)
		fSize = 10000;
}

void BFont::SetFace(uint16 face)
{
	fFace = face == 0 ? uint16(B_REGULAR_FACE) : face;
}

status_t BFont::SetFamilyAndStyle(const char* family, const char* style)
{
	if (family != nullptr && family[0] != '\0') {
		std::memset(fFamily, 0, sizeof(fFamily));
		std::strncpy(fFamily, family, B_FONT_FAMILY_LENGTH);
	}
	if (style != nullptr && style[0] != '\0') {
		std::memset(fStyle, 0, sizeof(fStyle));
		std::strncpy(fStyle, style, B_FONT_STYLE_LENGTH);
		uint16 face = 0;
		if (std::strstr(style, "Bold") != nullptr)
			face |= B_BOLD_FACE;
		if (std::strstr(style, "Italic") != nullptr || std::strstr(style, "Oblique") != nullptr)
			face |= B_ITALIC_FACE;
		SetFace(face == 0 ? uint16(B_REGULAR_FACE) : face);
	}
	return B_OK;
}

void BFont::GetFamilyAndStyle(font_family* family, font_style* style) const
{
	if (family != nullptr)
		std::memcpy(*family, fFamily, sizeof(fFamily));
	if (style != nullptr) {
		if (fStyle[0] != '\0')
			std::memcpy(*style, fStyle, sizeof(fStyle));
		else {
			const char* name = (fFace & B_BOLD_FACE) != 0
				? ((fFace & B_ITALIC_FACE) != 0 ? "Bold Italic" : "Bold")
				: ((fFace & B_ITALIC_FACE) != 0 ? "Italic" : "Regular");
			std::memset(*style, 0, sizeof(font_style));
			std::strncpy(*style, name, B_FONT_STYLE_LENGTH);
		}
	}
}

namespace kit {

PangoFontDescription* NewPangoDescription(const BFont& font)
{
	// Built field by field so that a family name cannot smuggle in size or style words.
	PangoFontDescription* desc = pango_font_description_new();
	pango_font_description_set_family(desc, font.fFamily[0] != '\0' ? font.fFamily : "Sans");
	pango_font_description_set_weight(desc,
		(font.fFace & B_BOLD_FACE) != 0 ? PANGO_WEIGHT_BOLD : PANGO_WEIGHT_NORMAL);
	pango_font_description_set_style(desc,
		(font.fFace & B_ITALIC_FACE) != 0 ? PANGO_STYLE_ITALIC : PANGO_STYLE_NORMAL);
	// Sizes are logical pixels at 96 dpi; the desktop's font setting makes them larger.
	pango_font_description_set_absolute_size(desc, double(font.fSize) * TextScale() * PANGO_SCALE);
	return desc;
}

void SetTextScale(double scale)
{
	if (std::isfinite(scale) && scale >= 0.25 && scale <= 8)
		sTextScale.store(scale, std::memory_order_relaxed);
}

double TextScale()
{
	return sTextScale.load(std::memory_order_relaxed);
}

}  // namespace kit

std::string BFont::kit_Description() const
{
	PangoFontDescription* desc = kit::NewPangoDescription(*this);
	char* text = pango_font_description_to_string(desc);
	std::string result(text);
	g_free(text);
	pango_font_description_free(desc);
	return result;
}

void BFont::GetHeight(font_height* height) const
{
	if (height == nullptr)
		return;
	ThreadPango& pango = Pango();
	std::string key = kit_Description();
	auto found = pango.heights.find(key);
	if (found != pango.heights.end()) {
		*height = found->second;
		return;
	}
	PangoFontDescription* desc = kit::NewPangoDescription(*this);
	PangoFontMetrics* metrics = pango_context_get_metrics(pango.context, desc, nullptr);
	pango_font_description_free(desc);
	font_height h;
	h.ascent = float(pango_font_metrics_get_ascent(metrics)) / PANGO_SCALE;
	h.descent = float(pango_font_metrics_get_descent(metrics)) / PANGO_SCALE;
	float line = float(pango_font_metrics_get_height(metrics)) / PANGO_SCALE;
	h.leading = std::max(0.0f, line - h.ascent - h.descent);
	pango_font_metrics_unref(metrics);
	pango.heights.emplace(std::move(key), h);
	*height = h;
}

float kit::BaselineInLine(const font_height& metrics, float lineHeight)
{
	// The baseline row is the letters' last row: the descent starts below it.
	const float highest = std::floor(lineHeight - 1 - metrics.descent);
	return std::max(0.0f, std::min(std::ceil(metrics.ascent), highest));
}

float BFont::StringWidth(const char* text) const
{
	return StringWidth(text, -1);
}

float BFont::StringWidth(const char* text, int32 length) const
{
	if (text == nullptr || length == 0)
		return 0;
	PangoLayout* layout = kit::ThreadLayout(*this, text, length);
	PangoRectangle logical;
	pango_layout_get_extents(layout, nullptr, &logical);
	return float(logical.width) / PANGO_SCALE;
}

bool BFont::operator==(const BFont& other) const
{
	return std::strcmp(fFamily, other.fFamily) == 0 && std::strcmp(fStyle, other.fStyle) == 0
		&& fSize == other.fSize && fFace == other.fFace;
}
