/*
 * Gives fault tests a throwaway home for the program and the tools to disturb its compressor, its
 * files and its file system while it runs. SetUp builds a temporary tree and points the XDG
 * variables at it, so it comes before any Start. Scripts written into the tree's bin folder
 * replace the compressor and report back through files in the tree's root, which the waiting
 * methods watch for. A pipe can stand in for an input file, and a tmpfs for a folder. Snapshot,
 * Extra and ExpectSame compare a folder before and after a fault, and TearDown releases whatever
 * is still blocked, open or mounted before it deletes the tree.
 */
#include "tests/end-to-end/testing/FaultFixture.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/inotify.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <thread>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>

#include "tests/end-to-end/testing/Program.h"
#include "core/SettingsStore.h"
#include "kit/app/Message.h"
#include "kit/support/testing/WaitUntil.h"
#include "core/testing/TestSettings.h"
#include "kit/support/testing/TempFolder.h"

namespace faults {

namespace fs = std::filesystem;
using kit::testing::ReadAllOrEmpty;

std::string OutputFolder()
{
	const char* dir = std::getenv("QUINDRAL_BINARY_DIR");
	fs::path folder = fs::path(dir != nullptr ? dir : ".") / "test-output" / "faults";
	fs::create_directories(folder);
	return folder.string();
}

void FaultFixture::SetUp()
{
	ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "needs the X server of the test command";
	ASSERT_TRUE(fProbe.IsConnected());
	// mkdtemp replaces the six X's in place, so the pattern holds the real path afterwards.
	std::string pattern = (fs::temp_directory_path() / "quindral-faults-XXXXXX").string();
	ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
	fRoot = pattern;
	fFiles = fRoot + "/files";
	for (const char* sub : {"/config", "/run", "/files", "/bin"})
		fs::create_directories(fRoot + sub);
	::chmod((fRoot + "/run").c_str(), 0700);
	::setenv("XDG_CONFIG_HOME", (fRoot + "/config").c_str(), 1);
	::setenv("XDG_RUNTIME_DIR", (fRoot + "/run").c_str(), 1);
}

void FaultFixture::TearDown()
{
	EndStream();
	// A test that failed early may leave a compressor waiting at the gate: let it go.
	const int gate = ::open((fRoot + "/gate").c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
	// Tests that never called GatedZip have no gate, and the open simply fails. Read-write and
	// non-blocking, it does not wait for a reader as OpenGate does, so TearDown cannot hang here.
	if (gate >= 0) {
		[[maybe_unused]] ssize_t written = ::write(gate, "go\n", 3);
		::close(gate);
	}
	// Last mounted, first released: a later mount may lie inside an earlier one. Detaching works
	// even while a process still uses the mount.
	for (auto mount = fMounts.rbegin(); mount != fMounts.rend(); ++mount)
		::umount2(mount->c_str(), MNT_DETACH);
	std::error_code ignored;
	// A test may have taken the write permission from the files folder; without it an ordinary
	// user could not delete what is inside.
	fs::permissions(fFiles, fs::perms::owner_all, fs::perm_options::add, ignored);
	fs::remove_all(fRoot, ignored);
}

std::string FaultFixture::Write(const std::string& leaf, const std::string& text)
{
	const std::string path = fFiles + "/" + leaf;
	std::ofstream(path, std::ios::binary) << text;
	return path;
}

std::string FaultFixture::Script(const std::string& leaf, const std::string& body)
{
	const std::string path = fRoot + "/bin/" + leaf;
	// The stream is a temporary: it is flushed and closed at the end of this statement, so the
	// script is complete before anything can run it.
	std::ofstream(path) << "#!/bin/sh\n" << body << "\n";
	::chmod(path.c_str(), 0755);
	return path;
}

void FaultFixture::UseCommand(const std::vector<std::string>& words, bool closeWindow)
{
	ASSERT_EQ(core::SettingsStore::Save(core::test::SettingsWithCommand(words, closeWindow)), B_OK);
}

// The path stays the same, so XDG_RUNTIME_DIR remains valid. The mode is set again because a new
// folder gets its permissions from the umask.
void FaultFixture::FreshRuntimeFolder()
{
	fs::remove_all(fRoot + "/run");
	fs::create_directories(fRoot + "/run");
	::chmod((fRoot + "/run").c_str(), 0700);
}

std::unique_ptr<ChildProcess> FaultFixture::Start(const std::vector<std::string>& args,
	const std::vector<std::string>& wrapper)
{
	// The wrapper's words come first: {"nice", "-n", "5"} gives nice -n 5, the program, then args.
	// With no wrapper the program is the command itself.
	std::vector<std::string> words = wrapper;
	words.push_back(shell_test::ProgramPath());
	words.insert(words.end(), args.begin(), args.end());
	auto program = std::make_unique<ChildProcess>(words);
	EXPECT_TRUE(program->IsStarted());
	return program;
}

// On a timeout the test is marked failed but goes on with a default TopWindow, so callers that use
// the id must be ready for that.
TopWindow FaultFixture::WaitWindow(ChildProcess& program, bool main)
{
	std::optional<TopWindow> found;
	EXPECT_TRUE(
		fProbe.WaitFor([&] { return (found = fProbe.WindowOf(program.Pid(), main)).has_value(); },
			kLongMs, program.EndFd()))
		<< (main ? "the main window" : "the stop question") << " did not appear";
	return found.value_or(TopWindow{});
}

bool FaultFixture::HasWindow(ChildProcess& program, bool main)
{
	return fProbe.WindowOf(program.Pid(), main).has_value();
}

int FaultFixture::WaitExit(ChildProcess& program, int timeoutMs)
{
	int code = -1;
	EXPECT_TRUE(program.WaitEnd(timeoutMs, &code)) << "the program did not end";
	return code;
}

namespace {

// zip's exit status is saved before the mark is written, since the redirection would replace $?;
// the program thus sees zip's own result. The mark appears whether zip succeeded or failed.
std::string ZipThenMark(const std::string& root)
{
	return "/usr/bin/zip \"$@\"\nstatus=$?\n: > '" + root + "/zip-ended'\nexit $status";
}

}  // namespace

std::string FaultFixture::MarkedZip()
{
	return Script("marked-zip", ZipThenMark(fRoot));
}

// The script writes its process id under a temporary name and renames it, so whoever sees
// compressor.pid finds it complete. Then it blocks on the gate until a line arrives, and only
// after that does zip run. The id is the shell's, with zip as its child.
std::string FaultFixture::GatedZip()
{
	const std::string gate = fRoot + "/gate";
	::mkfifo(gate.c_str(), 0600);
	return Script("gated-zip",
		"echo $$ > '" + fRoot + "/pid.tmp' && mv '" + fRoot + "/pid.tmp' '" + fRoot
			+ "/compressor.pid'\nread go < '" + gate + "'\n" + ZipThenMark(fRoot));
}

bool FaultFixture::WaitZipEnded()
{
	const bool ended = WaitForEntry(fRoot, "zip-ended", kLongMs);
	// Removed so that the next call waits for the next zip instead of finding this mark.
	fs::remove(fRoot + "/zip-ended");
	return ended;
}

// Returns 0 when no compressor reached the gate in time. Check for it before sending a signal:
// kill with process id 0 reaches the caller's whole process group.
pid_t FaultFixture::WaitGated()
{
	if (!WaitForEntry(fRoot, "compressor.pid", kLongMs))
		return 0;
	return pid_t(std::atoi(ReadAllOrEmpty(fRoot + "/compressor.pid").c_str()));
}

void FaultFixture::OpenGate()
{
	// Opening a pipe for writing only blocks until a reader has it open, so a gated compressor
	// must be running or about to run. The one line lets one compressor through.
	const int fd = ::open((fRoot + "/gate").c_str(), O_WRONLY | O_CLOEXEC);
	ASSERT_GE(fd, 0);
	ASSERT_EQ(::write(fd, "go\n", 3), 3);
	::close(fd);
}

void FaultFixture::ExpectFailureShownThenClose(ChildProcess& program, const std::string& picture)
{
	// A finished job would end the program at once; a failed one stays on screen.
	int code = 0;
	// Here running into the timeout is the expected result: the program must still be alive after
	// two seconds.
	EXPECT_FALSE(program.WaitEnd(2000, &code)) << "the program ended, exit code " << code;
	const TopWindow window = WaitWindow(program);
	// Without a window, "import -window 0" would wait for a click for ever.
	if (window.id == 0)
		return;
	EXPECT_TRUE(Screenshot(window.id, OutputFolder() + "/" + picture));
	fProbe.SendDelete(window.id);
	EXPECT_EQ(WaitExit(program), 0);
}

std::string FaultFixture::Stream(const std::string& leaf)
{
	const std::string path = fFiles + "/" + leaf;
	EXPECT_EQ(::mkfifo(path.c_str(), 0644), 0);
	// Read-write: the open does not wait for a reader, and the pipe stays open to zip.
	fStream = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
	EXPECT_GE(fStream, 0);
	return path;
}

// The text must go out in one write. This side also holds the pipe's read end, so a missing reader
// raises no SIGPIPE; text beyond the pipe's capacity blocks until someone reads.
void FaultFixture::Feed(const std::string& text)
{
	ASSERT_EQ(::write(fStream, text.data(), text.size()), ssize_t(text.size()));
}

// Closing the only writing end gives the reader its end of file. The reset to -1 lets TearDown
// call this again after a test already has.
void FaultFixture::EndStream()
{
	if (fStream >= 0)
		::close(fStream);
	fStream = -1;
}

bool FaultFixture::WaitInFolder(const std::string& folder, const std::function<bool()>& done,
	int timeoutMs)
{
	const int fd = ::inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
	::inotify_add_watch(fd, folder.c_str(),
		IN_CREATE | IN_MOVED_TO | IN_MODIFY | IN_CLOSE_WRITE | IN_DELETE);
	const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
	// First checked after the watch is set: a change made between the check and the poll still
	// leaves an event, so it is not missed.
	bool result = done();
	while (!result && std::chrono::steady_clock::now() < end) {
		// The watch does not cover subfolders, so done is asked again at least once a second even
		// without an event. The wait can therefore overrun timeoutMs by up to about a second.
		pollfd p{fd, POLLIN, 0};
		::poll(&p, 1, 1000);
		char buffer[4096];
		while (::read(fd, buffer, sizeof buffer) > 0) {
		}
		result = done();
	}
	::close(fd);
	return result;
}

// If several entries are new, the first in path order is returned; after a timeout, an empty
// string.
std::string FaultFixture::WaitForNewEntry(const std::string& folder,
	const std::map<std::string, std::string>& before)
{
	std::vector<std::string> extra;
	WaitInFolder(folder, [&] { return !(extra = Extra(folder, before)).empty(); });
	return extra.empty() ? std::string() : extra.front();
}

pid_t FaultFixture::ChildOf(pid_t parent, const std::string& comm)
{
	for (const auto& entry : fs::directory_iterator("/proc")) {
		const std::string name = entry.path().filename().string();
		if (name.find_first_not_of("0123456789") != std::string::npos)
			continue;
		const std::string stat = ReadAllOrEmpty(entry.path().string() + "/stat");
		// A stat line reads like "812 (my (odd) name) S 790 ...". The name may itself hold spaces
		// and parentheses, so it runs from the first "(" to the last ")"; here that gives "my
		// (odd) name", state S and parent 790. The kernel cuts names to 15 characters, so comm
		// must be given cut as well.
		const size_t close = stat.rfind(')');
		const size_t open = stat.find('(');
		if (close == std::string::npos || open == std::string::npos)
			continue;
		std::istringstream rest(stat.substr(close + 2));
		char state;
		pid_t ppid = 0;
		rest >> state >> ppid;
		if (ppid == parent && stat.substr(open + 1, close - open - 1) == comm)
			return pid_t(std::atoi(name.c_str()));
	}
	return 0;
}

// The state letter follows the last ")" and a space; '?' means that the process is gone or its
// line could not be read.
char FaultFixture::State(pid_t pid)
{
	const std::string stat = ReadAllOrEmpty("/proc/" + std::to_string(pid) + "/stat");
	const size_t close = stat.rfind(')');
	return close == std::string::npos || close + 2 >= stat.size() ? '?' : stat[close + 2];
}

bool FaultFixture::WaitState(pid_t pid, char state, int timeoutMs)
{
	// A process that is not ours sends no event when it stops: look at it now and then.
	return kit::testing::WaitUntil([&] { return State(pid) == state; },
		std::chrono::milliseconds(timeoutMs));
}

bool FaultFixture::MountFiles(const std::string& size)
{
	return MountTmpfs(fFiles, size);
}

// Mounting needs root; false lets the caller tell that the fault cannot be staged. The mount hides
// what the folder held before, so files for the test are to be written afterwards. Only successful
// mounts are recorded for TearDown.
bool FaultFixture::MountTmpfs(const std::string& folder, const std::string& size)
{
	if (::geteuid() != 0)
		return false;
	const std::string options = "size=" + size + ",mode=0755";
	if (::mount("tmpfs", folder.c_str(), "tmpfs", 0, options.c_str()) != 0)
		return false;
	fMounts.push_back(folder);
	return true;
}

bool FaultFixture::RemountFiles(bool readOnly)
{
	return ::mount("tmpfs", fFiles.c_str(), "tmpfs", MS_REMOUNT | (readOnly ? MS_RDONLY : 0),
			   nullptr)
		== 0;
}

std::map<std::string, std::string> FaultFixture::Snapshot(const std::string& folder)
{
	std::map<std::string, std::string> files;
	std::error_code error;
	for (auto it = fs::recursive_directory_iterator(folder, error);
		 !error && it != fs::recursive_directory_iterator(); it.increment(error)) {
		const std::string relative = fs::relative(it->path(), folder).string();
		// Links are tested first because is_regular_file follows them. Whatever is neither link
		// nor regular file is recorded as "<folder>", a pipe from Stream too, which is never
		// opened and so cannot block the snapshot.
		if (it->is_symlink())
			files[relative] = "-> " + fs::read_symlink(it->path()).string();
		else if (it->is_regular_file())
			files[relative] = ReadAllOrEmpty(it->path().string());
		else
			files[relative] = "<folder>";
	}
	return files;
}

std::vector<std::string> FaultFixture::ZipNames(const std::string& archive)
{
	const std::string data = ReadAllOrEmpty(archive);
	// ZIP numbers are little-endian: the bytes 50 4b give 0x4b50. The casts keep bytes from 0x80
	// up from being sign-extended.
	auto u16 = [&](size_t at) {
		return unsigned(uint8_t(data[at])) | unsigned(uint8_t(data[at + 1])) << 8;
	};
	auto u32 = [&](size_t at) { return u16(at) | u16(at + 2) << 16; };
	std::vector<std::string> names;
	if (data.size() < 22)
		return names;
	// The end record sits in the last 64 KiB + 22 bytes (its comment is at most 64 KiB).
	size_t end = data.size() - 22;
	// For 100000 bytes the search runs backwards from 99978 down to 34443; a file of up to 65557
	// bytes is searched to its start.
	const size_t lowest = data.size() > 65557 ? data.size() - 65557 : 0;
	while (end > lowest && u32(end) != 0x06054b50)
		end--;
	if (u32(end) != 0x06054b50)
		return names;
	const unsigned count = u16(end + 10);
	size_t at = u32(end + 16);
	for (unsigned i = 0; i < count && at + 46 <= data.size() && u32(at) == 0x02014b50; i++) {
		const size_t nameLength = u16(at + 28);
		if (at + 46 + nameLength > data.size())
			break;
		names.push_back(data.substr(at + 46, nameLength));
		// Each entry is 46 fixed bytes, then name, extra field and comment. With a name of 5
		// bytes, 24 extra and no comment, the next one starts 75 bytes on. A damaged entry ends
		// the loop, and the names read so far are returned.
		at += 46 + nameLength + u16(at + 30) + u16(at + 32);
	}
	return names;
}

bool FaultFixture::ZipIsSound(const std::string& archive)
{
	int status = -1;
	CommandOutput({"unzip", "-tq", archive}, &status);
	return status == 0;
}

void FaultFixture::ExpectSame(const std::map<std::string, std::string>& now,
	const std::map<std::string, std::string>& before)
{
	for (const auto& [path, content] : now) {
		auto old = before.find(path);
		EXPECT_TRUE(old != before.end()) << "new: " << path;
		if (old != before.end()) {
			// Compared inside EXPECT_TRUE so that a failure names the path instead of printing
			// both files' contents.
			EXPECT_TRUE(old->second == content) << "changed: " << path;
		}
	}
	for (const auto& [path, content] : before)
		EXPECT_TRUE(now.count(path)) << "gone: " << path;
}

// Compares paths only: a file whose content changed is not listed; ExpectSame finds those.
std::vector<std::string> FaultFixture::Extra(const std::string& folder,
	const std::map<std::string, std::string>& keep)
{
	std::vector<std::string> extra;
	for (const auto& [path, content] : Snapshot(folder)) {
		if (!keep.count(path))
			extra.push_back(path);
	}
	return extra;
}

}  // namespace faults
