// The program as a desktop and a terminal meet it: its options, its configuration folder,
// what it leaves behind when it ends, and how it ends on a signal or without its display.
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "app/tests/Program.h"
#include "app/tests/X11Probe.h"

namespace shell_test {
namespace {

namespace fs = std::filesystem;

// Makes text one shell word. A single quote inside closes the quoting, is escaped and reopens it:
// it's becomes 'it'\''s'.
std::string Quoted(const std::string& text)
{
	std::string quoted = "'";
	for (char c : text)
		quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
	return quoted + "'";
}

// A file that cannot be opened reads as "", just like an empty one.
std::string ReadAll(const std::string& path)
{
	std::ifstream in(path, std::ios::binary);
	std::stringstream text;
	text << in.rdbuf();
	return text.str();
}

// Gives each test its own folder tree under fRoot, whose files, config and run folders the tests
// look into, and removes it afterwards.
class DesktopX11Test : public ::testing::Test {
protected:
	void SetUp() override
	{
		fRoot = MakeProgramHome("desktop-test");
		ASSERT_NE(fRoot, "");
	}

	void TearDown() override
	{
		// The overload with an error code does not throw, so a failed removal cannot fail the
		// test.
		std::error_code ignored;
		fs::remove_all(fRoot, ignored);
	}

	// Runs the program through the shell in the files folder, with the environment's
	// changes before it; its exit status, its standard output and error in *out, *err.
	int Run(const std::string& environment, const std::string& arguments, std::string* out,
		std::string* err)
	{
		// Kept outside the files folder, so that the captured output never lies among the files
		// the program works on.
		const std::string outPath = fRoot + "/stdout", errPath = fRoot + "/stderr";
		// Paths are quoted, but environment and arguments go in as written for the shell to split;
		// a caller must quote any special characters in them. Each redirection empties its file
		// first, so the text read back is from this run alone.
		const int status = Shell("cd " + Quoted(fRoot + "/files") + " && " + environment + " "
			+ Quoted(ProgramPath()) + " " + arguments + " >" + Quoted(outPath) + " 2>"
			+ Quoted(errPath));
		*out = ReadAll(outPath);
		*err = ReadAll(errPath);
		return status;
	}

	std::string fRoot;
};

TEST_F(DesktopX11Test, OptionsAnswerWithoutAWindow)
{
	// No display: an attempt at a window would end with status 1 and say so.
	std::string out, err;
	EXPECT_EQ(Run("env -u DISPLAY -u WAYLAND_DISPLAY", "--help", &out, &err), 0);
	// rfind from position 0 can match only at the start, so this asks whether the output begins
	// with the usage line.
	EXPECT_EQ(out.rfind("Usage: quindral", 0), 0u) << out;
	EXPECT_NE(out.find("--version"), std::string::npos) << out;
	EXPECT_EQ(err, "");

	EXPECT_EQ(Run("env -u DISPLAY -u WAYLAND_DISPLAY", "--version", &out, &err), 0);
	EXPECT_EQ(out, "Quindral 1.0.1\n");
	EXPECT_EQ(err, "");

	// A short option, an unknown long one, and a known one given a value. Status 2 tells this
	// refusal from the status 1 of a missing display.
	for (const char* option : {"-x", "--frobnicate", "--help=yes"}) {
		EXPECT_EQ(Run("env -u DISPLAY -u WAYLAND_DISPLAY", std::string(option) + " a.txt", &out, &err),
			2) << option;
		EXPECT_EQ(out, "") << option;
		EXPECT_NE(err.find(std::string("unknown option \"") + option + "\""), std::string::npos)
			<< err;
	}
	// Checked after all the runs above, so it covers the refused options as well as the answered
	// ones.
	EXPECT_TRUE(fs::is_empty(fRoot + "/config")) << "nothing was started";
}

TEST_F(DesktopX11Test, AfterTheEndMarkerEveryArgumentIsAFile)
{
	ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "needs the X server of the test command";
	std::ofstream(fRoot + "/files/--version") << "a file with an option's name\n";
	std::string out, err;
	// Run returns once the program has ended, so the archive can be looked for at once. Empty
	// output shows that the word was not taken as the option.
	EXPECT_EQ(Run("", "-- --version", &out, &err), 0) << err;
	EXPECT_TRUE(fs::exists(fRoot + "/files/--version.zip")) << err;
	EXPECT_EQ(out, "");
}

TEST_F(DesktopX11Test, AFreshAccountKeepsItsSettingsAndANormalEndLeavesNoLaunchFiles)
{
	ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "needs the X server of the test command";
	X11Probe probe;
	// Does not exist yet, so the program has to make it. The variable is set before the program
	// starts, because a running process keeps the environment it was given.
	const std::string config = fRoot + "/config/fresh";
	::setenv("XDG_CONFIG_HOME", config.c_str(), 1);
	::umask(022);
	Program program;
	TopWindow window;
	ASSERT_TRUE(probe.WaitFor([&] {
		for (const TopWindow& each : probe.WindowsOf(program.Pid()))
			window = each;
		// The id stays 0 until the program's process has a window.
		return window.id != 0;
	}, 10000, program.EndFd()));
	// Seen while the program runs, so that its absence at the end proves a removal and not that it
	// was never made.
	EXPECT_TRUE(fs::exists(fRoot + "/run/application_Quindral.socket"));
	probe.SendDelete(window.id);
	int code = -1;
	ASSERT_TRUE(program.WaitEnd(15000, &code));
	EXPECT_EQ(code, 0);

	struct stat st;
	ASSERT_EQ(::stat(config.c_str(), &st), 0) << "the configuration folder is made";
	// Under the umask 022 a folder asked for with mode 0777 would come out as 0755, so 0700 shows
	// that the program itself keeps others out. The mask 07777 drops the file type bits.
	EXPECT_EQ(st.st_mode & 07777, 0700u);
	EXPECT_TRUE(fs::is_regular_file(config + "/quindral.settings"));
	EXPECT_TRUE(fs::is_regular_file(config + "/quindral.rules"));
	EXPECT_FALSE(fs::exists(fRoot + "/run/application_Quindral.socket"));
	EXPECT_FALSE(fs::exists(fRoot + "/run/application_Quindral.lock"));
}

TEST_F(DesktopX11Test, AProgramWithoutItsResourcesSaysSoInAWindow)
{
	ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "needs the X server of the test command";
	const std::string stripped = fRoot + "/quindral";
	// objcopy writes the result to a second file, so the program the other tests run keeps its
	// resources.
	ASSERT_EQ(Shell("objcopy --remove-section=.quindral.resources " + Quoted(ProgramPath()) + " "
		+ Quoted(stripped)), 0);
	const std::string errors = fRoot + "/stderr";
	// The shell starts the program in the background, prints its process id and ends, so pclose
	// does not wait for the program.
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
	probe.WaitPainted(window.id);
	Screenshot(window.id, OutputFolder() + "/missing-resources.png");
	EXPECT_NE(ReadAll(errors).find("carries none of its resources"), std::string::npos)
		<< ReadAll(errors);
	probe.SendDelete(window.id);
	// Signal 0 only asks whether the process exists. The program was the shell's child, not the
	// test's, so the test cannot wait for its exit status.
	EXPECT_TRUE(probe.WaitFor([&] { return ::kill(pid, 0) != 0; })) << "it ends once read";
}

}  // namespace
}  // namespace shell_test
