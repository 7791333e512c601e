// The program under a real window manager (jwm on an X server of the test's own): the
// window's content stays where it was put and where it was left, whatever frame the
// manager adds; the manager's close request ends it; a plain start brings it forward.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

#include "tests/end-to-end/testing/PrivateDesktop.h"
#include "tests/end-to-end/testing/Program.h"
#include "tests/end-to-end/testing/X11Probe.h"

namespace shell_test {
namespace {

namespace fs = std::filesystem;

class WindowManagerX11Test : public ::testing::Test {
protected:
	void SetUp() override
	{
		ASSERT_EQ(fDesktop.Error(), "");
		fProbe.emplace();
		ASSERT_TRUE(fProbe->IsConnected());
		ASSERT_TRUE(fProbe->WaitFor([&] { return fProbe->HasWindowManager(); }))
			<< "the window manager did not come up";
		fRoot = MakeProgramHome("wm-test");
		ASSERT_NE(fRoot, "");
	}

	void TearDown() override
	{
		fProbe.reset();
		std::error_code ignored;
		fs::remove_all(fRoot, ignored);
	}

	TopWindow WaitWindow(const Program& program)
	{
		std::optional<TopWindow> found;
		EXPECT_TRUE(fProbe->WaitFor(
			[&] {
				for (const TopWindow& window : fProbe->ManagedWindowsOf(program.Pid())) {
					if (IsMainTitle(window.title))
						found = window;
				}
				return found.has_value();
			},
			10000, program.EndFd()))
			<< "the window did not appear";
		return found.value_or(TopWindow{});
	}

	int WaitExit(Program& program)
	{
		int code = -2;
		EXPECT_TRUE(program.WaitEnd(15000, &code)) << "the program did not end";
		return code;
	}

	PrivateDesktop fDesktop;
	std::optional<X11Probe> fProbe;
	std::string fRoot;
};

TEST_F(WindowManagerX11Test, TheFramedWindowKeepsItsPlaceAndClosesThroughTheManager)
{
	Program first;
	const TopWindow window = WaitWindow(first);
	const std::vector<uint32_t> frame = fProbe->FrameExtents(window.id);
	ASSERT_EQ(frame.size(), 4u);
	EXPECT_GT(frame[2], 0u) << "the manager puts a title bar above the window";
	EXPECT_EQ(window.x, 200);
	EXPECT_EQ(window.y, 200);
	fProbe->WaitPainted(window.id);
	EXPECT_TRUE(Screenshot(fProbe->FrameOf(window.id), OutputFolder() + "/framed-window.png"));

	// Moved as a user drags it, then closed as the task bar closes it.
	Shell("xdotool windowmove " + std::to_string(window.id) + " 520 410");
	ASSERT_TRUE(fProbe->WaitFor([&] {
		for (const TopWindow& now : fProbe->ManagedWindowsOf(first.Pid())) {
			if (now.x == 520 && now.y == 410)
				return true;
		}
		return false;
	}));
	fProbe->RequestClose(window.id);
	EXPECT_EQ(WaitExit(first), 0);

	Program second;
	const TopWindow reopened = WaitWindow(second);
	EXPECT_EQ(reopened.x, 520) << "no drift by the frame's width";
	EXPECT_EQ(reopened.y, 410) << "no drift by the title bar's height";
	fProbe->RequestClose(reopened.id);
	EXPECT_EQ(WaitExit(second), 0);
}

TEST_F(WindowManagerX11Test, APlainStartMakesTheRunningWindowActive)
{
	Program first;
	const TopWindow window = WaitWindow(first);
	const xcb_window_t other = fProbe->MapWindow(window.x, window.y, 400, 300);
	ASSERT_TRUE(fProbe->WaitFor([&] { return fProbe->ActiveWindow() == other; }))
		<< "the manager gives a new window the keyboard";

	Program again;
	EXPECT_EQ(WaitExit(again), 0);
	EXPECT_TRUE(
		fProbe->WaitFor([&] { return fProbe->ActiveWindow() == window.id; }, 10000, first.EndFd()))
		<< "the running window is made active";
	// With the server's time, so that a manager guarding against focus stealing lets it.
	bool timed = false;
	for (const X11Probe::Activation& request : fProbe->ActivationRequests())
		timed |= request.window == window.id && request.time != 0;
	EXPECT_TRUE(timed) << "the program asks for activation with a time";
	fProbe->RequestClose(window.id);
	EXPECT_EQ(WaitExit(first), 0);
}

}  // namespace
}  // namespace shell_test
