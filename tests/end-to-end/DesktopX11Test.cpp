// The program as a desktop and a terminal meet it: its options, its configuration folder,
// what it leaves behind when it ends, and how it ends on a signal or without its display.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "kit/support/testing/XServer.h"
#include "tests/end-to-end/testing/Program.h"
#include "tests/end-to-end/testing/X11Probe.h"
#include "core/SettingsStore.h"
#include "kit/app/Message.h"
#include "core/testing/TestSettings.h"
#include "kit/support/testing/TempFolder.h"

extern char** environ;

namespace shell_test {
namespace {

namespace fs = std::filesystem;

std::string Quoted(const std::string& text)
{
	std::string quoted = "'";
	for (char c : text)
		quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
	return quoted + "'";
}

using kit::testing::ReadAll;

// The pids of the processes whose working folder is folder: the compressors of its jobs.
std::vector<pid_t> ProcessesIn(const std::string& folder)
{
	std::vector<pid_t> pids;
	std::error_code error;
	for (const fs::directory_entry& entry : fs::directory_iterator("/proc", error)) {
		const std::string name = entry.path().filename();
		if (name.find_first_not_of("0123456789") != std::string::npos)
			continue;
		std::error_code ignored;
		if (fs::read_symlink(entry.path() / "cwd", ignored) == folder)
			pids.push_back(pid_t(std::stoi(name)));
	}
	return pids;
}

// Names in folder other than the ones given.
std::vector<std::string> OtherEntries(const std::string& folder,
	const std::vector<std::string>& known)
{
	std::vector<std::string> others;
	for (const fs::directory_entry& entry : fs::directory_iterator(folder)) {
		const std::string name = entry.path().filename();
		if (std::find(known.begin(), known.end(), name) == known.end())
			others.push_back(name);
	}
	return others;
}

// Whether pid has ended: gone, or a zombie nobody has reaped yet.
bool HasEnded(pid_t pid)
{
	std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
	std::string line;
	if (!std::getline(stat, line))
		return true;
	const size_t paren = line.rfind(')');
	return paren != std::string::npos && line.compare(paren + 1, 2, " Z") == 0;
}

class DesktopX11Test : public ::testing::Test {
protected:
	void SetUp() override
	{
		fRoot = MakeProgramHome("desktop-test");
		ASSERT_NE(fRoot, "");
	}

	void TearDown() override
	{
		std::error_code ignored;
		fs::remove_all(fRoot, ignored);
	}

	// Runs the program through the shell in the files folder, with the environment's
	// changes before it; its exit status, its standard output and error in *out, *err.
	int Run(const std::string& environment, const std::string& arguments, std::string* out,
		std::string* err)
	{
		const std::string outPath = fRoot + "/stdout", errPath = fRoot + "/stderr";
		const int status = Shell("cd " + Quoted(fRoot + "/files") + " && " + environment + " "
			+ Quoted(ProgramPath()) + " " + arguments + " >" + Quoted(outPath) + " 2>"
			+ Quoted(errPath));
		*out = ReadAll(outPath);
		*err = ReadAll(errPath);
		return status;
	}

	// A job of the real zip that stays running: it reads a pipe that the test holds open
	// and never writes, with its temporary file made beside it. Returns once that file is
	// there.
	void StartStuckZipJob(X11Probe& probe, std::unique_ptr<Program>* program)
	{
		const std::string folder = fRoot + "/files";
		ASSERT_EQ(::mkfifo((folder + "/pipe").c_str(), 0600), 0);
		fPipe = ::open((folder + "/pipe").c_str(), O_RDWR | O_CLOEXEC);
		ASSERT_GE(fPipe, 0);
		ASSERT_EQ(core::SettingsStore::Save(
					  core::test::SettingsWithCommand({"/usr/bin/zip", "-9", "-FI", "FILENAME"})),
			B_OK);

		const int watch = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
		ASSERT_GE(watch, 0);
		::inotify_add_watch(watch, folder.c_str(), IN_CREATE);
		*program = std::make_unique<Program>(std::vector<std::string>{folder + "/pipe"});
		// zip makes its temporary file in the job's hidden work folder, once that is made.
		EXPECT_TRUE(probe.WaitFor(
			[&] {
				char events[4096];
				while (::read(watch, events, sizeof events) > 0) {
				}
				for (const std::string& work : OtherEntries(folder, {"pipe"})) {
					::inotify_add_watch(watch, (folder + "/" + work).c_str(), IN_CREATE);
					if (!OtherEntries(folder + "/" + work, {}).empty())
						return true;
				}
				return false;
			},
			20000, watch))
			<< "zip did not start";
		::close(watch);
		ASSERT_FALSE(ProcessesIn(folder).empty());
	}

	// The window of program, once it is shown.
	TopWindow WaitWindow(X11Probe& probe, const Program& program)
	{
		std::optional<TopWindow> window;
		EXPECT_TRUE(
			probe.WaitFor([&] { return (window = probe.WindowOf(program.Pid())).has_value(); },
				10000, program.EndFd()));
		return window.value_or(TopWindow{});
	}

	void TearDownPipe()
	{
		if (fPipe >= 0)
			::close(fPipe);
		fPipe = -1;
	}

	std::string fRoot;
	int fPipe = -1;
};

TEST_F(DesktopX11Test, OptionsAnswerWithoutAWindow)
{
	// No display: an attempt at a window would end with status 1 and say so.
	std::string out, err;
	EXPECT_EQ(Run("env -u DISPLAY -u WAYLAND_DISPLAY", "--help", &out, &err), 0);
	EXPECT_EQ(out.rfind("Usage: quindral", 0), 0u) << out;
	EXPECT_NE(out.find("--version"), std::string::npos) << out;
	EXPECT_EQ(err, "");

	EXPECT_EQ(Run("env -u DISPLAY -u WAYLAND_DISPLAY", "--version", &out, &err), 0);
	EXPECT_EQ(out, "Quindral 1.0.1\n");
	EXPECT_EQ(err, "");

	for (const char* option : {"-x", "--frobnicate", "--help=yes"}) {
		EXPECT_EQ(Run("env -u DISPLAY -u WAYLAND_DISPLAY", std::string(option) + " a.txt", &out,
					  &err),
			2)
			<< option;
		EXPECT_EQ(out, "") << option;
		EXPECT_NE(err.find(std::string("unknown option \"") + option + "\""), std::string::npos)
			<< err;
	}
	EXPECT_TRUE(fs::is_empty(fRoot + "/config")) << "nothing was started";
}

// QUINDRAL_DISPLAY chooses the display even where another would serve: asked for Wayland
// with no compositor there, the program says so in its own name instead of falling back to
// the X server it could have used.
TEST_F(DesktopX11Test, QuindralDisplayChoosesTheDisplay)
{
	ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "needs the X server of the test command";
	std::string out, err;
	// Bounded: a program that fell back to X11 would show its window and stay.
	EXPECT_EQ(Run("timeout -s KILL 60 env QUINDRAL_DISPLAY=wayland "
				  "WAYLAND_DISPLAY=quindral-test-nowhere",
				  "", &out, &err),
		1);
	EXPECT_EQ(err.rfind("quindral: cannot open the Wayland display quindral-test-nowhere", 0), 0u)
		<< err;
	EXPECT_EQ(out, "");
}

TEST_F(DesktopX11Test, AfterTheEndMarkerEveryArgumentIsAFile)
{
	ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "needs the X server of the test command";
	std::ofstream(fRoot + "/files/--version") << "a file with an option's name\n";
	std::string out, err;
	EXPECT_EQ(Run("", "-- --version", &out, &err), 0) << err;
	EXPECT_TRUE(fs::exists(fRoot + "/files/--version.zip")) << err;
	EXPECT_EQ(out, "");
}

TEST_F(DesktopX11Test, AFreshAccountKeepsItsSettingsAndANormalEndLeavesNoLaunchFiles)
{
	ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "needs the X server of the test command";
	X11Probe probe;
	const std::string config = fRoot + "/config/fresh";
	::setenv("XDG_CONFIG_HOME", config.c_str(), 1);
	::umask(022);
	Program program;
	TopWindow window;
	ASSERT_TRUE(probe.WaitFor(
		[&] {
			for (const TopWindow& each : probe.WindowsOf(program.Pid()))
				window = each;
			return window.id != 0;
		},
		10000, program.EndFd()));
	EXPECT_TRUE(fs::exists(fRoot + "/run/application_Quindral.socket"));
	probe.SendDelete(window.id);
	int code = -1;
	ASSERT_TRUE(program.WaitEnd(15000, &code));
	EXPECT_EQ(code, 0);

	struct stat st;
	ASSERT_EQ(::stat(config.c_str(), &st), 0) << "the configuration folder is made";
	EXPECT_EQ(st.st_mode & 07777, 0700u);
	EXPECT_TRUE(fs::is_regular_file(config + "/quindral.settings"));
	EXPECT_TRUE(fs::is_regular_file(config + "/quindral.rules"));
	EXPECT_FALSE(fs::exists(fRoot + "/run/application_Quindral.socket"));
	EXPECT_FALSE(fs::exists(fRoot + "/run/application_Quindral.lock"));
}

TEST_F(DesktopX11Test, EachSignalEndsTheJobsRemovesWhatTheyMadeAndSavesTheSettings)
{
	ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "needs the X server of the test command";
	const std::string folder = fRoot + "/files";
	for (int signal : {SIGTERM, SIGHUP, SIGINT}) {
		SCOPED_TRACE(sigabbrev_np(signal));
		X11Probe probe;
		std::unique_ptr<Program> program;
		StartStuckZipJob(probe, &program);
		if (HasFatalFailure())
			return;
		const TopWindow window = WaitWindow(probe, *program);
		// Moved, so that the saved settings show the place it had at its end.
		Shell("xdotool windowmove " + std::to_string(window.id) + " 333 222");
		ASSERT_TRUE(probe.WaitFor([&] {
			for (const TopWindow& each : probe.WindowsOf(program->Pid())) {
				if (each.id == window.id)
					return each.x == 333 && each.y == 222;
			}
			return false;
		}));
		// The server has told the program; now the program has read it, so that the move
		// is in its window's queue before the end the signal asks for.
		ASSERT_TRUE(probe.WaitEventsTaken(window.id));

		::kill(program->Pid(), signal);
		int code = -1;
		ASSERT_TRUE(program->WaitEnd(10000, &code)) << "the program did not end";
		EXPECT_EQ(code, 128 + signal);
		EXPECT_TRUE(ProcessesIn(folder).empty()) << "a compressor outlived the program";
		EXPECT_EQ(OtherEntries(folder, {"pipe"}), std::vector<std::string>{})
			<< "something of the job stayed in the folder";
		BMessage saved;
		core::SettingsStore::Load(saved);
		BPoint position;
		EXPECT_EQ(saved.FindPoint("windowPosition", &position), B_OK);
		EXPECT_EQ(position, BPoint(333, 222));
		TearDownPipe();
		::unlink((folder + "/pipe").c_str());
	}
}

TEST_F(DesktopX11Test, ASignalWhileTheStopQuestionIsOpenStillEndsAtOnce)
{
	ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "needs the X server of the test command";
	X11Probe probe;
	std::unique_ptr<Program> program;
	StartStuckZipJob(probe, &program);
	if (HasFatalFailure())
		return;
	const TopWindow window = WaitWindow(probe, *program);
	probe.SendDelete(window.id);
	ASSERT_TRUE(probe.WaitFor([&] { return probe.WindowOf(program->Pid(), false).has_value(); },
		10000, program->EndFd()))
		<< "the stop question did not appear";

	::kill(program->Pid(), SIGTERM);
	int code = -1;
	ASSERT_TRUE(program->WaitEnd(10000, &code)) << "the program did not end";
	EXPECT_EQ(code, 128 + SIGTERM);
	EXPECT_TRUE(ProcessesIn(fRoot + "/files").empty());
	EXPECT_EQ(OtherEntries(fRoot + "/files", {"pipe"}), std::vector<std::string>{});
	TearDownPipe();
}

TEST_F(DesktopX11Test, KilledOutrightItsCompressorEndsTooAndTheNextStartWorks)
{
	ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "needs the X server of the test command";
	X11Probe probe;
	std::unique_ptr<Program> program;
	StartStuckZipJob(probe, &program);
	if (HasFatalFailure())
		return;
	const std::string folder = fRoot + "/files";
	const int watch = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
	ASSERT_GE(watch, 0);
	::inotify_add_watch(watch, folder.c_str(), IN_DELETE);
	::kill(program->Pid(), SIGKILL);
	int code = 0;
	ASSERT_TRUE(program->WaitEnd(10000, &code));
	// zip is told by the kernel, and removes its temporary file ("zi" and six more).
	const auto temporaryFiles = [&] {
		std::vector<std::string> left;
		for (const std::string& name : OtherEntries(folder, {"pipe"})) {
			if (name.size() == 8 && name.compare(0, 2, "zi") == 0)
				left.push_back(name);
		}
		return left;
	};
	EXPECT_TRUE(probe.WaitFor(
		[&] {
			char events[4096];
			while (::read(watch, events, sizeof events) > 0) {
			}
			return temporaryFiles().empty() && ProcessesIn(folder).empty();
		},
		10000, watch))
		<< "the compressor outlived the program: " << ProcessesIn(folder).size()
		<< " running, files left: " << testing::PrintToString(OtherEntries(folder, {"pipe"}));
	::close(watch);
	TearDownPipe();

	Program next;
	const TopWindow window = WaitWindow(probe, next);
	ASSERT_NE(window.id, 0u) << "the next start shows no window";
	probe.SendDelete(window.id);
	ASSERT_TRUE(next.WaitEnd(10000, &code));
	EXPECT_EQ(code, 0);
}

TEST_F(DesktopX11Test, LosingTheDisplayEndsTheJobsAsASignalDoes)
{
	// An X server of the test's own, to be taken away under a program.
	kit::testing::XServer server("800x600x24");
	ASSERT_TRUE(server.IsRunning()) << "cannot start Xvfb";
	const char* shared = std::getenv("DISPLAY");
	const std::string restore = shared != nullptr ? shared : "";
	::setenv("DISPLAY", server.Display().c_str(), 1);
	{
		X11Probe probe;
		std::unique_ptr<Program> program;
		StartStuckZipJob(probe, &program);
		if (!HasFatalFailure()) {
			WaitWindow(probe, *program);
			server.Stop();
			int code = -1;
			EXPECT_TRUE(program->WaitEnd(10000, &code)) << "the program did not end";
			EXPECT_EQ(code, 1);
			EXPECT_TRUE(ProcessesIn(fRoot + "/files").empty());
			EXPECT_EQ(OtherEntries(fRoot + "/files", {"pipe"}), std::vector<std::string>{});
		}
	}
	TearDownPipe();
	if (restore.empty())
		::unsetenv("DISPLAY");
	else
		::setenv("DISPLAY", restore.c_str(), 1);
}

TEST_F(DesktopX11Test, AProgramWithoutItsResourcesSaysSoInAWindow)
{
	ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "needs the X server of the test command";
	const std::string stripped = fRoot + "/quindral";
	ASSERT_EQ(Shell("objcopy --remove-section=.quindral.resources " + Quoted(ProgramPath()) + " "
				  + Quoted(stripped)),
		0);
	// Beside its interface library, as it is built.
	const std::string library = fs::path(ProgramPath()).parent_path() / "quindral-interface.so";
	ASSERT_EQ(Shell("cp " + Quoted(library) + " " + Quoted(fRoot)), 0);
	const std::string errors = fRoot + "/stderr";
	const std::string command = Quoted(stripped) + " 2>" + Quoted(errors) + " & echo $!";
	FILE* started = ::popen(command.c_str(), "r");
	ASSERT_NE(started, nullptr);
	int pid = 0;
	ASSERT_EQ(std::fscanf(started, "%d", &pid), 1);
	::pclose(started);

	X11Probe probe;
	TopWindow window;
	ASSERT_TRUE(probe.WaitFor([&] {
		for (const TopWindow& each : probe.WindowsOf(pid))
			window = each;
		return window.id != 0;
	})) << "no window says what is wrong";
	EXPECT_NE(ReadAll(errors).find("carries none of its resources"), std::string::npos)
		<< ReadAll(errors);
	// Woken by its end: a pidfd becomes readable when the process ends.
	const int ended = int(::syscall(SYS_pidfd_open, pid, 0));
	probe.SendDelete(window.id);
	EXPECT_TRUE(probe.WaitFor([&] { return HasEnded(pid); }, 10000, ended)) << "it ends once read";
	if (ended >= 0)
		::close(ended);
}

}  // namespace
}  // namespace shell_test
