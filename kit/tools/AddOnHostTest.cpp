// The add-on host on real files and a real loaded image: what reaches process_refs, and
// how it refuses what it cannot hand on.
#include <dlfcn.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include "kit/support/testing/TempFolder.h"

extern char** environ;

namespace {

// How a run ended: its exit status, or 128 plus the signal that killed it (signal 11 gives 139),
// and its standard error.
struct Outcome {
	int status = -1;
	std::string errors;
};

// Runs argv with FAKE_ADDON_LOG set to log, standard error captured.
Outcome Spawn(const std::vector<std::string>& args, const std::string& log)
{
	std::vector<std::string> environment;
	for (char** each = environ; *each; each++)
		environment.push_back(*each);
	environment.push_back("FAKE_ADDON_LOG=" + log);
	// These point into the strings of environment and copy, so each is filled only once its vector
	// has stopped growing; a reallocation would leave the pointers dangling.
	std::vector<char*> envp, argv;
	for (auto& each : environment)
		envp.push_back(each.data());
	envp.push_back(nullptr);
	std::vector<std::string> copy = args;
	for (auto& each : copy)
		argv.push_back(each.data());
	argv.push_back(nullptr);

	int pipeFds[2];
	EXPECT_EQ(::pipe2(pipeFds, O_CLOEXEC), 0);
	posix_spawn_file_actions_t actions;
	posix_spawn_file_actions_init(&actions);
	posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 2);
	pid_t pid = -1;
	Outcome run;
	EXPECT_EQ(posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data()), 0);
	posix_spawn_file_actions_destroy(&actions);
	::close(pipeFds[1]);
	char buffer[512];
	ssize_t n;
	// Ends when the last writer is gone, which needs the parent's write end closed first. Waiting
	// for the child before reading could hang, as a child that fills the pipe blocks until someone
	// reads.
	while ((n = ::read(pipeFds[0], buffer, sizeof buffer)) > 0)
		run.errors.append(buffer, size_t(n));
	::close(pipeFds[0]);
	int status = 0;
	::waitpid(pid, &status, 0);
	run.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
	return run;
}

using Record = std::vector<std::string>;

// One record per call of process_refs: the folder, then each ref.
std::vector<Record> ReadRecords(const std::string& log)
{
	// A NUL ends a field, and a NUL straight after it ends the record: a, NUL, b, NUL, NUL gives
	// {a, b} and opens another record. A newline in a name is thus an ordinary character.
	std::vector<Record> records(1);
	std::string field;
	for (char c : kit::testing::ReadAllOrEmpty(log)) {
		if (c != '\0') {
			field.push_back(c);
		} else if (!field.empty()) {
			records.back().push_back(field);
			field.clear();
		} else {
			records.emplace_back();
		}
	}
	// Drops the record opened after the last end mark, or one that never got its mark. An absent
	// log leaves just the initial record, so the result is empty.
	records.pop_back();
	return records;
}

// For tests that expect a single call: another count gives a record such as "<2 records>", which
// shows the count when the comparison fails.
Record ReadRecord(const std::string& log)
{
	const std::vector<Record> records = ReadRecords(log);
	return records.size() == 1 ? records[0]
							   : Record{"<" + std::to_string(records.size()) + " records>"};
}

// Gives each test a temporary folder with a subfolder to pass as FOLDER, whose name holds a space,
// and a log path where no file exists yet.
class AddOnHostTest : public testing::Test {
protected:
	void SetUp() override
	{
		// Without a temporary folder the path below would be "/the folder"; a fatal failure here
		// keeps the test body from running.
		ASSERT_FALSE(fTemp.Path().empty());
		fRoot = fTemp.Path();
		fFolder = fRoot + "/the folder";
		fLog = fRoot + "/log";
		ASSERT_EQ(::mkdir(fFolder.c_str(), 0700), 0);
	}
	void Touch(const std::string& path) { std::ofstream(path) << "x"; }

	kit::testing::TempFolder fTemp{"addon-host"};
	std::string fRoot, fFolder, fLog;
};

TEST_F(AddOnHostTest, PassesTheFolderAndEveryNameUnchanged)
{
	// Names a shell or an option parser would take apart.
	const std::vector<std::string> names = {"plain.txt", "with space.txt", "it's \"quoted\"",
		"new\nline", "-dash", "--", "*?[a]", "$(touch pwned)", "back\\slash", "tab\there"};
	for (const auto& name : names)
		Touch(fFolder + "/" + name);
	ASSERT_EQ(::mkdir((fFolder + "/sub").c_str(), 0700), 0);
	Touch(fRoot + "/elsewhere.txt");

	std::vector<std::string> args = {ADDON_HOST, FAKE_ADDON, fFolder};
	args.insert(args.end(), names.begin(), names.end());
	// The host strips the trailing slash, so this must arrive as "sub" inside the folder.
	args.push_back("sub/");
	args.push_back(fRoot + "/elsewhere.txt");
	const Outcome run = Spawn(args, fLog);
	ASSERT_EQ(run.status, 0) << run.errors;

	std::vector<std::string> expected = {fFolder};
	for (const auto& name : names)
		expected.push_back(fFolder + "/" + name);
	expected.push_back(fFolder + "/sub");
	expected.push_back(fRoot + "/elsewhere.txt");
	EXPECT_EQ(ReadRecord(fLog), expected);
}

TEST_F(AddOnHostTest, RelativeFolderAndNoSelection)
{
	// A folder named relative to the host's working folder; a selection may be empty.
	const std::string image = FAKE_ADDON;
	const Outcome run = Spawn({ADDON_HOST, image, "."}, fLog);
	ASSERT_EQ(run.status, 0) << run.errors;
	char here[4096];
	ASSERT_NE(::getcwd(here, sizeof here), nullptr);
	char resolved[4096];
	ASSERT_NE(::realpath(here, resolved), nullptr);
	// The host joins "." to its working folder as "/."; the record must hold the resolved path
	// without the dot.
	EXPECT_EQ(ReadRecord(fLog), std::vector<std::string>{resolved});
}

TEST_F(AddOnHostTest, RefusesWhatItCannotHandOn)
{
	Touch(fFolder + "/there.txt");
	Touch(fRoot + "/not an image");
	Dl_info info{};
	// The object that dladdr names for getpid, normally the C library, can be loaded but has no
	// process_refs, so the host gets past dlopen and stops at dlsym.
	ASSERT_NE(dladdr(reinterpret_cast<const void*>(&::getpid), &info), 0);
	const std::string noEntry = info.dli_fname;

	struct Case {
		const char* what;
		std::vector<std::string> args;
		const char* message;
	} cases[] = {
		{"missing image", {ADDON_HOST, fRoot + "/none.so", fFolder}, "cannot load"},
		{"not an image", {ADDON_HOST, fRoot + "/not an image", fFolder}, "cannot load"},
		{"no entry point", {ADDON_HOST, noEntry, fFolder}, "has no process_refs"},
		{"missing folder", {ADDON_HOST, FAKE_ADDON, fRoot + "/none"}, "not a folder"},
		{"file as folder", {ADDON_HOST, FAKE_ADDON, fFolder + "/there.txt"}, "not a folder"},
		{"no folder", {ADDON_HOST, FAKE_ADDON}, "usage"},
	};
	for (const Case& each : cases) {
		::unlink(fLog.c_str());
		const Outcome run = Spawn(each.args, fLog);
		EXPECT_NE(run.status, 0) << each.what;
		EXPECT_NE(run.errors.find(each.message), std::string::npos)
			<< each.what << ": " << run.errors;
		// Nothing half done: process_refs is not called.
		EXPECT_NE(::access(fLog.c_str(), F_OK), 0) << each.what;
	}
}

TEST_F(AddOnHostTest, MissingEntriesMakeAJobOfTheirOwn)
{
	Touch(fFolder + "/there.txt");
	Touch(fFolder + "/also.txt");
	const Outcome run = Spawn({ADDON_HOST, FAKE_ADDON, fFolder, "there.txt", "gone.txt", "also.txt",
								  fRoot + "/no folder/lost.txt"},
		fLog);
	EXPECT_EQ(run.status, 0) << run.errors;
	EXPECT_NE(run.errors.find("no such file: \"gone.txt\", \"" + fRoot + "/no folder/lost.txt\""),
		std::string::npos)
		<< run.errors;
	// The missing job comes first although there.txt was given first. The ref for gone.txt keeps
	// its full path because its folder exists; for lost.txt the folder is gone too, so the host
	// makes a ref of the leaf alone, logged with a "?".
	const std::vector<Record> expected = {
		{fFolder, fFolder + "/gone.txt", "?lost.txt"},
		{fFolder, fFolder + "/there.txt", fFolder + "/also.txt"},
	};
	EXPECT_EQ(ReadRecords(fLog), expected);

	// Nothing there at all: only the failing job.
	::unlink(fLog.c_str());
	// The second call is skipped only when entries were given and none exists; with no entries at
	// all the host still calls process_refs, with an empty message.
	EXPECT_EQ(Spawn({ADDON_HOST, FAKE_ADDON, fFolder, "gone.txt"}, fLog).status, 0);
	EXPECT_EQ(ReadRecords(fLog), (std::vector<Record>{{fFolder, fFolder + "/gone.txt"}}));
}

TEST_F(AddOnHostTest, UrisAreDecodedToExactPaths)
{
	// Both names show a wrong number of decodings: "100%25%20done.txt" in a URI must become "100%
	// done.txt", while "a%20b" in an absolute path must keep its "%20".
	Touch(fFolder + "/100% done.txt");
	Touch(fFolder + "/a%20b");
	const std::string folderUri = "file://" + std::string("localhost") + fRoot + "/the%20folder";
	const Outcome run =
		Spawn({ADDON_HOST, "--uris", FAKE_ADDON, "-",
				  "file://" + fRoot + "/the%20folder/100%25%20done.txt", fFolder + "/a%20b",
				  "trash:///elsewhere.txt", "file://" + fRoot + "/the%20folder/bad%zzescape",
				  "file://otherhost" + fFolder + "/a%2520b"},
			fLog);
	EXPECT_EQ(run.status, 0) << run.errors;
	// Three entries name no local file: another scheme, a broken escape and another host. Each is
	// reported by the leaf of its text as given, so "%zz" and "%2520" stay undecoded. The "-"
	// became the folder of the first local entry.
	const std::vector<Record> expected = {
		{fFolder, "?elsewhere.txt", "?bad%zzescape", "?a%2520b"},
		{fFolder, fFolder + "/100% done.txt", fFolder + "/a%20b"},
	};
	EXPECT_EQ(ReadRecords(fLog), expected);

	// The folder given as a URI, "localhost" as its host; a relative name is no URI.
	::unlink(fLog.c_str());
	EXPECT_EQ(Spawn({ADDON_HOST, "--uris", FAKE_ADDON, folderUri, "a%20b"}, fLog).status, 0);
	// The file a%20b does exist in the folder, so this shows that the host does not look the name
	// up there.
	EXPECT_EQ(ReadRecords(fLog), (std::vector<Record>{{fFolder, "?a%20b"}}));
}

TEST_F(AddOnHostTest, AnImageWithoutResourcesIsStartedToSaySo)
{
	const std::string stripped = fRoot + "/stripped.so";
	// Only the resource section goes, so the copy must still load and offer process_refs for the
	// host to reach its check of the resources.
	const std::string strip = std::string("objcopy --remove-section=") + KIT_RESOURCE_SECTION + " '"
		+ FAKE_ADDON + "' '" + stripped + "'";
	ASSERT_EQ(std::system(strip.c_str()), 0);
	Touch(fFolder + "/there.txt");
	const Outcome run = Spawn({ADDON_HOST, stripped, fFolder, "there.txt"}, fLog);
	// The host replaces itself with the image through execv, so this status is the image's own, or
	// 1 when it could not be started.
	EXPECT_NE(run.status, 0);
	EXPECT_NE(run.errors.find("carries no resources"), std::string::npos) << run.errors;
	EXPECT_NE(::access(fLog.c_str(), F_OK), 0)
		<< "nothing is handed to an image without a signature";
}

}  // namespace
