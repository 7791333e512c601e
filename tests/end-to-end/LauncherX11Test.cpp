// A later start, and the file managers' host, hand their files to the running instance
// with nothing of the interface loaded: the program's file names no such library, and the
// loader, asked to tell every object it maps, names none either. An instance on X11 maps
// nothing of Wayland, and the SVG library only when it draws an SVG icon.
#include <cairo.h>
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <regex>
#include <string>
#include <vector>

#include "tests/end-to-end/testing/Program.h"
#include "tests/end-to-end/testing/X11Probe.h"
#include "core/SettingsStore.h"
#include "kit/app/Message.h"
#include "core/testing/TestSettings.h"
#include "kit/support/testing/ScopedVariable.h"
#include "kit/support/testing/TempFolder.h"

namespace shell_test {
namespace {

namespace fs = std::filesystem;

// The libraries of the windows, the drawing, the text and the desktop's services.
const std::regex kInterfaceLibrary(
	"lib(X[a-zA-Z0-9]*|xcb[a-z0-9-]*|xkbcommon[a-z0-9-]*|cairo[a-z0-9-]*|pango[a-z0-9-]*"
	"|fontconfig|freetype|harfbuzz|wayland-[a-z]+|gio-2\\.0|glib-2\\.0|gobject-2\\.0|rsvg-2)"
	"\\.so|quindral-interface\\.so");

std::string HostPath()
{
	return std::string(std::getenv("QUINDRAL_BINARY_DIR")) + "/kit/tools/quindral-addon-host";
}

using kit::testing::ReadAll;

// The interface libraries a text of the loader's names.
std::vector<std::string> InterfaceLibraries(const std::string& text)
{
	std::vector<std::string> found;
	for (std::sregex_iterator each(text.begin(), text.end(), kInterfaceLibrary), end; each != end;
		 ++each)
		found.push_back(each->str());
	return found;
}

class LauncherX11Test : public ::testing::Test {
protected:
	void SetUp() override
	{
		ASSERT_NE(std::getenv("DISPLAY"), nullptr);
		ASSERT_TRUE(fProbe.IsConnected());
		fRoot = MakeProgramHome("launcher-test");
		ASSERT_NE(fRoot, "");
	}

	void TearDown() override
	{
		::unsetenv("LD_DEBUG");
		::unsetenv("LD_DEBUG_OUTPUT");
		std::error_code ignored;
		fs::remove_all(fRoot, ignored);
	}

	std::string File(const std::string& leaf, const std::string& text = "some text\n")
	{
		const std::string path = fRoot + "/files/" + leaf;
		std::ofstream(path) << text;
		return path;
	}

	// Waits until the main window is not `height` high any more (a job came in, or the
	// window showed): its new height, -1 when it never changed.
	int WaitHeightChange(const Program& program, int height)
	{
		int now = height;
		fProbe.WaitFor(
			[&] {
				std::optional<TopWindow> window = fProbe.WindowOf(program.Pid());
				now = window ? window->height : height;
				return now != height;
			},
			15000, program.EndFd());
		return now == height ? -1 : now;
	}

	// Runs command with the loader telling every object it maps; the objects' log.
	std::string RunTellingObjects(const std::string& command, int* status)
	{
		const std::string log = fRoot + "/loader-" + std::to_string(fRuns++);
		*status = Shell("LD_DEBUG=files LD_DEBUG_OUTPUT=" + log + " " + command);
		std::string text;
		for (const fs::directory_entry& entry : fs::directory_iterator(fRoot)) {
			if (entry.path().filename().string().rfind(fs::path(log).filename().string() + ".", 0)
				== 0)
				text += ReadAll(entry.path());
		}
		return text;
	}

	// The main window of a new instance with a job, once it is painted.
	std::optional<TopWindow> StartWithJob(const Program& program)
	{
		std::optional<TopWindow> window;
		const bool shown = fProbe.WaitFor(
			[&] {
				window = fProbe.WindowOf(program.Pid());
				return window && window->height > 0;
			},
			15000, program.EndFd());
		if (!shown || !fProbe.WaitPainted(window->id))
			return std::nullopt;
		return window;
	}

	std::string MapsOf(const Program& program)
	{
		return ReadAll("/proc/" + std::to_string(program.Pid()) + "/maps");
	}

	X11Probe fProbe;
	std::string fRoot;
	int fRuns = 0;
};

TEST_F(LauncherX11Test, TheProgramAndTheHostNeedNoInterfaceLibrary)
{
	for (const std::string& file : {ProgramPath(), HostPath()}) {
		const std::string dynamic = Output("readelf -d '" + file + "'");
		ASSERT_NE(dynamic.find("(NEEDED)"), std::string::npos) << file << ": " << dynamic;
		EXPECT_EQ(InterfaceLibraries(dynamic), std::vector<std::string>{}) << file;
	}
	EXPECT_NE(Output("readelf -d '" + ProgramPath() + "'").find("Library soname: [_APP_]"),
		std::string::npos);
}

TEST_F(LauncherX11Test, LaterStartsHandOverWithoutLoadingTheInterface)
{
	// Jobs that stay, so that each one handed over adds to the window.
	const std::string slow = core::test::WriteScript(fRoot + "/files/slow.sh", "exec sleep 120");
	ASSERT_EQ(core::SettingsStore::Save(core::test::SettingsWithCommand({slow, "FILENAME"})), B_OK);

	Program first({File("a.txt")});
	int height = WaitHeightChange(first, 0);
	ASSERT_GT(height, 0) << "the instance shows no window";

	int status = -1;
	const std::string second =
		RunTellingObjects("'" + ProgramPath() + "' '" + File("b.txt") + "'", &status);
	EXPECT_EQ(status, 0);
	EXPECT_NE(second.find("file=libc.so.6"), std::string::npos) << "no log of the loader:\n"
																<< second;
	EXPECT_EQ(InterfaceLibraries(second), std::vector<std::string>{}) << second;
	const int two = WaitHeightChange(first, height);
	EXPECT_GT(two, height) << "the instance did not get the second start's file";

	// The file managers' way in: the host loads the program as its add-on.
	const std::string host = RunTellingObjects("'" + HostPath() + "' '" + ProgramPath() + "' '"
			+ fRoot + "/files' '" + File("c.txt") + "'",
		&status);
	EXPECT_EQ(status, 0);
	EXPECT_NE(host.find("quindral"), std::string::npos) << "the host did not load the program:\n"
														<< host;
	EXPECT_EQ(InterfaceLibraries(host), std::vector<std::string>{}) << host;
	EXPECT_GT(WaitHeightChange(first, two), two) << "the instance did not get the host's file";
}

TEST_F(LauncherX11Test, AnInstanceOnX11MapsNothingOfWayland)
{
	Program instance;
	std::optional<TopWindow> window;
	ASSERT_TRUE(
		fProbe.WaitFor([&] { return (window = fProbe.WindowOf(instance.Pid())).has_value(); },
			15000, instance.EndFd()));
	const std::string maps = ReadAll("/proc/" + std::to_string(instance.Pid()) + "/maps");
	EXPECT_NE(maps.find("quindral-interface.so"), std::string::npos) << maps;
	EXPECT_NE(maps.find("libxcb.so"), std::string::npos) << maps;
	for (const char* wayland : {"libwayland-", "libdecor", "kit-wayland.so"})
		EXPECT_EQ(maps.find(wayland), std::string::npos) << wayland << " is mapped:\n" << maps;
	fProbe.SendDelete(window->id);
	int code = -1;
	EXPECT_TRUE(instance.WaitEnd(15000, &code));
	EXPECT_EQ(code, 0);
}

TEST_F(LauncherX11Test, AnInstanceMapsTheSvgLibraryOnlyToDrawAnSvgIcon)
{
	const std::string slow = core::test::WriteScript(fRoot + "/files/slow.sh", "exec sleep 120");
	ASSERT_EQ(core::SettingsStore::Save(core::test::SettingsWithCommand({slow, "FILENAME"})), B_OK);

	{  // The desktop's own theme: the archive's icon is a PNG file.
		Program instance({File("a.txt")});
		const std::optional<TopWindow> window = StartWithJob(instance);
		ASSERT_TRUE(window) << "the instance shows no window";
		const std::string maps = MapsOf(instance);
		EXPECT_NE(maps.find("quindral-interface.so"), std::string::npos) << maps;
		EXPECT_EQ(maps.find("librsvg-2"), std::string::npos) << "mapped for a PNG icon:\n" << maps;
		instance.Signal(SIGKILL);
		int ignored;
		instance.WaitEnd(15000, &ignored);
	}

	// A theme of SVG pictures only, its archive icons a plain red square, chosen in the GTK
	// settings; and a launch folder of its own, for a new instance.
	const std::string theme = fRoot + "/data/icons/SvgOnly";
	fs::create_directories(theme + "/scalable/mimetypes");
	std::ofstream(theme + "/index.theme")
		<< "[Icon Theme]\nName=SvgOnly\nDirectories=scalable/mimetypes\n\n"
		   "[scalable/mimetypes]\nSize=64\nMinSize=8\nMaxSize=512\nType=Scalable\n";
	for (const char* name : {"application-zip", "package-x-generic"})
		std::ofstream(theme + "/scalable/mimetypes/" + name + ".svg")
			<< "<svg xmlns='http://www.w3.org/2000/svg' width='64' height='64'>"
			   "<rect width='64' height='64' fill='#ff0000'/></svg>\n";
	fs::create_directories(fRoot + "/config/gtk-3.0");
	std::ofstream(fRoot + "/config/gtk-3.0/settings.ini")
		<< "[Settings]\ngtk-icon-theme-name=SvgOnly\n";
	fs::create_directories(fRoot + "/run-svg");
	ASSERT_EQ(::chmod((fRoot + "/run-svg").c_str(), 0700), 0);
	kit::testing::ScopedVariable dataHome("XDG_DATA_HOME", fRoot + "/data");
	kit::testing::ScopedVariable runtime("XDG_RUNTIME_DIR", fRoot + "/run-svg");

	Program instance({File("b.txt")});
	const std::optional<TopWindow> window = StartWithJob(instance);
	ASSERT_TRUE(window) << "the instance shows no window";
	EXPECT_NE(MapsOf(instance).find("librsvg-2"), std::string::npos);
	const std::string path = OutputFolder() + "/instance-svg-icon.png";
	ASSERT_TRUE(Screenshot(window->id, path));
	cairo_surface_t* picture = cairo_image_surface_create_from_png(path.c_str());
	ASSERT_EQ(cairo_surface_status(picture), CAIRO_STATUS_SUCCESS);
	const int width = cairo_image_surface_get_width(picture);
	const int height = cairo_image_surface_get_height(picture);
	const int stride = cairo_image_surface_get_stride(picture);
	const unsigned char* bytes = cairo_image_surface_get_data(picture);
	int red = 0;
	for (int y = 0; y < height; y++) {
		for (int x = 0; x < width; x++) {
			const uint32_t pixel = *reinterpret_cast<const uint32_t*>(bytes + y * stride + x * 4);
			red +=
				((pixel >> 16) & 0xff) > 200 && ((pixel >> 8) & 0xff) < 60 && (pixel & 0xff) < 60;
		}
	}
	cairo_surface_destroy(picture);
	// At least the 32-pixel square of the job's icon.
	EXPECT_GE(red, 32 * 32) << "no SVG icon drawn in " << path;
}

}  // namespace
}  // namespace shell_test
