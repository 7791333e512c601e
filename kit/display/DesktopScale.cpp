#include "kit/display/DesktopScale.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <sstream>

namespace kit {

namespace {

constexpr double kBaseDpi = 96;
constexpr int32 kMostScale = 8;

// A number that fills the whole text, or NaN. Read with a point as the decimal
// separator whatever the user's locale (the program follows it, and a German one writes
// a comma), as the resource manager and GDK write them.
double WholeNumber(const std::string& text)
{
	const char* begin = text.c_str();
	const char* last = begin + text.size();
	while (begin < last && (*begin == ' ' || *begin == '\t'))
		begin++;
	double value = 0;
	const auto [end, error] = std::from_chars(begin, last, value);
	if (error != std::errc() || end == begin)
		return NAN;
	const char* rest = end;
	while (rest < last && (*rest == ' ' || *rest == '\t' || *rest == '\r'))
		rest++;
	return rest == last ? value : NAN;
}

}  // namespace

double XftDpi(const std::string& resources)
{
	std::istringstream lines(resources);
	std::string line;
	double dpi = 0;
	// A later line wins, as with the resource manager itself.
	while (std::getline(lines, line)) {
		size_t colon = line.find(':');
		if (colon == std::string::npos)
			continue;
		std::string name = line.substr(0, colon);
		name.erase(0, name.find_first_not_of(" \t"));
		name.erase(name.find_last_not_of(" \t") + 1);
		if (name != "Xft.dpi" && name != "*dpi")
			continue;
		std::string value = line.substr(colon + 1);
		value.erase(0, value.find_first_not_of(" \t"));
		double number = WholeNumber(value);
		if (std::isfinite(number) && number >= 24 && number <= 2400)
			dpi = number;
	}
	return dpi;
}

DisplayScale ScaleForDesktop(double dpi, const char* gdkScale, const char* gdkDpiScale)
{
	return ScaleForDesktop(dpi, 0, gdkScale, gdkDpiScale);
}

DisplayScale ScaleForDesktop(double dpi, int32 desktopScale, const char* gdkScale,
	const char* gdkDpiScale)
{
	DisplayScale result;
	bool known = dpi > 0 && std::isfinite(dpi);
	double forced = gdkScale != nullptr ? WholeNumber(gdkScale) : NAN;
	if (std::isfinite(forced) && forced == std::floor(forced) && forced >= 1
		&& forced <= kMostScale)
		result.scale = int32(forced);
	else if (desktopScale >= 1 && desktopScale <= kMostScale)
		result.scale = desktopScale;
	else if (known)
		result.scale = std::clamp<int32>(int32(std::lround(dpi / kBaseDpi)), 1, kMostScale);
	// Without a dpi the desktop asks for no text scaling: 96 dpi per logical unit.
	double perUnit = known ? dpi / result.scale : kBaseDpi;
	result.textScale = perUnit / kBaseDpi;
	double extra = gdkDpiScale != nullptr ? WholeNumber(gdkDpiScale) : NAN;
	if (std::isfinite(extra) && extra >= 0.25 && extra <= 4)
		result.textScale *= extra;
	return result;
}

double XSettingsDpi(const XSettings& settings)
{
	auto found = settings.find("Xft/DPI");
	if (found == settings.end() || found->second.type != XSetting::Type::kInteger)
		return 0;
	// Managers publish -1 for "the default".
	double dpi = found->second.integer / 1024.0;
	return dpi >= 24 && dpi <= 2400 ? dpi : 0;
}

int32 XSettingsWindowScale(const XSettings& settings)
{
	auto found = settings.find("Gdk/WindowScalingFactor");
	if (found == settings.end() || found->second.type != XSetting::Type::kInteger)
		return 0;
	int32 scale = found->second.integer;
	return scale >= 1 && scale <= kMostScale ? scale : 0;
}

}  // namespace kit
