// Progress views in a real window on the X server, pictured for a person to look at.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "core/Messages.h"
#include "core/testing/TestFolder.h"
#include "kit/display/Display.h"
#include "kit/display/RetainedBuffer.h"
#include "kit/display/X11Display.h"
#include "kit/interface/FontPango.h"
#include "kit/interface/InterfaceDefs.h"
#include "kit/interface/Button.h"
#include "kit/interface/StringView.h"
#include "kit/interface/testing/InterfaceTesting.h"
#include "views/testing/ViewTestSupport.h"

namespace views::test {
namespace {

// Falls back to the current folder when the variable is unset, giving "./test-output/views".
// Creating folders that already exist does nothing, so each test can call this.
std::string OutputFolder()
{
	const char* binary = std::getenv("QUINDRAL_BINARY_DIR");
	std::string folder = std::string(binary != nullptr ? binary : ".") + "/test-output/views";
	std::filesystem::create_directories(folder);
	return folder;
}

class ACompressViewX11Test : public ::testing::Test {
protected:
	void SetUp() override
	{
		// An empty DISPLAY counts as unset. Skipping in SetUp keeps the test's body from running
		// at all.
		const char* display = std::getenv("DISPLAY");
		if (display == nullptr || *display == '\0')
			GTEST_SKIP() << "DISPLAY is not set: no X server to test against";
	}

	// The slow compressor: it says "ready" on one pipe and finishes once a line comes on
	// the other.
	static BMessage SlowSettings(const Pipe& ready, const Pipe& go)
	{
		return SettingsWith(true,
			{"/bin/sh", Fixture("slow-compressor.sh"), ready.Path(), go.Path(), "FILENAME"});
	}
};

// The upper job never gets its "go" line, so it still runs when the picture is taken and ends only
// with the window. The lower one fails by itself, which puts both states into one picture.
TEST_F(ACompressViewX11Test, RunningAndFailedJobsInARealWindow)
{
	core::test::TestFolder folder;
	core::test::WriteFile(folder / "notes.txt", "some notes\n");
	core::test::WriteFile(folder / "holiday photos.txt", "pictures\n");
	// Declared after the folder, so that the pipes are gone before the folder that holds them.
	Pipe ready(folder / "ready");
	Pipe go(folder / "go");
	auto journal = std::make_shared<Journal>();

	auto* window = new HostWindow();
	BMessage slow = SlowSettings(ready, go);
	BMessage failing = SettingsWith(true,
		{"/bin/sh", "-c", "echo 'zip I/O error: No space left on device' >&2; exit 3", "FILENAME"});
	BMessage first = JobRequestFor(folder.Path(), {"notes.txt"});
	BMessage second = JobRequestFor(folder.Path(), {"holiday photos.txt"});
	auto* running = new WatchedView(&first, &slow, journal);
	auto* failed = new WatchedView(&second, &failing, journal);
	window->Lock();
	window->AddChild(running);
	// Placed right under the first view. The window then takes the wider of the two widths and the
	// sum of the heights.
	failed->MoveTo(0, float(running->fPreferredHeight));
	window->AddChild(failed);
	window->ResizeTo(float(std::max(running->fPreferredWidth, failed->fPreferredWidth)),
		float(running->fPreferredHeight + failed->fPreferredHeight));
	window->Unlock();
	window->Show();

	// The waits follow the events: the first job runs, the second has failed, the window was asked
	// to lay out for the longer text, and nothing is left to handle. Only then is the picture
	// complete.
	ASSERT_EQ(ready.ReadLine(), "ready");
	ASSERT_TRUE(journal->WaitFor(MSG_COMPRESSION_FAILED));
	ASSERT_TRUE(window->WaitForRequests(1));
	ASSERT_TRUE(kit::testing::WaitIdle(window));

	std::string path = OutputFolder() + "/progress-views.png";
	// The cast is not checked at run time: it relies on the program's display being the X11 one,
	// so this suite must not select the headless display.
	auto& x11 = static_cast<kit::X11Display&>(kit::Display::Get());
	ASSERT_EQ(x11.SaveScreenshot(kit::testing::HandleOf(window), path), B_OK);
	kit::RetainedBuffer::Image image;
	ASSERT_EQ(kit::RetainedBuffer::Image::ReadPng(path, image), B_OK);
	rgb_color panel = ui_color(B_PANEL_BACKGROUND_COLOR);
	// Both points lie near the top of the upper view: a darker band at its left edge, and the
	// plain panel colour further right.
	EXPECT_EQ(kit::testing::PixelAt(image, 2, 2), tint_color(panel, B_DARKEN_2_TINT));
	EXPECT_EQ(kit::testing::PixelAt(image, 34, 2), panel);

	ASSERT_TRUE(window->Lock());
	window->Quit();
	// The running job ended with its view: its partial archive is gone.
	EXPECT_FALSE(core::test::Exists(folder / "notes.txt.zip"));
}

// A script the plain font lacks: fontconfig finds another installed font for it, so the
// name is drawn in letters, not in the boxes of characters no font has.
TEST_F(ACompressViewX11Test, AChineseFileNameIsDrawnInAFallbackFont)
{
	// Six bytes for two characters; the positions found in the status text below are counted in
	// bytes.
	const std::string name = "\xE5\x86\x99\xE7\x9C\x9F";  // "photographs", two Han characters
	core::test::TestFolder folder;
	core::test::WriteFile(folder / (name + ".txt"), "pictures\n");
	Pipe ready(folder / "ready");
	Pipe go(folder / "go");
	auto journal = std::make_shared<Journal>();

	auto* window = new HostWindow();
	BMessage slow = SlowSettings(ready, go);
	BMessage request = JobRequestFor(folder.Path(), {name + ".txt"});
	auto* view = new WatchedView(&request, &slow, journal);
	window->Lock();
	// Sized first: the view follows the window's right edge.
	window->ResizeTo(float(view->fPreferredWidth), float(view->fPreferredHeight));
	window->AddChild(view);
	// Text, font and frame are copied under the lock, so the checks below need neither the lock
	// nor the view.
	const std::string status = view->fStatus->Text();
	BFont font;
	view->fStatus->GetFont(&font);
	const BRect line = view->fStatus->Frame();
	window->Unlock();
	window->Show();
	ASSERT_EQ(ready.ReadLine(), "ready");
	ASSERT_TRUE(kit::testing::WaitIdle(window));

	// Has to end the test when it fails, because the position of the name is used again to cut out
	// the text before it.
	ASSERT_NE(status.find(name), std::string::npos) << status;
	EXPECT_EQ(kit::UnknownGlyphCount(font, status.c_str()), 0) << status;
	const std::vector<std::string> families = kit::FamiliesDrawing(font, status.c_str());
	// Calling front() on an empty list would be undefined.
	ASSERT_FALSE(families.empty());
	// One family that differs from the first is enough to show that at least two fonts draw the
	// line.
	EXPECT_NE(std::find_if(families.begin(), families.end(),
				  [&](const std::string& family) { return family != families.front(); }),
		families.end())
		<< "the Han characters come from a font other than the plain one";

	const std::string path = OutputFolder() + "/progress-view-chinese-name.png";
	auto& x11 = static_cast<kit::X11Display&>(kit::Display::Get());
	ASSERT_EQ(x11.SaveScreenshot(kit::testing::HandleOf(window), path), B_OK);
	kit::RetainedBuffer::Image image;
	ASSERT_EQ(kit::RetainedBuffer::Image::ReadPng(path, image), B_OK);
	// Ink where the two characters stand on the status line.
	const std::string prefix = status.substr(0, status.find(name));
	// The name's span is the difference between two measured texts. If the line starts at 56, the
	// prefix is 120 wide and the name 28, columns 176 to 203 are searched, and ".txt" stays
	// outside.
	const int32 left = int32(line.left + font.StringWidth(prefix.c_str()));
	const int32 right = int32(line.left + font.StringWidth((prefix + name).c_str()));
	const rgb_color panel = ui_color(B_PANEL_BACKGROUND_COLOR);
	int32 inked = 0;
	for (int32 y = int32(line.top); y <= int32(line.bottom); y++) {
		for (int32 x = left; x < right; x++) {
			const rgb_color pixel = kit::testing::PixelAt(image, x, y);
			// Ink is a pixel whose three channels together are more than 150 darker than the
			// panel. For a panel of 216, 216, 216, the sum has to be below 648 - 150 = 498, so
			// faint edges of letters do not count.
			if (pixel.red + pixel.green + pixel.blue + 150 < panel.red + panel.green + panel.blue)
				inked++;
		}
	}
	EXPECT_GT(inked, 20) << "no letters drawn at x " << left << " to " << right;

	// Lets the compressor finish, so that the job ends normally before the window goes. The view
	// may be removed from here on and is not used again.
	go.WriteLine("go");
	ASSERT_TRUE(journal->WaitFor(MSG_COMPRESSION_FINISHED));
	ASSERT_TRUE(window->Lock());
	window->Quit();
}

}  // namespace
}  // namespace views::test
