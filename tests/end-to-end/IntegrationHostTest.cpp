// From a file manager's action to the archive: the actions run the add-on host, which loads
// the program as an add-on and calls process_refs; no instance runs, so the roster starts
// the program from the file the host loaded, and the archive appears in the folder given.
// Each test has its own runtime and settings folders, so its instance is its own.
#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "kit/support/testing/ChildProcess.h"
#include "kit/support/testing/TempFolder.h"
#include "kit/support/testing/WaitUntil.h"
#include "tests/end-to-end/testing/X11Probe.h"

namespace {

using kit::testing::ChildProcess;
using kit::testing::CommandOutput;
using kit::testing::TempFolder;
using kit::testing::WaitForEntry;
using kit::testing::WaitForRemoval;

constexpr int kTimeoutMs = 60000;

std::string BinaryDir()
{
	return std::getenv("QUINDRAL_BINARY_DIR");
}

class IntegrationHostTest : public testing::Test {
protected:
	void SetUp() override
	{
		fFolder = fRoot.Path() + "/the \"files\"";
		fRuntime = fRoot.Path() + "/run";
		for (const auto& folder : {fFolder, fRuntime, fRoot.Path() + "/config"})
			ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0);
		fEnvironment = {"XDG_RUNTIME_DIR=" + fRuntime,
			"XDG_CONFIG_HOME=" + fRoot.Path() + "/config",
			"PATH=" + BinaryDir() + ":/usr/bin:/bin"};
	}

	void Write(const std::string& name)
	{
		std::ofstream(fFolder + "/" + name) << "contents of " << name;
	}

	// Runs an action to its end, waits for the archive and for the instance to end (it
	// removes its launch socket), and lists the archive.
	std::vector<std::string> RunAndList(const std::vector<std::string>& args,
		const std::string& archive, const std::string& folder = {})
	{
		int status = -1;
		ChildProcess action(args, {fEnvironment, folder});
		EXPECT_TRUE(action.WaitEnd(kTimeoutMs, &status));
		EXPECT_EQ(status, 0);
		EXPECT_TRUE(WaitForEntry(fFolder, archive, kTimeoutMs)) << archive;
		EXPECT_TRUE(WaitForRemoval(fRuntime, "application_Quindral.socket", kTimeoutMs));
		const std::string listing =
			CommandOutput({"unzip", "-Z1", fFolder + "/" + archive}, &status);
		EXPECT_EQ(status, 0) << listing;
		std::vector<std::string> names;
		std::istringstream lines(listing);
		for (std::string line; std::getline(lines, line);)
			names.push_back(line);
		std::sort(names.begin(), names.end());
		return names;
	}

	TempFolder fRoot;
	std::string fFolder, fRuntime;
	std::vector<std::string> fEnvironment;
};

TEST_F(IntegrationHostTest, ScriptPassesOddNamesToTheArchive)
{
	// The Nautilus and Caja script, run as they run it: in the folder, names as arguments.
	const std::vector<std::string> names = {"-dash.txt", "it's \"quoted\".txt", "two  blanks.txt",
		"$(touch pwned)"};
	for (const auto& name : names)
		Write(name);
	std::vector<std::string> args = {BinaryDir() + "/desktop/Quindral"};
	args.insert(args.end(), names.begin(), names.end());
	std::vector<std::string> expected = names;
	std::sort(expected.begin(), expected.end());
	EXPECT_EQ(RunAndList(args, "Archive.zip", fFolder), expected);
	struct stat st;
	EXPECT_NE(::lstat((fFolder + "/pwned").c_str(), &st), 0);
}

TEST_F(IntegrationHostTest, SelectionHelperUsesTheFolderOfTheFirstFile)
{
	// Dolphin's action: absolute paths, no folder; one file gives its own name.
	Write("report.txt");
	EXPECT_EQ(RunAndList({BinaryDir() + "/desktop/quindral-archive-selection",
							 fFolder + "/report.txt"},
				  "report.txt.zip", fRoot.Path()),
		std::vector<std::string>{"report.txt"});
}

TEST_F(IntegrationHostTest, HostWithAFolderAndASelectionMakesTheArchiveThere)
{
	// As Nemo and Thunar run it: the host, the program, the folder, the selection.
	Write("a.txt");
	Write("b.txt");
	EXPECT_EQ(RunAndList({BinaryDir() + "/kit/tools/quindral-addon-host", BinaryDir() + "/quindral",
							 fFolder, "a.txt", fFolder + "/b.txt"},
				  "Archive.zip", fRoot.Path()),
		(std::vector<std::string>{"a.txt", "b.txt"}));
}

TEST_F(IntegrationHostTest, MissingEntriesShowAsAFailedJobBesideTheArchive)
{
	// A selection that changed under the file manager: what exists is archived, what does
	// not is a failed job in the window, naming it; the window stays until it is read.
	Write("kept.txt");
	int status = -1;
	ChildProcess action({BinaryDir() + "/kit/tools/quindral-addon-host", BinaryDir() + "/quindral",
							fFolder, "kept.txt", "gone.txt"},
		{fEnvironment, fRoot.Path()});
	ASSERT_TRUE(action.WaitEnd(kTimeoutMs, &status));
	EXPECT_EQ(status, 0);
	ASSERT_TRUE(WaitForEntry(fFolder, "kept.txt.zip", kTimeoutMs));
	EXPECT_EQ(CommandOutput({"unzip", "-Z1", fFolder + "/kept.txt.zip"}, &status), "kept.txt\n");

	// The failed job's view stays: the window is there, and so is its instance's socket.
	// Each outside tool has a bound: a search or a picture that never comes fails the test
	// instead of holding the whole run.
	const std::string window = CommandOutput({"timeout", "60", "xdotool", "search", "--sync",
												 "--onlyvisible", "--name", "^Quindral$"},
		&status);
	ASSERT_EQ(status, 0) << window;
	const std::string id = window.substr(0, window.find('\n'));
	const std::string pictures = BinaryDir() + "/test-output";
	CommandOutput({"mkdir", "-p", pictures}, &status);
	CommandOutput({"timeout", "30", "import", "-window", id, pictures + "/missing-entries.png"},
		&status);
	struct stat st;
	EXPECT_EQ(::stat((fRuntime + "/application_Quindral.socket").c_str(), &st), 0)
		<< "the failed job keeps the window open";
	EXPECT_NE(::stat((fFolder + "/gone.txt.zip").c_str(), &st), 0);

	// Closed as the close button does: no key is pressed, so none can stay held for the
	// later tests on this server when the window goes in the middle of a key sequence.
	shell_test::X11Probe probe;
	ASSERT_TRUE(probe.IsConnected());
	probe.SendDelete(static_cast<xcb_window_t>(std::stoul(id)));
	EXPECT_TRUE(WaitForRemoval(fRuntime, "application_Quindral.socket", kTimeoutMs));
}

TEST_F(IntegrationHostTest, OpenWithEntryStartsTheProgramWithTheFiles)
{
	// The desktop entry launched as the desktop launches it (its Exec line expanded by GIO).
	Write("notes.txt");
	EXPECT_EQ(RunAndList({"/usr/bin/gio", "launch", BinaryDir() + "/desktop/quindral.desktop",
							 fFolder + "/notes.txt"},
				  "notes.txt.zip", fRoot.Path()),
		std::vector<std::string>{"notes.txt"});
}

}  // namespace
