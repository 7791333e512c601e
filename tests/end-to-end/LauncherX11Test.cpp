// A later start, and the file managers' host, hand their files to the running instance
// with nothing of the interface loaded: the program's file names no such library, and the
// loader, asked to tell every object it maps, names none either. An instance on X11 maps
// nothing of Wayland.
#include <gtest/gtest.h>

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

}  // namespace
}  // namespace shell_test
