#include "kit/interface/Font.h"

#include <pthread.h>
#include <signal.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <functional>
#include <system_error>
#include <thread>
#include <unordered_map>
#include <utility>

#include "kit/interface/FontPango.h"

namespace {

constinit const BFont kPlainFont("Sans", 12, B_REGULAR_FACE);
constinit const BFont kBoldFont("Sans", 12, B_BOLD_FACE);
constinit const BFont kFixedFont("Monospace", 12, B_REGULAR_FACE);
constinit std::atomic<double> sTextScale{1.0};

// Widths kept per font and text; past this many the cache starts again, so that a long
// run measuring ever new names stays small.
constexpr size_t kMaxKeptWidths = 4096;
// Laid out by the set-up so that shaping is ready for the first real text.
constexpr const char* kSampleText = "Compressing files";

// Every thread lays out, measures and draws text through one pango font map and context,
// under one lock. A font is then matched by fontconfig, opened and measured once for the
// process, not again on each thread that draws (pango matches each new font on two
// threads of its own, and a font map's fonts cannot be shared with another).
struct TextEngine {
	std::mutex lock;
	// While the set-up thread runs: the first access waits for it.
	std::condition_variable setUpDone;
	bool settingUp = false;
	// Until the engine is built: returns once fontconfig's configuration, read elsewhere
	// in the process, is read.
	std::function<void()> configurationRead;
	PangoFontMap* map = nullptr;
	PangoContext* context = nullptr;
	PangoLayout* layout = nullptr;
	std::unordered_map<std::string, font_height> heights;
	std::unordered_map<std::string, float> widths;
};

// Kept past the static destructors to the process's very end, like fontconfig's own
// caches: a thread still drawing while the program exits finds it whole.
union KeptEngine {
	KeptEngine() : engine() {}
	~KeptEngine() {}
	TextEngine engine;
};

TextEngine& Engine()
{
	static KeptEngine kept;
	return kept.engine;
}

// Under engine.lock.
void BuildEngine(TextEngine& engine)
{
	if (engine.map != nullptr)
		return;
	// The font map has fontconfig read its configuration unless it is read already.
	if (engine.configurationRead)
		std::exchange(engine.configurationRead, nullptr)();
	engine.map = pango_cairo_font_map_new();
	engine.context = pango_font_map_create_context(engine.map);
	cairo_font_options_t* options = cairo_font_options_create();
	cairo_font_options_set_antialias(options, CAIRO_ANTIALIAS_GRAY);
	cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_SLIGHT);
	cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
	pango_cairo_context_set_font_options(engine.context, options);
	cairo_font_options_destroy(options);
	pango_cairo_context_set_resolution(engine.context, 96);
	engine.layout = pango_layout_new(engine.context);
}

// Under engine.lock.
font_height MeasureHeight(TextEngine& engine, const BFont& font, const std::string& key)
{
	auto found = engine.heights.find(key);
	if (found != engine.heights.end())
		return found->second;
	PangoFontDescription* desc = kit::NewPangoDescription(font);
	PangoFontMetrics* metrics = pango_context_get_metrics(engine.context, desc, nullptr);
	pango_font_description_free(desc);
	font_height h;
	h.ascent = float(pango_font_metrics_get_ascent(metrics)) / PANGO_SCALE;
	h.descent = float(pango_font_metrics_get_descent(metrics)) / PANGO_SCALE;
	float line = float(pango_font_metrics_get_height(metrics)) / PANGO_SCALE;
	h.leading = std::max(0.0f, line - h.ascent - h.descent);
	pango_font_metrics_unref(metrics);
	engine.heights.emplace(key, h);
	return h;
}

// Under engine.lock.
void SetLayout(TextEngine& engine, const BFont& font, const char* text, int32 length)
{
	PangoFontDescription* desc = kit::NewPangoDescription(font);
	pango_layout_set_font_description(engine.layout, desc);
	pango_font_description_free(desc);
	std::string valid = kit::ValidUtf8(text, length);
	pango_layout_set_text(engine.layout, valid.c_str(), (int)valid.size());
}

// The set-up thread: builds the engine and opens the fonts while the caller goes on.
void SetUp(std::vector<BFont> fonts)
{
	pthread_setname_np(pthread_self(), "FontSetUp");
	TextEngine& engine = Engine();
	std::lock_guard<std::mutex> hold(engine.lock);
	BuildEngine(engine);
	// Measuring a font has fontconfig match it and its file opened; laying text out
	// readies its shaping.
	for (const BFont& font : fonts) {
		MeasureHeight(engine, font, font.kit_Description());
		SetLayout(engine, font, kSampleText, -1);
		pango_layout_get_extents(engine.layout, nullptr, nullptr);
	}
	engine.settingUp = false;
	engine.setUpDone.notify_all();
}

}  // namespace

const BFont* const be_plain_font = &kPlainFont;
const BFont* const be_bold_font = &kBoldFont;
const BFont* const be_fixed_font = &kFixedFont;

namespace kit {

void StartFontSetUp(std::vector<BFont> fonts, std::function<void()> configurationRead)
{
	TextEngine& engine = Engine();
	{
		std::lock_guard<std::mutex> hold(engine.lock);
		if (engine.map != nullptr || engine.settingUp)
			return;
		engine.settingUp = true;
		// Kept without a thread too: the first measurement then waits on it.
		engine.configurationRead = std::move(configurationRead);
	}
	fonts.insert(fonts.begin(), *be_plain_font);
	// The signals stay with the threads that wait for them.
	sigset_t all, previous;
	sigfillset(&all);
	pthread_sigmask(SIG_BLOCK, &all, &previous);
	try {
		// Detached: a program that exits meanwhile (a start that handed its files over)
		// does not wait for it, and the engine it fills is never destroyed.
		std::thread(SetUp, std::move(fonts)).detach();
	} catch (const std::system_error&) {
		// No thread to be had: the first measurement sets up instead.
		std::lock_guard<std::mutex> hold(engine.lock);
		engine.settingUp = false;
	}
	pthread_sigmask(SIG_SETMASK, &previous, nullptr);
}

TextAccess::TextAccess()
{
	TextEngine& engine = Engine();
	fHold = std::unique_lock<std::mutex>(engine.lock);
	engine.setUpDone.wait(fHold, [&engine] { return !engine.settingUp; });
	BuildEngine(engine);
}

PangoContext* TextAccess::Context() const
{
	return Engine().context;
}

PangoLayout* TextAccess::Layout(const BFont& font, const char* text, int32 length) const
{
	SetLayout(Engine(), font, text, length);
	return Engine().layout;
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

int32 UnknownGlyphCount(const BFont& font, const char* text)
{
	TextAccess access;
	return pango_layout_get_unknown_glyphs_count(access.Layout(font, text, -1));
}

std::vector<std::string> FamiliesDrawing(const BFont& font, const char* text)
{
	TextAccess access;
	PangoLayoutLine* line = pango_layout_get_line_readonly(access.Layout(font, text, -1), 0);
	std::vector<std::string> families;
	for (GSList* item = line != nullptr ? line->runs : nullptr; item != nullptr;
		 item = item->next) {
		auto* run = static_cast<PangoGlyphItem*>(item->data);
		PangoFontDescription* desc = pango_font_describe(run->item->analysis.font);
		const char* family = pango_font_description_get_family(desc);
		families.emplace_back(family != nullptr ? family : "");
		pango_font_description_free(desc);
	}
	return families;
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
	const std::string key = kit_Description();
	kit::TextAccess access;
	*height = MeasureHeight(Engine(), *this, key);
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
	// The same texts are measured again and again as views lay themselves out.
	std::string key = kit_Description();
	key += '\0';
	key += length < 0 ? std::string(text) : std::string(text, strnlen(text, size_t(length)));
	kit::TextAccess access;
	TextEngine& engine = Engine();
	auto found = engine.widths.find(key);
	if (found != engine.widths.end())
		return found->second;
	PangoRectangle logical;
	pango_layout_get_extents(access.Layout(*this, text, length), nullptr, &logical);
	const float width = float(logical.width) / PANGO_SCALE;
	if (engine.widths.size() >= kMaxKeptWidths)
		engine.widths.clear();
	engine.widths.emplace(std::move(key), width);
	return width;
}

bool BFont::operator==(const BFont& other) const
{
	return std::strcmp(fFamily, other.fFamily) == 0 && std::strcmp(fStyle, other.fStyle) == 0
		&& fSize == other.fSize && fFace == other.fFace;
}
