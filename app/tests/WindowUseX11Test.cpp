// The main window as a user works it on an X server: jobs stopped from the close question
// leave, the quit question belongs to the window, the keyboard reaches every control, and
// the window stays within the screen however long the names or the list of jobs.
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "app/tests/Program.h"
#include "app/tests/X11Probe.h"
#include "core/SettingsStore.h"
#include "kit/app/Message.h"
#include "views/ASettingsSwitch.h"

namespace shell_test {
namespace {

namespace fs = std::filesystem;

class WindowUseX11Test : public ::testing::Test {
protected:
	void SetUp() override
	{
		ASSERT_NE(std::getenv("DISPLAY"), nullptr);
		ASSERT_TRUE(fProbe.IsConnected());
		fRoot = MakeProgramHome("window-use-test");
		ASSERT_NE(fRoot, "");
	}

	void TearDown() override
	{
		std::error_code ignored;
		fs::remove_all(fRoot, ignored);
	}

	std::string File(const std::string& leaf, const std::string& text = "some text\n")
	{
		const std::string path = fRoot + "/files/" + leaf;
		std::ofstream(path) << text;
		return path;
	}

	// A compressor that never ends by itself.
	void WriteSlowSettings(bool closeWindow = true)
	{
		const std::string slow = File("slow.sh", "#!/bin/sh\nexec sleep 120\n");
		::chmod(slow.c_str(), 0755);
		BMessage settings;
		core::SettingsStore::AddDefaults(settings);
		settings.RemoveName("arg_v");
		settings.AddString("arg_v", slow.c_str());
		settings.AddString("arg_v", "FILENAME");
		settings.ReplaceBool("closeWindow", closeWindow);
		ASSERT_EQ(core::SettingsStore::Save(settings), B_OK);
	}

	std::optional<TopWindow> Window(const Program& program, bool main = true)
	{
		for (const TopWindow& window : fProbe.WindowsOf(program.Pid())) {
			if ((window.title == "Quindral") == main)
				return window;
		}
		return std::nullopt;
	}

	TopWindow WaitWindow(const Program& program, bool main = true)
	{
		std::optional<TopWindow> found;
		EXPECT_TRUE(fProbe.WaitFor([&] { return (found = Window(program, main)).has_value(); },
			10000, program.EndFd()))
			<< (main ? "the main window" : "the stop question") << " did not appear";
		return found.value_or(TopWindow{});
	}

	// Waits until the main window is height pixels high.
	bool WaitHeight(const Program& program, int height)
	{
		return fProbe.WaitFor([&] {
			std::optional<TopWindow> window = Window(program);
			return window && window->height == height;
		}, 15000, program.EndFd());
	}

	bool WaitQuestionGone(const Program& program, xcb_window_t question)
	{
		return fProbe.WaitFor([&] {
			std::optional<TopWindow> now = Window(program, false);
			return !now || now->id != question;
		}, 10000, program.EndFd());
	}

	void Keys(xcb_window_t window, const std::string& keys)
	{
		Shell("xdotool key --window " + std::to_string(window) + " " + keys);
	}

	int WaitExit(Program& program)
	{
		int code = -2;
		EXPECT_TRUE(program.WaitEnd(15000, &code)) << "the program did not end";
		return code;
	}

	X11Probe fProbe;
	std::string fRoot;
};

TEST_F(WindowUseX11Test, AJobStoppedFromTheCloseQuestionLeavesTheWindow)
{
	WriteSlowSettings();
	Program program({File("a.txt")});
	const TopWindow one = WaitWindow(program);
	ASettingsSwitch measure;
	const int viewHeight = one.height - 1 - measure.fPreferredHeight;
	Program second({File("b.txt")});
	EXPECT_EQ(WaitExit(second), 0);
	ASSERT_TRUE(WaitHeight(program, one.height + viewHeight));

	// Closed: "Stop" for the first job, "Keep going" for the second.
	fProbe.SendDelete(one.id);
	const TopWindow first = WaitWindow(program, false);
	Keys(first.id, "shift+Tab Return");
	ASSERT_TRUE(WaitQuestionGone(program, first.id));
	const TopWindow keep = WaitWindow(program, false);
	Keys(keep.id, "Escape");
	ASSERT_TRUE(WaitQuestionGone(program, keep.id));

	EXPECT_TRUE(WaitHeight(program, one.height)) << "the stopped job's view stays";
	EXPECT_FALSE(program.HasEnded()) << "the job kept going keeps the window";
	fProbe.SendDelete(one.id);
	const TopWindow last = WaitWindow(program, false);
	Keys(last.id, "shift+Tab Return");
	EXPECT_EQ(WaitExit(program), 0) << "one question for the one job left";
}

}  // namespace
}  // namespace shell_test
