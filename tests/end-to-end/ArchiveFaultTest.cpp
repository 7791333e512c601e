// What the archive may touch, met by the real program with real compressors: only the
// archive it made itself, under a name it chose, holding exactly the selection.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <set>
#include <fstream>
#include <vector>

#include "tests/end-to-end/testing/Program.h"
#include "core/AppSignature.h"
#include "core/SettingsStore.h"
#include "kit/app/AppDefs.h"
#include "kit/app/Message.h"
#include "kit/app/Roster.h"
#include "kit/storage/EntryRef.h"
#include "tests/end-to-end/testing/FaultFixture.h"
#include "core/testing/TestFolder.h"
#include "core/testing/TestSettings.h"
#include "kit/support/testing/TempFolder.h"

namespace faults {
namespace {

namespace fs = std::filesystem;

using core::test::Ref;
using kit::testing::ReadAll;

class ArchiveFault : public FaultFixture {
protected:
	/// The settings: a rule with this extension and command line.
	void UseRule(const std::string& extension, const std::vector<std::string>& words,
		bool closeWindow = true)
	{
		BMessage settings = core::test::SettingsWithCommand(words, closeWindow);
		settings.ReplaceString("file extension", extension.c_str());
		ASSERT_EQ(core::SettingsStore::Save(settings), B_OK);
	}

	/// Runs the file manager's host with the folder and files, as Nemo or Thunar would; the
	/// selection goes to the instance that runs.
	void Host(const std::vector<std::string>& folderAndFiles)
	{
		std::vector<std::string> args = {std::string(std::getenv("QUINDRAL_BINARY_DIR"))
				+ "/kit/tools/quindral-addon-host",
			shell_test::ProgramPath()};
		args.insert(args.end(), folderAndFiles.begin(), folderAndFiles.end());
		ChildProcess host(args);
		int code = -1;
		ASSERT_TRUE(host.WaitEnd(kLongMs, &code));
		EXPECT_EQ(code, 0);
	}

	/// A compressor that notes its start in Root()/started, waits until the gate is
	/// opened with OpenGates, then runs zip.
	std::string GatesZip()
	{
		::mkfifo((Root() + "/gates").c_str(), 0600);
		return Script("gates-zip",
			"echo $$ >> '" + Root() + "/started'\nread go < '" + Root()
				+ "/gates'\nexec /usr/bin/zip \"$@\"");
	}
	/// Waits until count compressors wait at the gate, then lets them all go.
	void OpenGates(int count)
	{
		auto started = [&] {
			std::ifstream in(Root() + "/started");
			int lines = 0;
			for (std::string line; std::getline(in, line);)
				lines++;
			return lines;
		};
		ASSERT_TRUE(WaitInFolder(Root(), [&] { return started() == count; }))
			<< started() << " of " << count << " compressors started";
		// Held open for writing, the gate lets each reader have its line without waiting.
		fGates = ::open((Root() + "/gates").c_str(), O_RDWR | O_CLOEXEC);
		ASSERT_GE(fGates, 0);
		const std::string lines(size_t(count) * 3, '\n');
		ASSERT_EQ(::write(fGates, lines.data(), lines.size()), ssize_t(lines.size()));
	}
	void TearDown() override
	{
		if (fGates >= 0)
			::close(fGates);
		FaultFixture::TearDown();
	}
	int fGates = -1;

	/// Hands request to the running instance through the launch socket.
	void Deliver(BMessage& request)
	{
		BRoster::kit_RegisterExecutable(kAppSignature, shell_test::ProgramPath().c_str());
		ASSERT_EQ(BRoster().Launch(kAppSignature, &request), B_OK);
	}
};

TEST_F(ArchiveFault, AnArchiveNameThatComesWithTheRequestIsNotUsed)
{
	// Only a same-user process can write to the socket, but what it sends must still not
	// make the compressor write over a file.
	UseRule(".tar", {"/usr/bin/tar", "-cf", "FILENAME"});
	const std::string victim = Write("victim.txt", "the user's own words\n");
	Write("x.txt", "to archive\n");
	auto plain = Start({});
	const TopWindow window = WaitWindow(*plain);

	BMessage request(B_REFS_RECEIVED);
	entry_ref ref = Ref(Files() + "/x.txt");
	request.AddRef("refs", &ref);
	entry_ref folder = Ref(Files());
	request.AddRef("dir_ref", &folder);
	request.AddString("ArchiveName", "victim.txt");
	Deliver(request);
	ASSERT_TRUE(WaitForEntry(Files(), "x.txt.tar", kLongMs));
	// tar makes its archive as it starts: the job has ended once its view has come and
	// gone, and only then does closing the window ask nothing.
	ASSERT_TRUE(fProbe.WaitFor(
		[&] {
			const std::vector<int> heights = fProbe.HeightsSeen(window.id);
			return !heights.empty() && heights.back() == window.height
				&& *std::max_element(heights.begin(), heights.end()) > window.height;
		},
		kLongMs, plain->EndFd()));

	fProbe.SendDelete(window.id);
	EXPECT_EQ(WaitExit(*plain), 0);
	EXPECT_EQ(ReadAll(victim), "the user's own words\n");
	int status = -1;
	EXPECT_EQ(CommandOutput({"tar", "-tf", Files() + "/x.txt.tar"}, &status), "x.txt\n");
}

// Names in folder that a job's work folder would have, or anything inside one.
std::vector<std::string> WorkFolders(const std::string& folder)
{
	std::vector<std::string> found;
	for (const auto& entry : fs::directory_iterator(folder)) {
		const std::string leaf = entry.path().filename().string();
		if (leaf.rfind(".quindral-", 0) == 0)
			found.push_back(leaf);
	}
	return found;
}

TEST_F(ArchiveFault, AFileMadeAtTheArchivesNameWhileItIsMadeIsNeverTouched)
{
	// The user, another program or another instance of ours puts a file at the name the
	// job chose, while the compressor runs. Whether the job then finishes or fails, that
	// file stays as it is (a stop removes no more than a failure: CompressJobTest).
	for (const char* ending : {"finished", "failed"}) {
		SCOPED_TRACE(ending);
		fs::remove_all(Files());
		fs::create_directories(Files());
		fs::remove(Root() + "/compressor.pid");
		FreshRuntimeFolder();
		const bool failing = std::string(ending) == "failed";
		UseCommand({failing ? Script("failing-zip",
						"echo $$ > '" + Root() + "/pid.tmp' && mv '" + Root() + "/pid.tmp' '"
							+ Root() + "/compressor.pid'\nread go < '" + Root()
							+ "/gate'\necho partial > \"$1\"\necho 'broke on purpose' >&2\nexit 3")
							: GatedZip(),
			"FILENAME"});
		if (failing)
			::mkfifo((Root() + "/gate").c_str(), 0600);
		const std::string a = Write("a.txt", "a\n");
		const std::string b = Write("b.txt", "b\n");
		auto program = Start({a, b});
		ASSERT_GT(WaitGated(), 0);
		const std::string theirs = Write("Archive.zip", "the user's own words\n");

		OpenGate();
		if (failing)
			ExpectFailureShownThenClose(*program, "name-taken-then-failed.png");
		else
			EXPECT_EQ(WaitExit(*program), 0);
		EXPECT_EQ(ReadAll(theirs), "the user's own words\n");
		EXPECT_EQ(WorkFolders(Files()), std::vector<std::string>{});
		if (std::string(ending) == "finished") {
			// Published under the next free name, never over theirs.
			EXPECT_EQ(ZipNames(Files() + "/Archive 1.zip"),
				(std::vector<std::string>{"a.txt", "b.txt"}));
		} else {
			EXPECT_FALSE(fs::exists(Files() + "/Archive 1.zip"));
		}
	}
}

TEST_F(ArchiveFault, TwoInstancesInOneFolderMakeTwoArchives)
{
	// Instances with different runtime folders know nothing of each other's names: both
	// pick "Archive.zip", and both compressors run at once.
	const std::string started = Root() + "/started";
	const std::string gate = Root() + "/gate";
	ASSERT_EQ(::mkfifo(gate.c_str(), 0600), 0);
	UseCommand(
		{Script("both-zip",
			 "echo $$ >> '" + started + "'\nread go < '" + gate + "'\nexec /usr/bin/zip \"$@\""),
			"-9", "-r", "-y", "FILENAME"});
	std::vector<std::unique_ptr<ChildProcess>> programs;
	for (const char* instance : {"one", "two"}) {
		const std::string run = Root() + "/run-" + instance;
		fs::create_directories(run);
		fs::permissions(run, fs::perms::owner_all);
		programs.push_back(
			std::make_unique<ChildProcess>(std::vector<std::string>{shell_test::ProgramPath(),
											   Write(std::string(instance) + "-1.txt"),
											   Write(std::string(instance) + "-2.txt")},
				std::vector<std::string>{"XDG_RUNTIME_DIR=" + run}));
	}
	auto lines = [&] {
		std::ifstream in(started);
		int count = 0;
		for (std::string line; std::getline(in, line);)
			count++;
		return count;
	};
	ASSERT_TRUE(WaitInFolder(Root(), [&] { return lines() == 2; }));
	// Held open for writing, the gate lets each reader have its line without waiting.
	const int fd = ::open(gate.c_str(), O_RDWR | O_CLOEXEC);
	ASSERT_GE(fd, 0);
	ASSERT_EQ(::write(fd, "go\ngo\n", 6), 6);
	for (auto& program : programs)
		EXPECT_EQ(WaitExit(*program), 0);
	::close(fd);

	std::set<std::vector<std::string>> contents;
	for (const char* archive : {"Archive.zip", "Archive 1.zip"}) {
		EXPECT_TRUE(ZipIsSound(Files() + "/" + archive)) << archive;
		contents.insert(ZipNames(Files() + "/" + archive));
	}
	EXPECT_EQ(contents,
		(std::set<std::vector<std::string>>{{"one-1.txt", "one-2.txt"},
			{"two-1.txt", "two-2.txt"}}));
	EXPECT_EQ(WorkFolders(Files()), std::vector<std::string>{});
}

TEST_F(ArchiveFault, AFolderReachedThroughALinkIsFollowed)
{
	// File managers pass the folder as the user browsed to it, through a link; a job named
	// through the link and one through the folder itself are jobs in one folder.
	const std::string real = Files() + "/real";
	fs::create_directories(real);
	fs::create_directory_symlink("real", Files() + "/link");
	Write("real/f.txt", "f\n");
	Write("real/g.txt", "g\n");
	UseCommand({GatesZip(), "-9", "-r", "-y", "FILENAME"});
	auto plain = Start({});
	const TopWindow window = WaitWindow(*plain);
	Host({Files() + "/link", Files() + "/link/f.txt", Files() + "/link/g.txt"});
	Host({real, real + "/f.txt", real + "/g.txt"});
	OpenGates(2);
	for (const char* archive : {"Archive.zip", "Archive 1.zip"}) {
		ASSERT_TRUE(WaitForEntry(real, archive, kLongMs)) << archive;
		EXPECT_EQ(ZipNames(real + "/" + archive), (std::vector<std::string>{"f.txt", "g.txt"}));
	}
	fProbe.SendDelete(window.id);
	EXPECT_EQ(WaitExit(*plain), 0);
	EXPECT_EQ(WorkFolders(real), std::vector<std::string>{});
}

TEST_F(ArchiveFault, EntriesFromOtherFoldersGoByTheirPathOrFailTheJob)
{
	// Inside the job's folder, an entry goes by its path from there, never by its leaf
	// alone, which could name another file.
	fs::create_directories(Files() + "/sub");
	Write("x.txt", "the other x\n");
	Write("sub/x.txt", "the selected x\n");
	auto plain = Start({});
	const TopWindow window = WaitWindow(*plain);
	Host({Files(), Files() + "/sub/x.txt"});
	ASSERT_TRUE(WaitForEntry(Files(), "x.txt.zip", kLongMs));
	EXPECT_EQ(ZipNames(Files() + "/x.txt.zip"), std::vector<std::string>{"sub/x.txt"});
	int status = -1;
	EXPECT_EQ(CommandOutput({"unzip", "-p", Files() + "/x.txt.zip", "sub/x.txt"}, &status),
		"the selected x\n");
	fProbe.SendDelete(window.id);
	EXPECT_EQ(WaitExit(*plain), 0);

	// Outside it, the job fails before any compressor runs.
	fs::create_directories(Files() + "/A");
	fs::create_directories(Files() + "/B");
	UseCommand({MarkedZip(), "-9", "-r", "-y", "FILENAME"});
	const std::string x = Write("A/x.txt");
	const std::string y = Write("B/y.txt");
	const auto before = Snapshot(Files());
	FreshRuntimeFolder();
	auto program = Start({x, y});
	ExpectFailureShownThenClose(*program, "entry-from-another-folder.png");
	ExpectSame(Snapshot(Files()), before);
	EXPECT_FALSE(fs::exists(Root() + "/zip-ended")) << "the compressor ran";
}

TEST_F(ArchiveFault, ACompressorThatMakesNoArchiveFails)
{
	const struct {
		const char* what;
		std::string body;
	} cases[] = {
		{"nothing", "exit 0"},
		{"an empty file", ": > \"$1\""},
	};
	for (const auto& c : cases) {
		SCOPED_TRACE(c.what);
		UseCommand({Script("lazy", c.body), "FILENAME"});
		const std::string x = Write("x.txt");
		const auto before = Snapshot(Files());
		FreshRuntimeFolder();
		auto program = Start({x});
		ExpectFailureShownThenClose(*program,
			std::string("no-archive-") + (c.body[0] == 'e' ? "1" : "2") + ".png");
		ExpectSame(Snapshot(Files()), before);
	}
}

}  // namespace
}  // namespace faults
