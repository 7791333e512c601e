// The program as a user meets it on an X server: started plain, with files, again while
// it runs, given a drop, closed with running jobs, and collapsed to quit.
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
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
#include "views/ASettingsView.h"

namespace shell_test {
namespace {

namespace fs = std::filesystem;

class ShellX11Test : public ProgramX11Fixture {
protected:
	ShellX11Test() : ProgramX11Fixture("shell-test") {}

	// Waits until the main window's height is not `height` any more; its new height.
	int WaitHeightChange(const Program& program, int height)
	{
		int now = height;
		fProbe.WaitFor(
			[&] {
				std::optional<TopWindow> window = Window(program);
				now = window ? window->height : -1;
				return now != height;
			},
			15000, program.EndFd());
		return now;
	}

	// Types keys into the window: as a user does when it has the keyboard, else sent to
	// it. One way for the whole sequence: keys pressed one way and released the other
	// (xdotool chooses by the focus of the moment) would stay held for later tests.
	void TypeTo(const TopWindow& window, const std::string& keys)
	{
		// A question takes the keyboard as it is shown, which may come just after the
		// probe first sees it.
		if (fProbe.WaitFor([&] { return fProbe.Focus() == window.id; }, 1000))
			Shell("xdotool key " + keys);
		else
			Shell("xdotool key --window " + std::to_string(window.id) + " " + keys);
	}
};

TEST_F(ShellX11Test, PlainStartShowsTheSettingsAndCollapsingQuitsAndKeepsThePlace)
{
	Program first;
	const TopWindow window = WaitWindow(first);
	EXPECT_EQ(window.x, 200);
	EXPECT_EQ(window.y, 200);

	// The window is as wide as the wider of the switch and the panel and as high as both:
	// measured here with the same fonts and the rules file the program has just written.
	ASettingsSwitch measure;
	BMessage settings;
	core::SettingsStore::AddDefaults(settings);
	ASettingsView panel(&settings);
	EXPECT_EQ(window.width, std::max(measure.fPreferredWidth, panel.fPreferredWidth) + 1);
	EXPECT_EQ(window.height, measure.fPreferredHeight + panel.fPreferredHeight + 1);
	Shoot(window, "settings-panel.png");
	EXPECT_EQ(Shell("xprop -id " + std::to_string(window.id)
				  + " _NET_WM_ICON | grep -q 'Icon (32 x 32)'"),
		0)
		<< "the window manager is given the program's large icon";

	// Moved away from where other programs' windows open; the click goes to this window
	// whatever lies above it.
	Shell("xdotool windowmove " + std::to_string(window.id) + " 720 640");
	ASSERT_TRUE(fProbe.WaitFor([&] {
		std::optional<TopWindow> now = Window(first);
		return now && now->x == 720 && now->y == 640;
	}));
	Shell("xdotool mousemove 763 " + std::to_string(640 + measure.fArrowCenter) + " click --window "
		+ std::to_string(window.id) + " 1");
	EXPECT_EQ(WaitExit(first), 0);

	Program second;
	const TopWindow reopened = WaitWindow(second);
	EXPECT_EQ(reopened.x, 720);
	EXPECT_EQ(reopened.y, 640);
	fProbe.SendDelete(reopened.id);
	EXPECT_EQ(WaitExit(second), 0);
}

TEST_F(ShellX11Test, StartWithFilesMakesTheArchiveAndEnds)
{
	const std::string a = File("a.txt");
	const std::string b = File("b.txt");
	Program program({a, b});
	EXPECT_EQ(WaitExit(program, 30000), 0);
	const std::string listing = Output("unzip -l '" + fRoot + "/files/Archive.zip'");
	EXPECT_NE(listing.find("a.txt"), std::string::npos) << listing;
	EXPECT_NE(listing.find("b.txt"), std::string::npos) << listing;
}

TEST_F(ShellX11Test, ASecondStartJoinsAndClosingAsksPerJob)
{
	WriteSettings({Script("slow.sh", "exec sleep 120"), "FILENAME"});
	Program first({File("a.txt")});
	const TopWindow one = WaitWindow(first);

	Program second({File("b.txt")});
	EXPECT_EQ(WaitExit(second), 0) << "the second start hands its files over and ends";
	const int two = WaitHeightChange(first, one.height);
	ASettingsSwitch measure;
	const int viewHeight = one.height - 1 - measure.fPreferredHeight;
	EXPECT_EQ(two - 1, measure.fPreferredHeight + 2 * viewHeight) << "stacked below the first";
	const TopWindow main = *Window(first);
	Shoot(main, "two-running-jobs.png");

	fProbe.SendDelete(main.id);
	const TopWindow question = WaitWindow(first, false);
	Shoot(question, "stop-question.png");
	fProbe.SendDelete(question.id);  // the alert's close button keeps going
	ASSERT_TRUE(fProbe.WaitFor([&] { return !Window(first, false); }));
	EXPECT_TRUE(Window(first).has_value()) << "\"Keep going\" keeps the window";
	EXPECT_FALSE(first.HasEnded());

	// Stop both jobs, one question each: Shift+Tab to "Stop", then Return.
	fProbe.SendDelete(main.id);
	for (int job = 0; job < 2; job++) {
		const TopWindow ask = WaitWindow(first, false);
		TypeTo(ask, "shift+Tab Return");
		fProbe.WaitFor(
			[&] {
				std::optional<TopWindow> now = Window(first, false);
				return !now || now->id != ask.id;
			},
			10000, first.EndFd());
	}
	EXPECT_EQ(WaitExit(first), 0);
	EXPECT_FALSE(fs::exists(fRoot + "/files/a.txt.zip"));
	EXPECT_FALSE(fs::exists(fRoot + "/files/b.txt.zip"));
}

TEST_F(ShellX11Test, APlainStartWhileRunningBringsTheWindowForward)
{
	Program first;
	const TopWindow window = WaitWindow(first);
	const xcb_window_t cover = fProbe.MapWindow(window.x, window.y, window.width, window.height);
	ASSERT_TRUE(fProbe.WaitFor([&] { return fProbe.Topmost() == cover; }));

	Program second;
	EXPECT_EQ(WaitExit(second), 0) << "the second start ends";
	EXPECT_TRUE(
		fProbe.WaitFor([&] { return fProbe.Topmost() == window.id && fProbe.Focus() == window.id; },
			10000, first.EndFd()))
		<< "the running window comes on top with the keyboard";
	fProbe.SendDelete(window.id);
	EXPECT_EQ(WaitExit(first), 0);
}

TEST_F(ShellX11Test, CtrlWClosesAndCtrlQQuitsAskingPerJob)
{
	Program plain;
	const TopWindow settings = WaitWindow(plain);
	TypeTo(settings, "ctrl+w");
	EXPECT_EQ(WaitExit(plain), 0) << "Ctrl+W closes the window and so ends the program";

	WriteSettings({Script("slow.sh", "exec sleep 120"), "FILENAME"});
	Program busy({File("a.txt")});
	const TopWindow main = WaitWindow(busy);
	TypeTo(main, "ctrl+q");
	const TopWindow ask = WaitWindow(busy, false);
	EXPECT_FALSE(busy.HasEnded()) << "a running job is not stopped without asking";
	TypeTo(ask, "shift+Tab Return");
	EXPECT_EQ(WaitExit(busy), 0);
	EXPECT_FALSE(fs::exists(fRoot + "/files/a.txt.zip"));
}

TEST_F(ShellX11Test, ADroppedFileMakesAJob)
{
	Program program;
	const TopWindow window = WaitWindow(program);
	const std::string file = File("dropped.txt");
	const char* dir = std::getenv("QUINDRAL_BINARY_DIR");
	const std::string source = std::string(dir != nullptr ? dir : ".") + "/kit/display/xdnd-source";
	EXPECT_EQ(Shell(source + " " + std::to_string(window.id) + " " + std::to_string(window.x + 100)
				  + " " + std::to_string(window.y + window.height - 10) + " '" + file + "'"),
		0);

	// The job's view comes and, its archive made, goes again; a small file's job may do
	// both between two looks, so the sizes the server reported are what is read.
	const auto grewAndShrank = [&] {
		const std::vector<int> heights = fProbe.HeightsSeen(window.id);
		const auto taller = std::find_if(heights.begin(), heights.end(),
			[&](int height) { return height > window.height; });
		return taller != heights.end() && heights.back() == window.height;
	};
	EXPECT_TRUE(fProbe.WaitFor(grewAndShrank, 30000, program.EndFd()))
		<< "the job's view did not come and go";
	const std::string listing = Output("unzip -l '" + fRoot + "/files/dropped.txt.zip'");
	EXPECT_NE(listing.find("dropped.txt"), std::string::npos) << listing;
	EXPECT_FALSE(program.HasEnded()) << "the settings are still shown";
	fProbe.SendDelete(window.id);
	EXPECT_EQ(WaitExit(program), 0);
}

TEST_F(ShellX11Test, AFailedJobStaysOnScreen)
{
	const std::string marker = fRoot + "/files/ran";
	WriteSettings(
		{Script("fails.sh", "echo 'no room on the disk' >&2; touch '" + marker + "'; exit 3"),
			"FILENAME"});
	const int watch = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
	ASSERT_GE(watch, 0);
	::inotify_add_watch(watch, (fRoot + "/files").c_str(), IN_CREATE | IN_ATTRIB);
	Program program({File("c.txt")});
	const TopWindow window = WaitWindow(program);
	EXPECT_TRUE(fProbe.WaitFor(
		[&] {
			char events[4096];
			while (::read(watch, events, sizeof events) > 0) {
			}
			return fs::exists(marker);
		},
		10000, watch));
	::close(watch);

	// A finished job would end the program now; a failed one stays with its reason.
	int code = 0;
	EXPECT_FALSE(program.WaitEnd(1000, &code));
	Shoot(window, "failed-job.png");
	EXPECT_FALSE(fs::exists(fRoot + "/files/c.txt.zip"));
	fProbe.SendDelete(window.id);
	EXPECT_EQ(WaitExit(program), 0);
}

TEST_F(ShellX11Test, AStartWhileTheQuitQuestionIsOpenWaitsForTheAnswer)
{
	// The job of a.txt runs until stopped; the others are archived at once.
	WriteSettings(
		{Script("some-slow.sh",
			 "case \"$2\" in a.txt) exec sleep 120;; *) exec /usr/bin/zip -q \"$@\";; esac"),
			"FILENAME"});
	for (const bool keepGoing : {true, false}) {
		SCOPED_TRACE(keepGoing ? "Keep going" : "Stop");
		Program first({File("a.txt")});
		const TopWindow main = WaitWindow(first);
		TypeTo(main, "ctrl+q");
		const TopWindow ask = WaitWindow(first, false);
		const std::string archive = fRoot + "/files/" + (keepGoing ? "b" : "c") + ".txt.zip";
		Program second({File(keepGoing ? "b.txt" : "c.txt")});
		EXPECT_EQ(WaitExit(second), 0) << "the start hands its files to the asking instance";
		EXPECT_FALSE(fs::exists(archive)) << "no archive before the answer";
		if (keepGoing) {
			// The start becomes a job of this instance.
			TypeTo(ask, "Escape");
			EXPECT_TRUE(fProbe.WaitFor(
				[&] { return Shell("unzip -l '" + archive + "' >/dev/null 2>&1") == 0; }, 15000,
				first.EndFd()));
			EXPECT_FALSE(first.HasEnded());
			fProbe.SendDelete(main.id);
			TypeTo(WaitWindow(first, false), "shift+Tab Return");
			EXPECT_EQ(WaitExit(first), 0);
		} else {
			// The start goes on to a new instance, which makes the archive.
			TypeTo(ask, "shift+Tab Return");
			EXPECT_EQ(WaitExit(first), 0);
			EXPECT_TRUE(fProbe.WaitFor(
				[&] { return Shell("unzip -l '" + archive + "' >/dev/null 2>&1") == 0; }, 15000));
		}
		EXPECT_FALSE(fs::exists(fRoot + "/files/a.txt.zip"));
	}
}

}  // namespace
}  // namespace shell_test
