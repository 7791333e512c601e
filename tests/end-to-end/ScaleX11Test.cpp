// The program on a HiDPI X11 desktop: the window keeps its logical size and so takes twice
// the pixels at scale 2, with its text drawn at full resolution, whether the desktop says
// so through Xft.dpi, GDK_SCALE or its settings manager (XSETTINGS).
#include <gtest/gtest.h>
#include <cairo.h>

#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <xcb/xcb.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/SettingsStore.h"
#include "kit/app/Message.h"
#include "kit/display/testing/XSettingsManager.h"
#include "kit/support/testing/ChildProcess.h"
#include "kit/support/testing/WaitUntil.h"
#include "tests/end-to-end/testing/Program.h"
#include "tests/end-to-end/testing/X11Probe.h"
#include "core/testing/TestSettings.h"

namespace shell_test {
namespace {

namespace fs = std::filesystem;

struct SurfaceDeleter {
	void operator()(cairo_surface_t* s) const { cairo_surface_destroy(s); }
};
using Surface = std::unique_ptr<cairo_surface_t, SurfaceDeleter>;

// 2 x 2 blocks of the picture that are not of one colour: none when a picture of half the
// size was only enlarged.
int MixedBlocks(cairo_surface_t* picture)
{
	cairo_surface_flush(picture);
	const int width = cairo_image_surface_get_width(picture);
	const int height = cairo_image_surface_get_height(picture);
	const int stride = cairo_image_surface_get_stride(picture);
	const unsigned char* data = cairo_image_surface_get_data(picture);
	auto at = [&](int x, int y) {
		return *reinterpret_cast<const uint32_t*>(data + y * stride + x * 4) & 0xffffff;
	};
	int mixed = 0;
	for (int y = 0; y + 1 < height; y += 2) {
		for (int x = 0; x + 1 < width; x += 2) {
			uint32_t c = at(x, y);
			mixed += at(x + 1, y) != c || at(x, y + 1) != c || at(x + 1, y + 1) != c;
		}
	}
	return mixed;
}

// Whether two pictures are of one size and alike in their top rows (a fraction of their
// height), pixel for pixel.
bool SameTopRows(cairo_surface_t* a, cairo_surface_t* b, double fraction)
{
	if (a == nullptr || b == nullptr || cairo_surface_status(a) != CAIRO_STATUS_SUCCESS
		|| cairo_surface_status(b) != CAIRO_STATUS_SUCCESS)
		return false;
	const int width = cairo_image_surface_get_width(a);
	const int height = cairo_image_surface_get_height(a);
	if (width != cairo_image_surface_get_width(b) || height != cairo_image_surface_get_height(b))
		return false;
	cairo_surface_flush(a);
	cairo_surface_flush(b);
	for (int y = 0; y < int(height * fraction); y++) {
		const auto row = [y](cairo_surface_t* s) {
			return cairo_image_surface_get_data(s) + y * cairo_image_surface_get_stride(s);
		};
		if (std::memcmp(row(a), row(b), size_t(width) * 4) != 0)
			return false;
	}
	return true;
}

class ScaleX11Test : public ::testing::Test {
protected:
	void SetUp() override
	{
		ASSERT_NE(std::getenv("DISPLAY"), nullptr);
		ASSERT_TRUE(fProbe.IsConnected());
		fRoot = MakeProgramHome("scale-test");
		ASSERT_NE(fRoot, "");
	}
	void TearDown() override
	{
		// A bare X server has no resources; the x11 tests take turns on it.
		EXPECT_EQ(std::system("xrdb -remove"), 0);
		::unsetenv("GDK_SCALE");
		std::error_code ignored;
		fs::remove_all(fRoot, ignored);
	}

	static void SetResources(const std::string& text)
	{
		ASSERT_EQ(std::system("xrdb -remove"), 0);
		if (text.empty())
			return;
		FILE* xrdb = ::popen("xrdb -nocpp -merge", "w");
		ASSERT_NE(xrdb, nullptr);
		std::fputs(text.c_str(), xrdb);
		ASSERT_EQ(::pclose(xrdb), 0) << "xrdb (x11-xserver-utils) failed";
	}

	// Starts the program plain, shoots its window and closes it again.
	TopWindow OpenAndShoot(const std::string& leaf)
	{
		Program program;
		const std::optional<TopWindow> found = WaitMainWindow(program);
		if (!found)
			return {};
		fProbe.WaitPainted(found->id);
		EXPECT_TRUE(Screenshot(found->id, OutputFolder() + "/" + leaf));
		fProbe.SendDelete(found->id);
		int code = -2;
		EXPECT_TRUE(program.WaitEnd(15000, &code));
		EXPECT_EQ(code, 0);
		return *found;
	}

	std::optional<TopWindow> WaitMainWindow(const Program& program)
	{
		std::optional<TopWindow> found;
		EXPECT_TRUE(
			fProbe.WaitFor([&] { return (found = fProbe.WindowOf(program.Pid())).has_value(); },
				10000, program.EndFd()))
			<< "the window did not appear";
		return found;
	}

	// xsettingsd serving settings as the screen's manager, once it has said so to the
	// root's listeners; null when it could not start.
	std::unique_ptr<kit::testing::ChildProcess> StartManager(const std::string& settings)
	{
		std::ofstream(fRoot + "/xsettingsd.conf") << settings;
		return kit::testing::StartXSettingsManager(fRoot + "/xsettingsd.conf");
	}

	// A job whose compressor never ends by itself.
	std::string SlowJob()
	{
		const std::string slow =
			core::test::WriteScript(fRoot + "/files/slow.sh", "exec sleep 120");
		EXPECT_EQ(core::SettingsStore::Save(core::test::SettingsWithCommand({slow, "FILENAME"})),
			B_OK);
		const std::string file = fRoot + "/files/holiday photos.tar";
		std::ofstream(file) << "some text\n";
		return file;
	}

	// The window's picture, also left in the tests' output folder as leaf.
	static Surface Shoot(xcb_window_t window, const std::string& leaf)
	{
		const std::string path = OutputFolder() + "/" + leaf;
		if (!Screenshot(window, path))
			return nullptr;
		return Surface(cairo_image_surface_create_from_png(path.c_str()));
	}

	X11Probe fProbe;
	std::string fRoot;
};

TEST_F(ScaleX11Test, AtScaleTwoTheWindowIsTwiceAsLargeWithTextAtFullResolution)
{
	SetResources("");
	const TopWindow plain = OpenAndShoot("scale-1.png");
	ASSERT_GT(plain.width, 0);

	SetResources("Xft.dpi: 192\n");
	const TopWindow hidpi = OpenAndShoot("scale-2.png");
	EXPECT_EQ(hidpi.width, 2 * plain.width);
	EXPECT_EQ(hidpi.height, 2 * plain.height);
	EXPECT_EQ(hidpi.x, 2 * plain.x) << "the saved place is in logical units";
	Surface one(cairo_image_surface_create_from_png((OutputFolder() + "/scale-1.png").c_str()));
	Surface two(cairo_image_surface_create_from_png((OutputFolder() + "/scale-2.png").c_str()));
	ASSERT_EQ(cairo_surface_status(two.get()), CAIRO_STATUS_SUCCESS);
	EXPECT_EQ(cairo_image_surface_get_width(two.get()),
		2 * cairo_image_surface_get_width(one.get()));
	// Text and its edges drawn with the device's pixels, not a small picture enlarged.
	EXPECT_GT(MixedBlocks(two.get()), 200);

	// GDK_SCALE without a dpi: the same.
	SetResources("");
	::setenv("GDK_SCALE", "2", 1);
	const TopWindow gdk = OpenAndShoot("scale-2-gdk.png");
	EXPECT_EQ(gdk.width, hidpi.width);
	EXPECT_EQ(gdk.height, hidpi.height);
}

// The settings manager of a HiDPI desktop pairs Xft/DPI 192 with a window scale of 2: twice
// the pixels and text of twice the size, not four times, so the window is exactly twice
// as large. The window follows the desktop while it runs.
TEST_F(ScaleX11Test, TheSettingsManagersScaleAndDpiPairAndTheWindowFollowsThem)
{
	SetResources("");
	std::optional<TopWindow> plain;
	{
		Program program({SlowJob()});
		plain = WaitMainWindow(program);
		ASSERT_TRUE(plain);
	}

	std::unique_ptr<kit::testing::ChildProcess> manager =
		StartManager("Xft/DPI 196608\nGdk/WindowScalingFactor 2\n");
	ASSERT_TRUE(manager) << "xsettingsd did not take the screen";
	Program program({SlowJob()});
	const std::optional<TopWindow> hidpi = WaitMainWindow(program);
	ASSERT_TRUE(hidpi);
	EXPECT_EQ(hidpi->width, 2 * plain->width);
	EXPECT_EQ(hidpi->height, 2 * plain->height);
	fProbe.WaitPainted(hidpi->id);
	EXPECT_TRUE(Screenshot(hidpi->id, OutputFolder() + "/progress-scale-2-x11.png"));

	// The manager ends, and the desktop is back at 96 dpi: the window keeps its logical
	// size, at half the pixels.
	manager.reset();
	EXPECT_TRUE(fProbe.WaitFor(
		[&] {
			for (const TopWindow& window : fProbe.WindowsOf(program.Pid())) {
				if (window.id == hidpi->id)
					return window.width == plain->width && window.height == plain->height;
			}
			return false;
		},
		15000, program.EndFd()))
		<< "the window did not follow the manager";
}

// The settings manager's dpi changes from 96 to 192 and back while a job runs, or while
// the settings are shown: the window takes the size and the picture a start at that dpi
// gives it, whether the dpi goes to the window's scale or, at a scale the desktop holds
// at 1, to the size of its text alone.
TEST_F(ScaleX11Test, ALiveDpiChangeLaysTheWindowOutAsAStartAtThatDpiDoes)
{
	SetResources("");
	const std::string file = SlowJob();
	struct Case {
		const char* label;
		const char* settings;
		bool job;
		// How much of the picture, from the top, is still: not the job's progress bar,
		// whose place in its pulse differs.
		double still;
	} cases[] = {
		{"scale", "", true, 0.4},
		{"text", "Gdk/WindowScalingFactor 1\n", true, 0.4},
		{"text-settings", "Gdk/WindowScalingFactor 1\n", false, 1.0},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.label);
		const std::string at96 = std::string("Xft/DPI 98304\n") + c.settings;
		const std::string at192 = std::string("Xft/DPI 196608\n") + c.settings;
		const std::string picture = std::string("live-dpi-") + c.label;
		const std::vector<std::string> files =
			c.job ? std::vector<std::string>{file} : std::vector<std::string>{};

		// What a start at 192 dpi looks like.
		std::unique_ptr<kit::testing::ChildProcess> manager = StartManager(at192);
		ASSERT_TRUE(manager) << "xsettingsd did not take the screen";
		std::optional<TopWindow> fresh;
		Surface freshPicture;
		{
			Program first(files);
			fresh = WaitMainWindow(first);
			ASSERT_TRUE(fresh);
			ASSERT_TRUE(fProbe.WaitPainted(fresh->id));
			freshPicture = Shoot(fresh->id, picture + "-start-192.png");
		}

		manager = StartManager(at96);
		ASSERT_TRUE(manager) << "xsettingsd did not take the screen";
		Program program(files);
		const std::optional<TopWindow> start = WaitMainWindow(program);
		ASSERT_TRUE(start);
		ASSERT_TRUE(fProbe.WaitPainted(start->id));
		const Surface startPicture = Shoot(start->id, picture + "-start-96.png");
		EXPECT_GT(fresh->height, start->height * 3 / 2);

		// xsettingsd reads its settings again on a hang-up and tells the screen.
		const auto changeTo = [&](const std::string& settings, const TopWindow& expected,
								  cairo_surface_t* expectedPicture, const std::string& leaf) {
			std::ofstream(fRoot + "/xsettingsd.conf") << settings;
			manager->Signal(SIGHUP);
			EXPECT_TRUE(fProbe.WaitFor(
				[&] {
					for (const TopWindow& window : fProbe.WindowsOf(program.Pid())) {
						if (window.id == start->id)
							return window.width == expected.width
								&& window.height == expected.height;
					}
					return false;
				},
				15000, program.EndFd()))
				<< "the window did not take the size of a start at it";
			// The window shows what the start showed; its drawing sends the test no event.
			EXPECT_TRUE(kit::testing::WaitUntil([&] {
				const Surface live = Shoot(start->id, leaf);
				return SameTopRows(live.get(), expectedPicture, c.still);
			})) << "not drawn as a start at it: see "
				<< leaf;
		};
		changeTo(at192, *fresh, freshPicture.get(), picture + "-changed-192.png");
		changeTo(at96, *start, startPicture.get(), picture + "-changed-96.png");
	}
}

}  // namespace
}  // namespace shell_test
