// Faults around the compressor's run, each met by the real program on the X server with the
// real zip: the job ends shown as failed, the selected files are as they were, and no
// archive (whole or partial) is left under the archive's name or in the job's work folder.
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <regex>

#include "tests/end-to-end/testing/FaultFixture.h"

namespace faults {
namespace {

namespace fs = std::filesystem;

const std::vector<std::string> kZipStream = {"/usr/bin/zip", "-9", "-r", "-y", "-FI", "FILENAME"};

// zip's own work file in the archive's folder, which only zip knows and removes.
bool IsZipTemporary(const std::string& leaf)
{
	return std::regex_match(leaf, std::regex("zi[A-Za-z0-9]{6}"));
}

// The hidden folder a job's compressor works in, or a path inside it ("" for the folder).
bool InWorkFolder(const std::string& path, std::string* inside)
{
	std::smatch match;
	if (!std::regex_match(path, match, std::regex("\\.quindral-[A-Za-z0-9]{6}(/(.*))?")))
		return false;
	*inside = match[2];
	return true;
}

class CompressorFault : public FaultFixture {
protected:
	/// Waits until zip has begun its work file in the job's work folder; its path. Before
	/// that zip makes and removes an empty file under the archive's own name, to see that
	/// it may write there; killed then, zip leaves that empty file behind.
	std::string WaitZipWorking(const std::map<std::string, std::string>& before)
	{
		const std::string work = WaitForNewEntry(Files(), before);
		std::string inside;
		if (work.empty() || !InWorkFolder(work, &inside))
			return "";
		const std::string folder = Files() + "/" + work;
		std::string file;
		WaitInFolder(folder, [&] {
			for (const std::string& name : Extra(folder, {})) {
				if (IsZipTemporary(name)) {
					file = name;
					return true;
				}
			}
			return false;
		});
		return file.empty() ? "" : work + "/" + file;
	}
};

TEST_F(CompressorFault, KilledFromOutside)
{
	for (int signal : {SIGTERM, SIGKILL}) {
		SCOPED_TRACE(strsignal(signal));
		fs::remove_all(Files());
		fs::create_directories(Files());
		UseCommand(kZipStream);
		const std::string plain = Write("plain.txt", "kept as it is\n");
		const std::string stream = Stream("stream");
		const auto before = Snapshot(Files());
		auto program = Start({stream, plain});
		ASSERT_NE(WaitZipWorking(before), "") << "zip did not start its work file";
		const pid_t zip = ChildOf(program->Pid(), "zip");
		ASSERT_GT(zip, 0);
		::kill(zip, signal);
		ASSERT_TRUE(WaitForPidEnd(zip, kLongMs));

		ExpectFailureShownThenClose(*program,
			std::string("killed-by-") + sigabbrev_np(signal) + ".png");
		EndStream();
		EXPECT_FALSE(fs::exists(Files() + "/Archive.zip"));
		// Even zip's work file, which a killed zip cannot remove, went with the work folder.
		EXPECT_EQ(Extra(Files(), before), std::vector<std::string>{});
		EXPECT_TRUE(Snapshot(Files())["plain.txt"] == before.at("plain.txt"));
	}
}

TEST_F(CompressorFault, DiskFillsUp)
{
	if (!MountFiles("3m"))
		GTEST_SKIP() << "mounting a small tmpfs needs root";
	std::mt19937 random(7);
	std::string noise(2'000'000, '\0');
	for (char& byte : noise)
		byte = char(random());  // does not compress: the archive cannot fit
	Write("big.bin", noise);
	Write("small.txt");
	UseCommand({MarkedZip(), "-9", "-r", "-y", "FILENAME"});
	const auto before = Snapshot(Files());
	auto program = Start({Files() + "/big.bin", Files() + "/small.txt"});
	ASSERT_TRUE(WaitZipEnded());
	ExpectFailureShownThenClose(*program, "disk-full.png");
	ExpectSame(Snapshot(Files()), before);
}

TEST_F(CompressorFault, FolderRemovedOrMadeReadOnly)
{
	for (const bool remove : {true, false}) {
		SCOPED_TRACE(remove ? "removed" : "read-only");
		if (!remove && !MountFiles("4m") && ::geteuid() == 0)
			GTEST_SKIP() << "cannot mount a tmpfs";
		fs::remove(Root() + "/compressor.pid");
		UseCommand({GatedZip(), "-9", "-r", "-y", "FILENAME"});
		Write("a.txt");
		Write("b.txt");
		const auto before = Snapshot(Files());
		auto program = Start({Files() + "/a.txt", Files() + "/b.txt"});
		ASSERT_GT(WaitGated(), 0);
		if (remove)
			fs::remove_all(Files());
		else if (::geteuid() == 0)
			ASSERT_TRUE(RemountFiles(true));
		else
			fs::permissions(Files(), fs::perms::owner_read | fs::perms::owner_exec);
		OpenGate();
		ASSERT_TRUE(WaitZipEnded());

		ExpectFailureShownThenClose(*program,
			remove ? "folder-removed.png" : "folder-read-only.png");
		if (remove) {
			EXPECT_FALSE(fs::exists(Files())) << "nothing made the folder again";
			fs::create_directories(Files());
		} else {
			// The job's work folder was made before the folder became read-only, and so
			// cannot be removed; it is left empty.
			auto now = Snapshot(Files());
			std::string inside;
			for (auto it = now.begin(); it != now.end();) {
				if (InWorkFolder(it->first, &inside)) {
					EXPECT_EQ(inside, "") << "left in the work folder: " << it->first;
					it = now.erase(it);
				} else {
					++it;
				}
			}
			ExpectSame(now, before);
			if (::geteuid() == 0)
				RemountFiles(false);
			else
				fs::permissions(Files(), fs::perms::owner_all);
		}
	}
}

TEST_F(CompressorFault, UnreadableInput)
{
	Write("readable.txt");
	const std::string secret = Write("secret.txt", "private\n");
	::chmod(secret.c_str(), 0);
	UseCommand({MarkedZip(), "-9", "-r", "-y", "FILENAME"});
	const auto before = Snapshot(Files());
	// Root reads anything: take away the right to override file modes.
	std::vector<std::string> wrapper;
	if (::geteuid() == 0)
		wrapper = {"setpriv", "--inh-caps=-all", "--bounding-set=-dac_override,-dac_read_search",
			"--"};
	const std::string report = Root() + "/jobs";
	std::ofstream(report).close();
	::setenv("QUINDRAL_JOB_REPORT", report.c_str(), 1);
	auto program = Start({Files() + "/readable.txt", secret}, wrapper);
	::unsetenv("QUINDRAL_JOB_REPORT");
	ASSERT_TRUE(WaitZipEnded());
	ExpectFailureShownThenClose(*program, "unreadable-input.png");
	ExpectSame(Snapshot(Files()), before);  // no archive that lacks a file
	::chmod(secret.c_str(), 0600);
	// The reason is zip's warning that names the file, not its closing count nor the bare
	// "Permission denied" of its standard error. The program has ended: its report is whole.
	std::ifstream in(report);
	std::string line;
	ASSERT_TRUE(std::getline(in, line));
	EXPECT_EQ(line,
		"failed\t" + Files()
			+ "/Archive.zip\t"
			  "zip warning: could not open for reading: secret.txt");
}

TEST_F(CompressorFault, ProgramKilledDuringAJob)
{
	// Whether running or held by the stop question, the compressor comes to an end of its
	// own, and what is left is only what it leaves: its work file, or a whole archive.
	for (const bool asking : {false, true}) {
		SCOPED_TRACE(asking ? "while the stop question is open" : "while the compressor runs");
		fs::remove_all(Files());
		fs::create_directories(Files());
		fs::remove_all(Root() + "/run");
		fs::create_directories(Root() + "/run");
		fs::permissions(Root() + "/run", fs::perms::owner_all);
		UseCommand(kZipStream);
		const std::string stream = Stream("stream");
		Feed("the first part\n");
		const auto before = Snapshot(Files());
		auto program = Start({stream});
		ASSERT_NE(WaitZipWorking(before), "");
		const pid_t zip = ChildOf(program->Pid(), "zip");
		ASSERT_GT(zip, 0);
		if (asking) {
			fProbe.SendDelete(WaitWindow(*program).id);
			WaitWindow(*program, false);
			EXPECT_TRUE(WaitState(zip, 'T', kLongMs)) << "the compressor is held while asking";
		}

		program->Signal(SIGKILL);
		int code;
		ASSERT_TRUE(program->WaitEnd(kLongMs, &code));
		if (!asking) {
			// Left running, it finishes its archive once its input ends.
			Feed("the rest\n");
			EndStream();
		}
		EXPECT_TRUE(WaitForPidEnd(zip, kLongMs))
			<< "the compressor is left in state " << State(zip);
		EndStream();
		// Nothing is published without the program: the compressor's work stays in the
		// job's hidden work folder, whole or as zip's work file.
		for (const std::string& path : Extra(Files(), before)) {
			std::string inside;
			ASSERT_TRUE(InWorkFolder(path, &inside)) << "left behind: " << path;
			const bool whole = inside == "stream.zip" && ZipIsSound(Files() + "/" + path);
			EXPECT_TRUE(inside.empty() || whole || IsZipTemporary(inside))
				<< "left behind: " << path;
		}
	}
}

}  // namespace
}  // namespace faults
