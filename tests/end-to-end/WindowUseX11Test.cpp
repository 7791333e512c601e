// The main window as a user works it on an X server: jobs stopped from the close question
// leave, the quit question belongs to the window, the keyboard reaches every control, and
// the window stays within the screen however long the names or the list of jobs.
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "tests/end-to-end/testing/ProgramX11Fixture.h"
#include "tests/end-to-end/testing/Program.h"
#include "tests/end-to-end/testing/X11Probe.h"
#include "core/SettingsStore.h"
#include "kit/app/Message.h"
#include "views/ASettingsSwitch.h"
#include "core/testing/TestSettings.h"

namespace shell_test {
namespace {

namespace fs = std::filesystem;

class WindowUseX11Test : public ProgramX11Fixture {
protected:
	WindowUseX11Test() : ProgramX11Fixture("window-use-test") {}

	// The work area one test sets goes, whichever way that test ended; the other tests
	// never set it, and xprop's complaint that it is missing means nothing.
	void TearDown() override
	{
		Shell("xprop -root -remove _NET_WORKAREA 2>/dev/null");
		ProgramX11Fixture::TearDown();
	}

	// A compressor that never ends by itself.
	void WriteSlowSettings(bool closeWindow = true)
	{
		WriteSettings({Script("slow.sh", "exec sleep 120"), "FILENAME"}, closeWindow);
	}

	// Waits until the main window is height pixels high.
	bool WaitHeight(const Program& program, int height)
	{
		return fProbe.WaitFor(
			[&] {
				std::optional<TopWindow> window = Window(program);
				return window && window->height == height;
			},
			15000, program.EndFd());
	}

	bool WaitQuestionGone(const Program& program, xcb_window_t question)
	{
		return fProbe.WaitFor(
			[&] {
				std::optional<TopWindow> now = Window(program, false);
				return !now || now->id != question;
			},
			10000, program.EndFd());
	}

	// Types keys into the window: as a user does when it has the keyboard, else sent to
	// it; one way for the whole sequence, so that no key stays held.
	void Keys(xcb_window_t window, const std::string& keys)
	{
		// The program's windows take the keyboard as they are shown, which may come well
		// after the probe first sees them on a loaded machine: keys typed with the focus
		// elsewhere are sent to the window instead, which a shortcut may not survive. A key
		// that closes the window leaves its release nowhere to go: xdotool's error about
		// the window that is gone says nothing of the test.
		if (fProbe.WaitFor([&] { return fProbe.Focus() == window; }, 5000))
			Shell("xdotool key " + keys);
		else
			Shell("xdotool key --window " + std::to_string(window) + " " + keys + " 2>/dev/null");
	}

	// A question takes the keyboard once shown: typed when it has it, so that the keys
	// do not change their way in the middle of the sequence.
	void Answer(xcb_window_t question, const std::string& keys)
	{
		EXPECT_TRUE(fProbe.WaitFocus(question)) << "the question did not get the keyboard";
		Keys(question, keys);
	}

	// Waits until that many jobs' compressors have recorded their arguments in the file at
	// path, one archive name each: a compressor runs only once its job has reported it started.
	bool WaitRecorded(const std::string& path, int jobs)
	{
		const int watch = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
		if (watch < 0)
			return false;
		::inotify_add_watch(watch, fs::path(path).parent_path().c_str(), IN_CLOSE_WRITE);
		const bool recorded = fProbe.WaitFor(
			[&] {
				char events[4096];
				while (::read(watch, events, sizeof events) > 0) {
				}
				std::ifstream file(path);
				int archives = 0;
				for (std::string line; std::getline(file, line);)
					archives += line.ends_with(".zip") ? 1 : 0;
				return archives >= jobs;
			},
			10000, watch);
		::close(watch);
		return recorded;
	}

	// A click at (x, y) of window's content, sent to that window whatever lies above it.
	void ClickAt(const TopWindow& window, int x, int y)
	{
		Shell("xdotool mousemove " + std::to_string(window.x + x) + " "
			+ std::to_string(window.y + y) + " click --window " + std::to_string(window.id) + " 1");
	}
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
	// The second start brings the window forward; once it has the keyboard no late
	// activation can take it from the question.
	fProbe.WaitFocus(one.id);

	// Closed: "Stop" for the first job, "Keep going" for the second.
	fProbe.SendDelete(one.id);
	const TopWindow first = WaitWindow(program, false);
	Answer(first.id, "shift+Tab Return");
	ASSERT_TRUE(WaitQuestionGone(program, first.id));
	const TopWindow keep = WaitWindow(program, false);
	Answer(keep.id, "Escape");
	ASSERT_TRUE(WaitQuestionGone(program, keep.id));

	EXPECT_TRUE(WaitHeight(program, one.height)) << "the stopped job's view stays";
	EXPECT_FALSE(program.HasEnded()) << "the job kept going keeps the window";
	fProbe.SendDelete(one.id);
	const TopWindow last = WaitWindow(program, false);
	Answer(last.id, "shift+Tab Return");
	EXPECT_EQ(WaitExit(program), 0) << "one question for the one job left";
}

// Ctrl+Q asks as the close button does: a dialog of the main window, centred on it, and
// what the user does to the main window meanwhile is dropped.
TEST_F(WindowUseX11Test, TheQuitQuestionBelongsToTheWindow)
{
	WriteSlowSettings();
	Program program({File("a.txt")});
	const TopWindow main = WaitWindow(program);
	fProbe.WaitPainted(main.id);
	Keys(main.id, "ctrl+q");
	const TopWindow question = WaitWindow(program, false);

	char id[32];
	std::snprintf(id, sizeof id, "0x%x", main.id);
	const std::string transient =
		Output("xprop -id " + std::to_string(question.id) + " WM_TRANSIENT_FOR");
	EXPECT_NE(transient.find(id), std::string::npos) << transient;
	EXPECT_LE(std::abs((question.x + question.width / 2) - (main.x + main.width / 2)), 1);
	EXPECT_LE(std::abs((question.y + question.height / 2) - (main.y + main.height / 2)), 1);

	// A click on the job's "Stop" while asked, then "Keep going".
	ClickAt(main, main.width - 15, main.height - 10);
	Answer(question.id, "Escape");
	ASSERT_TRUE(WaitQuestionGone(program, question.id));

	// A click on the triangle comes after the dropped one: once the settings show, a
	// replayed "Stop" would have asked again first.
	ASettingsSwitch measure;
	ClickAt(main, 44, measure.fArrowCenter);
	EXPECT_TRUE(fProbe.WaitFor(
		[&] {
			std::optional<TopWindow> now = Window(program);
			return now && now->height > main.height;
		},
		10000, program.EndFd()))
		<< "the settings did not open";
	EXPECT_FALSE(Window(program, false).has_value()) << "the click made while asked was replayed";
	fProbe.SendDelete(main.id);
	const TopWindow last = WaitWindow(program, false);
	Answer(last.id, "shift+Tab Return");
	EXPECT_EQ(WaitExit(program), 0);
}

// At a plain start the keyboard is on the first control, the switch: Space hides the
// settings, which ends the program. Tab passes the disabled Accept by.
TEST_F(WindowUseX11Test, APlainStartHasTheKeyboardOnTheFirstControlAndTabSkipsDisabledOnes)
{
	{
		Program program;
		const TopWindow window = WaitWindow(program);
		fProbe.WaitPainted(window.id);
		Keys(window.id, "space");
		EXPECT_EQ(WaitExit(program), 0) << "the switch did not have the keyboard";
	}
	{
		Program program;
		const TopWindow window = WaitWindow(program);
		fProbe.WaitPainted(window.id);
		// The switch, the rule, the check box; Accept is disabled: round to the switch.
		Keys(window.id, "Tab Tab Tab space");
		EXPECT_EQ(WaitExit(program), 0) << "Tab stopped on the disabled Accept";
	}
}

// Return presses the default button: Accept in the settings, "OK" of a failed job.
TEST_F(WindowUseX11Test, ReturnPressesAcceptAndTheOkOfAFailedJob)
{
	{
		Program program;
		const TopWindow window = WaitWindow(program);
		fProbe.WaitPainted(window.id);
		// To the check box, off, then Return: accepted with no job, so the window closes.
		Keys(window.id, "Tab Tab space Return");
		EXPECT_EQ(WaitExit(program), 0) << "Return did not press Accept";
		BMessage saved;
		core::SettingsStore::Load(saved);
		bool closeWindow = true;
		EXPECT_EQ(saved.FindBool("closeWindow", &closeWindow), B_OK);
		EXPECT_FALSE(closeWindow) << "the check box's change was accepted";
	}
	{
		const std::string fails =
			File("fails.sh", "#!/bin/sh\necho 'no room on the disk' >&2\nexit 3\n");
		::chmod(fails.c_str(), 0755);
		BMessage settings;
		core::SettingsStore::Load(settings);
		settings.RemoveName("arg_v");
		settings.AddString("arg_v", fails.c_str());
		settings.AddString("arg_v", "FILENAME");
		ASSERT_EQ(core::SettingsStore::Save(settings), B_OK);
		Program program({File("c.txt")});
		const TopWindow window = WaitWindow(program);
		// The failure's reason replaces the status line and the view is laid out anew.
		ASSERT_TRUE(fProbe.WaitFor(
			[&] {
				std::optional<TopWindow> now = Window(program);
				return now && now->width != window.width;
			},
			15000, program.EndFd()))
			<< "the failure was not shown";
		Keys(window.id, "Return");
		EXPECT_EQ(WaitExit(program), 0) << "Return did not dismiss the failed job";
	}
}

// However long the name and however many the jobs, the window stays inside the work area
// the window manager gives (_NET_WORKAREA, set here as a panel would leave it), its
// buttons within reach; the compressor still gets the whole name.
TEST_F(WindowUseX11Test, TheWindowStaysInsideTheWorkArea)
{
	const std::string args = fRoot + "/files/args";
	const std::string slow =
		Script("record.sh", "printf '%s\\n' \"$@\" >> '" + args + "'\nexec sleep 120");
	ASSERT_EQ(core::SettingsStore::Save(core::test::SettingsWithCommand({slow, "FILENAME"})), B_OK);

	const std::string leaf = std::string(240, 'n') + ".txt";
	Program program({File(leaf)});
	const TopWindow wide = WaitWindow(program);
	EXPECT_LE(wide.x + wide.width, 1280) << "wider than the screen";
	ASSERT_TRUE(WaitRecorded(args, 1)) << "the compressor did not start";
	fProbe.WaitPainted(wide.id);
	EXPECT_TRUE(Screenshot(wide.id, OutputFolder() + "/long-name.png"));
	const std::string recorded = Output("cat '" + args + "'");
	EXPECT_NE(recorded.find(leaf + ".zip\n"), std::string::npos) << "the whole name is used";

	ASSERT_EQ(Shell("xprop -root -f _NET_WORKAREA 32c -set _NET_WORKAREA '0, 24, 1280, 400'"), 0);
	for (int i = 0; i < 10; i++) {
		Program more({File("job" + std::to_string(i) + ".txt")});
		EXPECT_EQ(WaitExit(more), 0);
	}
	const auto insideArea = [&] {
		std::optional<TopWindow> now = Window(program);
		return now && now->height > wide.height && now->y >= 24 && now->y + now->height <= 424;
	};
	EXPECT_TRUE(fProbe.WaitFor(insideArea, 15000, program.EndFd())) << "past the work area";
	const TopWindow tall = *Window(program);
	fProbe.WaitPainted(tall.id);
	EXPECT_TRUE(Screenshot(tall.id, OutputFolder() + "/scrolled-jobs-x11.png"));

	// The last job's "Stop" is within reach of the keyboard: Shift+Tab from the switch.
	// Asked about only once its compressor runs: a job not started yet stops at once.
	ASSERT_TRUE(WaitRecorded(args, 11)) << "not every compressor started";
	Keys(tall.id, "shift+Tab space");
	const TopWindow question = WaitWindow(program, false);
	Answer(question.id, "Escape");
	EXPECT_TRUE(WaitQuestionGone(program, question.id));
}

}  // namespace
}  // namespace shell_test
