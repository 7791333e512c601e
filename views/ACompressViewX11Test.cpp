// Progress views in a real window on the X server, pictured for a person to look at.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "core/Messages.h"
#include "core/testing/TestFolder.h"
#include "kit/display/Display.h"
#include "kit/display/RetainedBuffer.h"
#include "kit/display/X11Display.h"
#include "kit/interface/InterfaceDefs.h"
#include "kit/interface/testing/InterfaceTesting.h"
#include "views/testing/ViewTestSupport.h"

namespace views::test {
namespace {

TEST(ACompressViewX11Test, RunningAndFailedJobsInARealWindow)
{
	const char* display = std::getenv("DISPLAY");
	if (display == nullptr || *display == '\0')
		GTEST_SKIP() << "DISPLAY is not set: no X server to test against";

	core::test::TestFolder folder;
	core::test::WriteFile(folder / "notes.txt", "some notes\n");
	core::test::WriteFile(folder / "holiday photos.txt", "pictures\n");
	Pipe ready(folder / "ready");
	Pipe go(folder / "go");
	auto journal = std::make_shared<Journal>();

	auto* window = new HostWindow();
	BMessage slow = SettingsWith(true,
		{"/bin/sh", Fixture("slow-compressor.sh"), ready.Path(), go.Path(), "FILENAME"});
	BMessage failing = SettingsWith(true, {"/bin/sh", "-c",
		"echo 'zip I/O error: No space left on device' >&2; exit 3", "FILENAME"});
	BMessage first = JobRequestFor(folder.Path(), {"notes.txt"});
	BMessage second = JobRequestFor(folder.Path(), {"holiday photos.txt"});
	auto* running = new WatchedView(&first, &slow, journal);
	auto* failed = new WatchedView(&second, &failing, journal);
	window->Lock();
	window->AddChild(running);
	failed->MoveTo(0, float(running->fPreferredHeight));
	window->AddChild(failed);
	window->ResizeTo(float(std::max(running->fPreferredWidth, failed->fPreferredWidth)),
		float(running->fPreferredHeight + failed->fPreferredHeight));
	window->Unlock();
	window->Show();

	ASSERT_EQ(ready.ReadLine(), "ready");
	ASSERT_TRUE(journal->WaitFor(MSG_COMPRESSION_FAILED));
	ASSERT_TRUE(window->WaitForRequests(1));
	ASSERT_TRUE(kit::testing::WaitIdle(window));

	const char* binary = std::getenv("QUINDRAL_BINARY_DIR");
	std::string folderOut = std::string(binary != nullptr ? binary : ".") + "/test-output/views";
	std::filesystem::create_directories(folderOut);
	std::string path = folderOut + "/progress-views.png";
	auto& x11 = static_cast<kit::X11Display&>(kit::Display::Get());
	ASSERT_EQ(x11.SaveScreenshot(kit::testing::HandleOf(window), path), B_OK);
	kit::RetainedBuffer::Image image;
	ASSERT_EQ(kit::RetainedBuffer::Image::ReadPng(path, image), B_OK);
	rgb_color panel = ui_color(B_PANEL_BACKGROUND_COLOR);
	EXPECT_EQ(kit::testing::PixelAt(image, 2, 2), tint_color(panel, B_DARKEN_2_TINT));
	EXPECT_EQ(kit::testing::PixelAt(image, 34, 2), panel);

	ASSERT_TRUE(window->Lock());
	window->Quit();
	// The running job ended with its view: its partial archive is gone.
	EXPECT_FALSE(core::test::Exists(folder / "notes.txt.zip"));
}

}  // namespace
}  // namespace views::test
