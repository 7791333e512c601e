// The file-type icons of the theme the desktop chooses: the one its XSETTINGS manager
// (xsettingsd here, on an X server of the test's own) names before the GTK settings file,
// drawn from SVG files when the theme has no others.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "kit/display/XSettings.h"
#include "kit/interface/Bitmap.h"
#include "kit/interface/ColorMap.h"
#include "kit/interface/IconTheme.h"
#include "kit/storage/MimeType.h"

extern char** environ;

namespace fs = std::filesystem;

namespace {

pid_t Spawn(const std::vector<std::string>& args, int outputFd = -1)
{
	std::vector<char*> argv;
	std::vector<std::string> copy = args;
	for (std::string& arg : copy)
		argv.push_back(arg.data());
	argv.push_back(nullptr);
	posix_spawn_file_actions_t actions;
	posix_spawn_file_actions_init(&actions);
	if (outputFd >= 0)
		posix_spawn_file_actions_adddup2(&actions, outputFd, 3);
	posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
	pid_t pid = -1;
	if (posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0)
		pid = -1;
	posix_spawn_file_actions_destroy(&actions);
	return pid;
}

void End(pid_t pid)
{
	if (pid > 0) {
		::kill(pid, SIGTERM);
		::waitpid(pid, nullptr, 0);
	}
}

class DesktopIconThemeTest : public testing::Test {
protected:
	void SetUp() override
	{
		char pattern[] = "/tmp/desktop-icons-XXXXXX";
		ASSERT_NE(::mkdtemp(pattern), nullptr);
		fRoot = pattern;
		for (const char* name : {"DISPLAY", "XDG_DATA_HOME", "XDG_CONFIG_HOME", "HOME"}) {
			const char* value = std::getenv(name);
			fSaved.emplace_back(name, value != nullptr ? std::optional<std::string>(value)
				: std::nullopt);
		}
		int fds[2];
		ASSERT_EQ(::pipe2(fds, O_CLOEXEC), 0);
		// -noreset: the server would otherwise reset each time its last client leaves (the
		// theme look-up's own connection does), refusing a connection made meanwhile.
		fServer = Spawn({"Xvfb", "-displayfd", "3", "-nolisten", "tcp", "-noreset", "-screen",
			"0", "320x240x24"}, fds[1]);
		::close(fds[1]);
		// The number comes as a line once the server accepts connections.
		std::string number;
		char c;
		while (::read(fds[0], &c, 1) == 1 && c != '\n')
			number.push_back(c);
		::close(fds[0]);
		ASSERT_FALSE(number.empty()) << "cannot start Xvfb";
		fDisplay = ":" + number;
		::setenv("DISPLAY", fDisplay.c_str(), 1);
		::setenv("XDG_DATA_HOME", (fRoot / "data").c_str(), 1);
		::setenv("XDG_CONFIG_HOME", (fRoot / "config").c_str(), 1);
		::setenv("HOME", fRoot.c_str(), 1);

		// The GTK settings file names another theme: the manager's word comes first.
		Write(fRoot / "config/gtk-3.0/settings.ini",
			"[Settings]\ngtk-icon-theme-name=FromSettingsFile\n");
		// A theme of SVG pictures only, its text icon a plain red square.
		const fs::path theme = fRoot / "data/icons/SvgOnly";
		Write(theme / "index.theme", "[Icon Theme]\nName=SvgOnly\nInherits=hicolor\n"
			"Directories=scalable/mimetypes\n\n[scalable/mimetypes]\nSize=64\nMinSize=8\n"
			"MaxSize=512\nType=Scalable\n");
		Write(theme / "scalable/mimetypes/text-plain.svg",
			"<svg xmlns='http://www.w3.org/2000/svg' width='64' height='64' viewBox='0 0 64 64'>"
			"<rect x='0' y='0' width='64' height='64' fill='#ff0000'/></svg>\n");
	}

	void TearDown() override
	{
		End(fManager);
		End(fServer);
		for (const auto& [name, value] : fSaved) {
			if (value)
				::setenv(name.c_str(), value->c_str(), 1);
			else
				::unsetenv(name.c_str());
		}
		fs::remove_all(fRoot);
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
		int screen = 0;
		xcb_connection_t* c = xcb_connect(fDisplay.c_str(), &screen);
		ASSERT_EQ(xcb_connection_has_error(c), 0);
		xcb_screen_t* root = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
		const uint32_t mask = XCB_EVENT_MASK_STRUCTURE_NOTIFY;
		xcb_change_window_attributes(c, root->root, XCB_CW_EVENT_MASK, &mask);
		xcb_flush(c);
		fManager = Spawn({"xsettingsd", "-c", (fRoot / "xsettingsd.conf").string()});
		ASSERT_GT(fManager, 0);
		bool announced = false;
		while (!announced) {
			pollfd fd{xcb_get_file_descriptor(c), POLLIN, 0};
			if (::poll(&fd, 1, 10000) <= 0)
				break;
			while (xcb_generic_event_t* event = xcb_poll_for_event(c)) {
				announced |= (event->response_type & 0x7f) == XCB_CLIENT_MESSAGE;
				std::free(event);
			}
			if (xcb_connection_has_error(c))
				break;
		}
		xcb_disconnect(c);
		ASSERT_TRUE(announced) << "xsettingsd did not take the screen";
	}

	fs::path fRoot;
	std::string fDisplay;
	pid_t fServer = -1;
	pid_t fManager = -1;
	std::vector<std::pair<std::string, std::optional<std::string>>> fSaved;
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

	// The manager gone, the settings file speaks again.
	End(fManager);
	fManager = -1;
	EXPECT_EQ(kit::IconTheme::DesktopThemeName(), "FromSettingsFile");
}

}  // namespace
