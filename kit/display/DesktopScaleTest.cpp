#include "kit/display/DesktopScale.h"
#include "kit/support/testing/GermanLocale.h"
#include "kit/support/testing/ScopedVariable.h"

#include <clocale>
#include <cstdlib>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

namespace kit {
namespace {

TEST(DesktopScaleTest, XftDpiIsReadFromTheResourceManagersText)
{
	EXPECT_EQ(XftDpi(""), 0);
	EXPECT_EQ(XftDpi("Xft.dpi:\t192\n"), 192);
	EXPECT_EQ(XftDpi("Xcursor.size: 48\nXft.antialias:\t1\nXft.dpi:  144.5 \nXft.hinting: 1\n"),
		144.5);
	EXPECT_EQ(XftDpi("Xft.dpi: 96\nXft.dpi: 120\n"), 120) << "the later line wins";
	EXPECT_EQ(XftDpi("Xft.dpi: lots\n"), 0);
	EXPECT_EQ(XftDpi("Xft.dpi: 1\n"), 0) << "out of any screen's range";
	EXPECT_EQ(XftDpi("Xft.dpix: 192\n"), 0);
}

// The program takes the user's locale, whose numbers may have a decimal comma: the
// desktop's numbers are still read with their point.
TEST(DesktopScaleTest, NumbersAreReadWithAPointUnderAGermanLocale)
{
	const kit::testing::GermanLocale german;
	ASSERT_TRUE(german.IsAvailable());
	std::optional<kit::testing::ScopedVariable> path;
	if (!german.LocPath().empty())
		path.emplace("LOCPATH", german.LocPath());
	ASSERT_NE(std::setlocale(LC_NUMERIC, german.kName), nullptr);
	ASSERT_EQ(std::strtod("1,5", nullptr), 1.5) << "a locale with a decimal comma";

	EXPECT_EQ(XftDpi("Xft.dpi:  144.5 \n"), 144.5);
	EXPECT_EQ(XftDpi("Xft.dpi: 144,5\n"), 0) << "the desktop's own form only";
	EXPECT_EQ(ScaleForDesktop(96, nullptr, "1.5").textScale, 1.5);

	std::setlocale(LC_NUMERIC, "C");
}

TEST(DesktopScaleTest, TheScaleComesFromGdkScaleOrTheDpiAndTheRestSizesTheText)
{
	struct Case {
		double dpi;
		const char* gdkScale;
		const char* gdkDpiScale;
		int32 scale;
		double textScale;
	} cases[] = {
		{0, nullptr, nullptr, 1, 1.0},
		{96, nullptr, nullptr, 1, 1.0},
		{120, nullptr, nullptr, 1, 1.25},  // text larger, no scaling of the window
		{144, nullptr, nullptr, 2, 0.75},  // round(1.5) = 2
		{192, nullptr, nullptr, 2, 1.0},
		{192, "2", nullptr, 2, 1.0},  // what a HiDPI desktop sets: twice, not four times
		{96, "2", nullptr, 2, 0.5},
		{0, "2", nullptr, 2, 1.0},  // no dpi: text keeps its logical size
		{288, "1", nullptr, 1, 3.0},
		{192, "1.5", nullptr, 2, 1.0},  // not a whole number: ignored
		{192, "0", nullptr, 2, 1.0},
		{96, nullptr, "1.5", 1, 1.5},
		{96, nullptr, "junk", 1, 1.0},
	};
	for (const Case& c : cases) {
		DisplayScale got = ScaleForDesktop(c.dpi, c.gdkScale, c.gdkDpiScale);
		EXPECT_EQ(got.scale, c.scale) << c.dpi << " " << (c.gdkScale ? c.gdkScale : "-");
		EXPECT_DOUBLE_EQ(got.textScale, c.textScale)
			<< c.dpi << " " << (c.gdkScale ? c.gdkScale : "-");
	}
}

// An XSETTINGS manager pairs its dpi with a window scale as GDK_SCALE does, which still
// comes first.
TEST(DesktopScaleTest, TheXSettingsManagersScaleAndDpiPairAsGdkScaleDoes)
{
	auto setting = [](int32 value) {
		XSetting s;
		s.integer = value;
		return s;
	};
	XSettings hidpi{{"Xft/DPI", setting(192 * 1024)}, {"Gdk/WindowScalingFactor", setting(2)}};
	EXPECT_EQ(XSettingsDpi(hidpi), 192);
	EXPECT_EQ(XSettingsWindowScale(hidpi), 2);
	EXPECT_EQ(ScaleForDesktop(XSettingsDpi(hidpi), XSettingsWindowScale(hidpi), nullptr, nullptr),
		(DisplayScale{2, 1.0}))
		<< "twice, not four times";
	EXPECT_EQ(ScaleForDesktop(96, 2, nullptr, nullptr), (DisplayScale{2, 0.5}));
	EXPECT_EQ(ScaleForDesktop(192, 2, "1", nullptr), (DisplayScale{1, 2.0}));
	EXPECT_EQ(ScaleForDesktop(288, 0, nullptr, nullptr), (DisplayScale{3, 1.0}));

	XSetting text;
	text.type = XSetting::Type::kString;
	text.string = "192";
	XSettings odd{{"Xft/DPI", setting(-1)}, {"Gdk/WindowScalingFactor", setting(9)}};
	EXPECT_EQ(XSettingsDpi(odd), 0) << "the manager's default";
	EXPECT_EQ(XSettingsWindowScale(odd), 0);
	EXPECT_EQ(XSettingsDpi({{"Xft/DPI", text}}), 0);
	EXPECT_EQ(XSettingsWindowScale({}), 0);
}

}  // namespace
}  // namespace kit
