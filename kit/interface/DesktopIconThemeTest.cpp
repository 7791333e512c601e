// The file-type icons of the theme the desktop chooses: the one its XSETTINGS manager
// (xsettingsd here, on an X server of the test's own) names before the GTK settings file,
// drawn from SVG files when the theme has no others.
#include <signal.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "kit/display/Display.h"
#include "kit/display/XSettings.h"
#include "kit/interface/Bitmap.h"
#include "kit/interface/ColorMap.h"
#include "kit/interface/IconTheme.h"
#include "kit/display/testing/XSettingsManager.h"
#include "kit/storage/MimeType.h"
#include "kit/support/testing/ChildProcess.h"
#include "kit/support/testing/PrivateXdg.h"
#include "kit/support/testing/XServer.h"

namespace fs = std::filesystem;

namespace {

using kit::testing::ChildProcess;

class DesktopIconThemeTest : public testing::Test {
protected:
	void SetUp() override
	{
		ASSERT_TRUE(fServer.IsRunning()) << "cannot start Xvfb";
		fDisplay = fServer.Display();
		const char* display = std::getenv("DISPLAY");
		if (display != nullptr)
			fSavedDisplay = display;
		::setenv("DISPLAY", fDisplay.c_str(), 1);

		// The GTK settings file names another theme: the manager's word comes first.
		Write(fRoot / "config/gtk-3.0/settings.ini",
			"[Settings]\ngtk-icon-theme-name=FromSettingsFile\n");
		// A theme of SVG pictures only, its text icon a plain red square.
		const fs::path theme = fRoot / "data/icons/SvgOnly";
		Write(theme / "index.theme",
			"[Icon Theme]\nName=SvgOnly\nInherits=hicolor\n"
			"Directories=scalable/mimetypes\n\n[scalable/mimetypes]\nSize=64\nMinSize=8\n"
			"MaxSize=512\nType=Scalable\n");
		Write(theme / "scalable/mimetypes/text-plain.svg",
			"<svg xmlns='http://www.w3.org/2000/svg' width='64' height='64' viewBox='0 0 64 64'>"
			"<rect x='0' y='0' width='64' height='64' fill='#ff0000'/></svg>\n");
	}

	void TearDown() override
	{
		EndManager();
		if (fSavedDisplay)
			::setenv("DISPLAY", fSavedDisplay->c_str(), 1);
		else
			::unsetenv("DISPLAY");
	}

	void EndManager()
	{
		if (fManager == nullptr)
			return;
		fManager->Signal(SIGTERM);
		int ignored;
		fManager->WaitEnd(-1, &ignored);
		fManager.reset();
	}

	static void Write(const fs::path& path, const std::string& text)
	{
		fs::create_directories(path.parent_path());
		std::ofstream(path) << text;
	}

	// Starts xsettingsd naming the icon theme and waits, woken by the server, until it
	// has announced itself as the screen's manager.
	void StartManager(const std::string& iconTheme)
	{
		Write(fRoot / "xsettingsd.conf", "Net/IconThemeName \"" + iconTheme + "\"\n");
		fManager =
			kit::testing::StartXSettingsManager((fRoot / "xsettingsd.conf").string(), fDisplay);
		ASSERT_NE(fManager, nullptr) << "xsettingsd did not take the screen";
	}

	// The look-up's folders (HOME, XDG_DATA_HOME, XDG_CONFIG_HOME) and X server.
	kit::testing::PrivateXdg fHome{"desktop-icons"};
	const fs::path fRoot = fHome.Home();
	kit::testing::XServer fServer{"320x240x24"};
	std::string fDisplay;
	std::optional<std::string> fSavedDisplay;
	std::unique_ptr<ChildProcess> fManager;
};

TEST_F(DesktopIconThemeTest, TheManagersThemeComesFirstAndItsSvgIconsAreDrawn)
{
	EXPECT_EQ(kit::IconTheme::DesktopThemeName(), "FromSettingsFile") << "no manager yet";
	StartManager("SvgOnly");
	if (HasFatalFailure())
		return;
	kit::XSettings settings;
	ASSERT_TRUE(kit::FetchXSettings(fDisplay.c_str(), &settings));
	EXPECT_EQ(kit::XSettingString(settings, "Net/IconThemeName"), "SvgOnly");
	EXPECT_EQ(kit::IconTheme::DesktopThemeName(), "SvgOnly");
	EXPECT_EQ(kit::IconTheme::ForDesktop().FindIcon({"text-plain"}, 32),
		(fRoot / "data/icons/SvgOnly/scalable/mimetypes/text-plain.svg").string());

	// The type's icon is the red square, drawn at the icon's size and mapped on the map.
	for (icon_size which : {B_LARGE_ICON, B_MINI_ICON}) {
		const int32 size = int32(which);
		BBitmap icon(BRect(0, 0, size - 1, size - 1), B_CMAP8);
		ASSERT_EQ(BMimeType("text/plain").GetIcon(&icon, which), B_OK) << size;
		const uint8* bits = static_cast<const uint8*>(icon.Bits());
		const uint8 red = index_for_color(255, 0, 0, 255);
		int redPixels = 0;
		for (int32 y = 0; y < size; y++) {
			for (int32 x = 0; x < size; x++)
				redPixels += bits[y * icon.BytesPerRow() + x] == red;
		}
		EXPECT_EQ(redPixels, size * size) << size;
	}
	// On a screen of scale two the picture for the detail is drawn at twice the size too.
	kit::SetDetailScale(2);
	BBitmap icon(BRect(0, 0, 31, 31), B_CMAP8);
	ASSERT_EQ(BMimeType("text/plain").GetIcon(&icon, B_LARGE_ICON), B_OK);
	kit::SetDetailScale(1);
	const kit::BitmapDetail* detail = icon.kit_Detail();
	ASSERT_NE(detail, nullptr) << "the SVG was not drawn for the larger size";
	EXPECT_EQ(detail->width, 64);
	int redDetail = 0;
	for (uint32 pixel : detail->pixels)
		redDetail += pixel == 0xffff0000u;
	EXPECT_EQ(redDetail, 64 * 64);

	// Asked again, the icon is the one already made; once its file is replaced (as a
	// theme's update replaces it), it is made anew from the new file.
	const auto corners = [] {
		BBitmap icon(BRect(0, 0, 31, 31), B_CMAP8);
		EXPECT_EQ(BMimeType("text/plain").GetIcon(&icon, B_LARGE_ICON), B_OK);
		const uint8* bits = static_cast<const uint8*>(icon.Bits());
		return std::make_pair(bits[0], bits[31 * icon.BytesPerRow() + 31]);
	};
	const uint8 red = index_for_color(255, 0, 0, 255);
	EXPECT_EQ(corners(), std::make_pair(red, red));
	const fs::path picture = fRoot / "data/icons/SvgOnly/scalable/mimetypes/text-plain.svg";
	Write(picture.string() + ".new",
		"<svg xmlns='http://www.w3.org/2000/svg' width='64' height='64'>"
		"<rect x='0' y='0' width='64' height='64' fill='#0000ff'/></svg>\n");
	fs::rename(picture.string() + ".new", picture);
	const uint8 blue = index_for_color(0, 0, 255, 255);
	EXPECT_EQ(corners(), std::make_pair(blue, blue));

	// The manager gone, the settings file speaks again.
	EndManager();
	EXPECT_EQ(kit::IconTheme::DesktopThemeName(), "FromSettingsFile");
}

// Once the program's display is open the theme is its word, read as the manager changes,
// without a connection of the look-up's own: here even with DISPLAY gone from the
// environment. The last test of the file, since the display stays open to the end.
TEST_F(DesktopIconThemeTest, TheOpenDisplayNamesTheTheme)
{
	StartManager("SvgOnly");
	if (HasFatalFailure())
		return;
	// The test's server ends with the test, before the process does.
	kit::Display::SetEndedHandler([](const std::string&) {});
	kit::Display::Get();
	::unsetenv("DISPLAY");
	EXPECT_EQ(kit::IconTheme::DesktopThemeName(), "SvgOnly");
}

}  // namespace
