/*
 * Runs real programs, mostly small /bin/sh scripts, as images and checks their life from the
 * suspended load to the reaping. The scripts leave files in the fixture's temporary folder, which
 * the tests read back, while process states and groups are read from /proc. An image runs nothing
 * until it is resumed, and waiting for one that was never resumed starts it, so many tests call no
 * resume at all. The tests of what outlives the process start this test binary again with an
 * environment variable that a global object looks for before main.
 */
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <fcntl.h>
#include <linux/ioprio.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "kit/kernel/OS.h"
#include "kit/support/testing/TempFolder.h"
#include "kit/support/testing/WaitUntil.h"

namespace fs = std::filesystem;

namespace {

// In microseconds, so ten seconds: a wait that runs out gives B_TIMED_OUT and fails the test
// instead of hanging it.
constexpr bigtime_t kPatience = 10'000'000;

// Run as a child of the test: starts an image, prints its pid on stderr and exits,
// leaving it never started ("unstarted") or started and then stopped ("stopped").
struct ExitHelper {
	// Runs while the globals are constructed, before main and so before any test. In an ordinary
	// run the variable is unset and this returns at once; otherwise the process ends here.
	ExitHelper()
	{
		const char* mode = getenv("KIT_KERNEL_EXIT_HELPER");
		if (mode == nullptr)
			return;
		const char* argv[] = {"/bin/sleep", "30"};
		thread_id image = load_image(2, argv, nullptr);
		thread_info info;
		// An exit value of 2 makes the parent test fail at its check for 0.
		if (image < 0 || get_thread_info(image, &info) != B_OK)
			_exit(2);
		// Once resumed, the image no longer counts as unstarted, so the kill at exit passes it
		// over and its end is left to the system.
		if (std::string(mode) == "stopped") {
			resume_thread(image);
			suspend_thread(image);
		}
		// The parent captures standard error and takes its last line as the pid.
		fprintf(stderr, "%d\n", int(info.team));
		// It has to be exit and not _exit: the handler that kills images never resumed is
		// registered with atexit.
		exit(0);
	}
} gExitHelper;

class ImageTest : public testing::Test {
protected:
	void SetUp() override
	{
		ASSERT_FALSE(fTemp.Path().empty());
		fFolder = fTemp.Path();
	}

	// The image comes back suspended; the caller resumes it, waits for it or signals it.
	thread_id Shell(const std::string& script, const image_options& options = {})
	{
		const char* argv[] = {"/bin/sh", "-c", script.c_str()};
		return load_image_etc(3, argv, nullptr, options);
	}

	// Without an argument the image runs in the fixture's folder, so scripts can name their files
	// relatively.
	image_options InFolder(const fs::path& folder = {})
	{
		image_options options;
		options.workingDirectory = folder.empty() ? fFolder.string() : folder.string();
		return options;
	}

	kit::testing::TempFolder fTemp{"kit-image"};
	fs::path fFolder;
};

using kit::testing::ReadAllOrEmpty;

// Field 3 of /proc/PID/stat: R, S, T, Z…; '-' once the process has gone.
char ProcessState(pid_t pid)
{
	std::string stat = ReadAllOrEmpty("/proc/" + std::to_string(pid) + "/stat");
	// The program name in field 2 stands in parentheses and may itself hold spaces or a ')', so
	// the last ')' is the one to count from. In "7 (a) b) S 1" the state is two characters after
	// it. A process that has gone gives an empty text, hence '-'.
	size_t end = stat.rfind(')');
	return end == std::string::npos || end + 2 >= stat.size() ? '-' : stat[end + 2];
}

// The process must still exist, as there is no fallback like the '-' above. After the name come
// state, parent and group: "7 (sh) T 5 7" gives 7.
pid_t ProcessGroup(pid_t pid)
{
	std::string stat = ReadAllOrEmpty("/proc/" + std::to_string(pid) + "/stat");
	std::istringstream fields(stat.substr(stat.rfind(')') + 2));
	std::string state, parent, group;
	fields >> state >> parent >> group;
	return pid_t(std::stol(group));
}

using kit::testing::WaitUntil;

// A zombie counts as gone: an orphaned grandchild is reaped by some other process, at a time the
// tests have no hold on.
bool Gone(pid_t pid)
{
	char state = ProcessState(pid);
	return state == '-' || state == 'Z';
}

// No child of ours exists, running, stopped or unreaped.
bool NoChildren()
{
	// WNOWAIT leaves an ended child unreaped, so that asking does not take it from the monitor.
	// With WNOHANG, children that are merely running give 0; only the failure with ECHILD means
	// there are none.
	siginfo_t info = {};
	return waitid(P_ALL, 0, &info, WEXITED | WSTOPPED | WNOHANG | WNOWAIT) < 0 && errno == ECHILD;
}

// The image's pid, or -1 once its id is no longer known. Tests that need the pid after the end
// fetch it beforehand.
pid_t TeamOf(thread_id image)
{
	thread_info info;
	return get_thread_info(image, &info) == B_OK ? pid_t(info.team) : -1;
}

TEST_F(ImageTest, RunsNothingBeforeTheWaitAndReportsItsEnd)
{
	thread_id image = Shell("echo made > made; exit 3", InFolder());
	ASSERT_GT(image, 0);
	EXPECT_TRUE(is_image(image));
	thread_info info;
	ASSERT_EQ(get_thread_info(image, &info), B_OK);
	EXPECT_EQ(info.state, B_THREAD_SUSPENDED);
	// The image leads a process group of its own, which is what lets one signal reach everything
	// it starts.
	EXPECT_EQ(ProcessGroup(info.team), info.team);
	// Stopped at its gate and still our own image, not yet the program's.
	EXPECT_TRUE(WaitUntil([&] { return ProcessState(info.team) == 'T'; }));
	EXPECT_EQ(fs::read_symlink("/proc/" + std::to_string(info.team) + "/exe"),
		fs::read_symlink("/proc/self/exe"));
	EXPECT_FALSE(fs::exists(fFolder / "made"));

	status_t exitValue = 0;
	// Nothing has resumed the image, so it is this wait that lets it run.
	ASSERT_EQ(wait_for_thread(image, &exitValue), B_OK);
	EXPECT_EQ(exitValue, 3);
	EXPECT_EQ(ReadAllOrEmpty(fFolder / "made"), "made\n");
	EXPECT_EQ(get_thread_info(image, &info), B_BAD_THREAD_ID);
	EXPECT_EQ(resume_thread(image), B_BAD_THREAD_ID);
	EXPECT_EQ(send_signal(image, SIGTERM), B_BAD_THREAD_ID);
	int exitStatus = -1, termSignal = -1;
	// The exit information can still be had by the id after the thread calls have stopped knowing
	// it.
	ASSERT_EQ(get_image_exit_info(image, &exitStatus, &termSignal), B_OK);
	EXPECT_EQ(exitStatus, 3);
	EXPECT_EQ(termSignal, 0);
	EXPECT_TRUE(NoChildren());
}

TEST_F(ImageTest, ExitValuesTellSignalsFromExits)
{
	// The exit value folds both kinds of ending into one number: SIGTERM gives 128 + 15 = 143. A
	// plain "exit 130" looks just like a death by SIGINT (128 + 2), and only the separate status
	// and signal tell the two apart.
	const struct {
		const char* script;
		status_t exitValue;
		int exitStatus;
		int termSignal;
	} cases[] = {
		{"exit 0", 0, 0, 0},
		{"exit 130", 130, 130, 0},
		{"kill -TERM $$", 128 + SIGTERM, -1, SIGTERM},
		{"kill -KILL $$", 128 + SIGKILL, -1, SIGKILL},
	};
	for (const auto& entry : cases) {
		SCOPED_TRACE(entry.script);
		thread_id image = Shell(entry.script);
		ASSERT_GT(image, 0);
		int exitStatus = 0, termSignal = 0;
		// Not ended yet, in fact not even started, so there is nothing to report.
		EXPECT_EQ(get_image_exit_info(image, &exitStatus, &termSignal), B_BUSY);
		status_t exitValue = -1;
		ASSERT_EQ(wait_for_thread_etc(image, &exitValue, kPatience), B_OK);
		EXPECT_EQ(exitValue, entry.exitValue);
		ASSERT_EQ(get_image_exit_info(image, &exitStatus, &termSignal), B_OK);
		EXPECT_EQ(exitStatus, entry.exitStatus);
		EXPECT_EQ(termSignal, entry.termSignal);
	}
}

TEST_F(ImageTest, SignalsReachTheWholeGroup)
{
	thread_id image = Shell("sleep 30 & echo $! > child; wait", InFolder());
	ASSERT_GT(image, 0);
	pid_t leader = TeamOf(image);
	ASSERT_EQ(resume_thread(image), B_OK);
	// The shell creates the file before echo writes to it, so its existence is not enough; more
	// than one character means at least a digit and the newline.
	ASSERT_TRUE(WaitUntil([&] { return ReadAllOrEmpty(fFolder / "child").size() > 1; }));
	pid_t grandchild = pid_t(std::stol(ReadAllOrEmpty(fFolder / "child")));
	EXPECT_EQ(ProcessGroup(grandchild), leader);

	ASSERT_EQ(suspend_thread(image), B_OK);
	EXPECT_TRUE(
		WaitUntil([&] { return ProcessState(leader) == 'T' && ProcessState(grandchild) == 'T'; }));
	// A wait (the job thread's) leaves a suspension (the stop question's) as it is.
	EXPECT_EQ(wait_for_thread_etc(image, nullptr, 100'000), B_TIMED_OUT);
	EXPECT_EQ(ProcessState(leader), 'T') << "the wait resumed a suspended image";
	ASSERT_EQ(resume_thread(image), B_OK);
	EXPECT_TRUE(
		WaitUntil([&] { return ProcessState(leader) != 'T' && ProcessState(grandchild) != 'T'; }));
	ASSERT_EQ(send_signal(image, SIGTERM), B_OK);
	status_t exitValue = 0;
	ASSERT_EQ(wait_for_thread_etc(image, &exitValue, kPatience), B_OK);
	EXPECT_EQ(exitValue, 128 + SIGTERM);
	// The grandchild is not our child, so the wait for the image says nothing about it and its end
	// has to be polled for.
	EXPECT_TRUE(WaitUntil([&] { return Gone(grandchild); }));
}

TEST_F(ImageTest, KillThreadOnAnImageKillsTheGroup)
{
	thread_id image = Shell("sleep 30 & echo $! > child; wait", InFolder());
	resume_thread(image);
	ASSERT_TRUE(WaitUntil([&] { return ReadAllOrEmpty(fFolder / "child").size() > 1; }));
	pid_t grandchild = pid_t(std::stol(ReadAllOrEmpty(fFolder / "child")));
	ASSERT_EQ(kill_thread(image), B_OK);
	status_t exitValue = 0;
	ASSERT_EQ(wait_for_thread_etc(image, &exitValue, kPatience), B_OK);
	EXPECT_EQ(exitValue, 128 + SIGKILL);
	EXPECT_TRUE(WaitUntil([&] { return Gone(grandchild); }));
}

// Set by a handler in this process. It has to stay 0, which shows that no signal meant for an
// image was delivered here.
volatile sig_atomic_t gCaught = 0;

TEST_F(ImageTest, SignalsAreAtTheirDefaultsFromTheStartOn)
{
	// What we catch or ignore is ours alone: before its first resume as after.
	struct sigaction catching = {}, ignoring = {}, oldTerm, oldInt;
	catching.sa_handler = [](int) { gCaught = 1; };
	// Ignored signals stay ignored across an exec, while caught ones go back to their defaults.
	// The two signals thus cover both ways in which our settings could reach an image.
	ignoring.sa_handler = SIG_IGN;
	ASSERT_EQ(sigaction(SIGTERM, &catching, &oldTerm), 0);
	ASSERT_EQ(sigaction(SIGINT, &ignoring, &oldInt), 0);

	// Signalled before it was ever resumed, it ends by the signal and runs nothing.
	for (int signal : {SIGTERM, SIGKILL}) {
		SCOPED_TRACE(signal);
		thread_id image = Shell("echo ran > ran", InFolder());
		ASSERT_GT(image, 0);
		ASSERT_EQ(send_signal(image, signal), B_OK);
		status_t exitValue = 0;
		ASSERT_EQ(wait_for_thread_etc(image, &exitValue, kPatience), B_OK);
		EXPECT_EQ(exitValue, 128 + signal);
		// The wait would have resumed an image that was still alive, and the script would then
		// have written this file.
		EXPECT_FALSE(fs::exists(fFolder / "ran"));
	}
	// A shell cannot take back an ignored signal it was started with.
	thread_id image = Shell("kill -INT $$; echo survived > survived", InFolder());
	ASSERT_GT(image, 0);
	status_t exitValue = 0;
	ASSERT_EQ(wait_for_thread_etc(image, &exitValue, kPatience), B_OK);
	EXPECT_EQ(exitValue, 128 + SIGINT);
	// With SIGINT still ignored, the shell's kill would have had no effect and the echo would have
	// run.
	EXPECT_FALSE(fs::exists(fFolder / "survived"));
	EXPECT_EQ(gCaught, 0);
	// The tests share one process, so the old handlers must come back for those that follow.
	sigaction(SIGTERM, &oldTerm, nullptr);
	sigaction(SIGINT, &oldInt, nullptr);
}

TEST_F(ImageTest, ProgramsThatCannotStartLeaveNothingBehind)
{
	fs::path text = fFolder / "text";
	std::ofstream(text) << "not a program\n";
	fs::path locked = fFolder / "locked";
	fs::create_directory(locked);
	fs::permissions(locked, fs::perms::none);
	const bool privileged = geteuid() == 0;

	const struct {
		const char* name;
		std::string program;
		std::string folder;
		status_t status;
	} cases[] = {
		{"missing program", (fFolder / "nothing").string(), "", B_ENTRY_NOT_FOUND},
		{"not executable", text.string(), "", B_NOT_AN_EXECUTABLE},
		{"a folder", fFolder.string(), "", B_NOT_AN_EXECUTABLE},
		{"missing folder", "/bin/true", (fFolder / "nowhere").string(), B_ENTRY_NOT_FOUND},
		{"folder is a file", "/bin/true", text.string(), B_NOT_A_DIRECTORY},
		{"locked folder", "/bin/true", locked.string(), B_PERMISSION_DENIED},
		{"empty path", "", "", B_BAD_VALUE},
	};
	ASSERT_TRUE(NoChildren());
	for (const auto& entry : cases) {
		SCOPED_TRACE(entry.name);
		if (entry.status == B_PERMISSION_DENIED && privileged)
			continue;  // root enters any folder
		const char* argv[] = {entry.program.c_str()};
		image_options options;
		options.workingDirectory = entry.folder;
		EXPECT_EQ(load_image_etc(1, argv, nullptr, options), entry.status);
		// Checked without polling: whatever a failed load started must be reaped by the time the
		// call returns.
		EXPECT_TRUE(NoChildren());
	}
	// Access is given back before the fixture is torn down, since a folder without permissions
	// cannot be listed by an ordinary user.
	fs::permissions(locked, fs::perms::owner_all);
	EXPECT_EQ(load_image(0, nullptr, nullptr), B_BAD_VALUE);
}

TEST_F(ImageTest, AnExecFailureIsReportedAfterTheResume)
{
	// Executable by its mode, but no format the system can run.
	fs::path garbage = fFolder / "garbage";
	// The literal is split because a hex escape takes every hex digit that follows: in one piece,
	// the E of ELF would become part of the escape.
	std::ofstream(garbage) << "\x7f"
							  "ELF garbage";
	fs::permissions(garbage, fs::perms::owner_all);
	const char* argv[] = {garbage.c_str()};
	image_options options;
	options.captureStandardError = true;
	// The load succeeds, unlike those for missing or non-executable files, because the format is
	// first looked at by the exec, after the resume.
	thread_id image = load_image_etc(1, argv, nullptr, options);
	ASSERT_GT(image, 0);
	status_t exitValue = 0;
	ASSERT_EQ(wait_for_thread_etc(image, &exitValue, kPatience), B_OK);
	EXPECT_EQ(exitValue, 127);
	std::string line;
	// The reason for the failed exec arrives as the image's last line of standard error, so it is
	// there only with the capture on.
	ASSERT_EQ(get_image_error_line(image, &line), B_OK);
	EXPECT_EQ(line, "cannot run " + garbage.string() + ": " + strerror(ENOEXEC));
}

TEST_F(ImageTest, EachImageRunsInItsOwnFolder)
{
	fs::path here = fs::current_path();
	fs::create_directory(fFolder / "a");
	fs::create_directory(fFolder / "b");
	// Both images exist before either runs, and the second is run first, so a folder shared
	// between them would show in the files.
	thread_id first = Shell("pwd > where", InFolder(fFolder / "a"));
	thread_id second = Shell("pwd > where", InFolder(fFolder / "b"));
	ASSERT_GT(first, 0);
	ASSERT_GT(second, 0);
	EXPECT_EQ(fs::current_path(), here);
	ASSERT_EQ(wait_for_thread_etc(second, nullptr, kPatience), B_OK);
	ASSERT_EQ(wait_for_thread_etc(first, nullptr, kPatience), B_OK);
	EXPECT_EQ(ReadAllOrEmpty(fFolder / "a" / "where"), (fFolder / "a").string() + "\n");
	EXPECT_EQ(ReadAllOrEmpty(fFolder / "b" / "where"), (fFolder / "b").string() + "\n");
	EXPECT_EQ(fs::current_path(), here);
}

TEST_F(ImageTest, StandardInputIsEmptyAndNoDescriptorLeaks)
{
	int pipeEnds[2];
	ASSERT_EQ(pipe(pipeEnds), 0);  // inheritable on purpose
	// cat ends only at the end of its input; were standard input left open and silent, the wait
	// below would time out.
	thread_id image = Shell("cat > input; ls /proc/self/fd > fds", InFolder());
	ASSERT_EQ(wait_for_thread_etc(image, nullptr, kPatience), B_OK);
	// Closed only now, so that both ends were open here while the image was loaded and run.
	close(pipeEnds[0]);
	close(pipeEnds[1]);
	EXPECT_EQ(ReadAllOrEmpty(fFolder / "input"), "");
	// ls sees 0, 1, 2, the descriptor of the folder it lists, and the redirection
	// is fd 1 itself.
	std::istringstream fds(ReadAllOrEmpty(fFolder / "fds"));
	for (int fd; fds >> fd;)
		EXPECT_LE(fd, 3) << "descriptor " << fd << " reached the program";
}

TEST_F(ImageTest, KeepsTheLastLineOfStandardError)
{
	// Blank lines and lines of spaces do not replace the last line, and a final line needs no
	// newline. The 300000 characters are more than a pipe holds by default (64 KiB), so the script
	// gets past them only if the pipe is drained while it runs.
	const struct {
		const char* script;
		std::string line;
	} cases[] = {
		{"echo first >&2; echo 'zip error: Nothing to do!' >&2; echo >&2; echo '  ' >&2",
			"zip error: Nothing to do!"},
		{"printf 'one\\ntwo' >&2", "two"},
		{"head -c 300000 /dev/zero | tr '\\0' x >&2; echo >&2; echo end >&2", "end"},
		{"echo quiet", ""},
	};
	for (const auto& entry : cases) {
		SCOPED_TRACE(entry.script);
		image_options options;
		options.captureStandardError = true;
		thread_id image = Shell(entry.script, options);
		ASSERT_EQ(wait_for_thread_etc(image, nullptr, kPatience), B_OK);
		// For the script that prints nothing, this tells an empty line that was written from a
		// string left untouched.
		std::string line = "unset";
		ASSERT_EQ(get_image_error_line(image, &line), B_OK);
		EXPECT_EQ(line, entry.line);
	}
	std::string line;
	thread_id self = find_thread(nullptr);
	EXPECT_EQ(get_image_error_line(self, &line), B_BAD_VALUE);
}

TEST_F(ImageTest, KeepsStandardOutputApartWithItsNotableLines)
{
	image_options options;
	options.captureStandardError = true;
	options.captureStandardOutput = true;
	options.isNotable = [](std::string_view line) {
		return line.find("warning") != std::string_view::npos;
	};
	// Matches lines that begin with "count". The script's last output line, "count 3 4", is such a
	// summary, and the last output line is still expected to be "the end".
	options.isSummary = [](std::string_view line) { return line.rfind("count", 0) == 0; };
	// Many report lines and a notable one early, in more than one pipe's worth, and a
	// last line without its newline.
	thread_id image =
		Shell("echo 'warning: early'; seq 1 100000 | sed 's/^/adding: /';"
			  " echo 'err one' >&2; echo 'warning: late' >&2; echo 'the end'; printf 'count 3 4'",
			options);
	ASSERT_GT(image, 0);
	ASSERT_EQ(wait_for_thread_etc(image, nullptr, kPatience), B_OK);
	image_output output;
	ASSERT_EQ(get_image_output(image, &output), B_OK);
	EXPECT_EQ(output.lastErrorLine, "warning: late");
	EXPECT_EQ(output.lastOutputLine, "the end");
	// The early warning is followed by 100000 lines of about 1.39 million bytes in all (8 for
	// "adding: ", the digits and a newline each), so it must be kept as it passes.
	EXPECT_EQ(output.notableOutputLines, std::vector<std::string>{"warning: early"});
	// "warning: late" is also the last error line: being notable does not keep a line from being
	// the last one.
	EXPECT_EQ(output.notableErrorLines, std::vector<std::string>{"warning: late"});

	// Without standard output's capture, it goes where ours goes, and nothing of it is kept.
	options.captureStandardOutput = false;
	image = Shell("echo 'warning: for the test log'; echo err >&2", options);
	ASSERT_EQ(wait_for_thread_etc(image, nullptr, kPatience), B_OK);
	// The same object is filled again, so the empty fields below also show that nothing of the
	// first image's output stays in it.
	ASSERT_EQ(get_image_output(image, &output), B_OK);
	EXPECT_EQ(output.lastErrorLine, "err");
	EXPECT_EQ(output.lastOutputLine, "");
	EXPECT_TRUE(output.notableOutputLines.empty());
	EXPECT_EQ(get_image_output(find_thread(nullptr), &output), B_BAD_VALUE);
}

TEST_F(ImageTest, KillEndsAThreadWaitingForAnImage)
{
	// Lives on the test's stack and is used by the watcher, which therefore has to have ended
	// before the test returns.
	struct Job {
		thread_id image;
		std::atomic<bool> unwound{false};
		std::atomic<bool> pastTheWait{false};
	} job;
	job.image = Shell("sleep 30");
	ASSERT_GT(job.image, 0);
	pid_t leader = TeamOf(job.image);
	thread_id watcher = spawn_thread(
		[](void* data) -> int32 {
			auto* job = static_cast<Job*>(data);
			struct Guard {
				Job* job;
				// Killing the thread unwinds its stack: this destructor runs, while the store
				// after the wait is never reached.
				~Guard() { job->unwound.store(true); }
			} guard{job};
			wait_for_thread(job->image, nullptr);
			job->pastTheWait.store(true);
			return 0;
		},
		"CompressWatcher", B_LOW_PRIORITY, &job);
	resume_thread(watcher);
	// Only the watcher's wait resumes this image, so the kill is held back until the shell is seen
	// sleeping.
	ASSERT_TRUE(WaitUntil([&] { return ProcessState(leader) == 'S'; }));
	ASSERT_EQ(kill_thread(watcher), B_OK);
	ASSERT_EQ(wait_for_thread_etc(watcher, nullptr, kPatience), B_OK);
	EXPECT_TRUE(job.unwound.load());
	EXPECT_FALSE(job.pastTheWait.load());

	// Nobody waits for the image now; it is still reaped when it ends.
	ASSERT_EQ(send_signal(job.image, SIGTERM), B_OK);
	// A null info merely asks whether the id is still known. The monitor reaps the process before
	// it removes the id.
	EXPECT_TRUE(WaitUntil([&] { return get_thread_info(job.image, nullptr) != B_OK; }));
	EXPECT_TRUE(WaitUntil([] { return NoChildren(); }));
}

TEST_F(ImageTest, PriorityAppliesBeforeTheProgramRuns)
{
	thread_id image = Shell("sleep 30");
	pid_t leader = TeamOf(image);
	ASSERT_EQ(set_thread_priority(image, B_LOW_PRIORITY), B_OK);
	// getpriority may rightly return -1, so an error shows only in errno, which must be cleared
	// first.
	errno = 0;
	// B_LOW_PRIORITY becomes nice 10 and, for the disk, level 7 of the best-effort class, the
	// lowest of its levels 0 to 7. Both are already set while the image is suspended.
	EXPECT_EQ(getpriority(PRIO_PROCESS, id_t(leader)), 10);
	EXPECT_EQ(errno, 0);
	EXPECT_EQ(syscall(SYS_ioprio_get, IOPRIO_WHO_PROCESS, leader),
		IOPRIO_PRIO_VALUE(IOPRIO_CLASS_BE, 7));
	thread_info info;
	ASSERT_EQ(get_thread_info(image, &info), B_OK);
	EXPECT_EQ(info.priority, B_LOW_PRIORITY);
	// The name has 27 characters, more than the 15 that Linux keeps for a thread, so reading it
	// back from the kernel would cut it short.
	ASSERT_EQ(rename_thread(image, "Archiver_compression_thread"), B_OK);
	ASSERT_EQ(get_thread_info(image, &info), B_OK);
	EXPECT_STREQ(info.name, "Archiver_compression_thread");

	ASSERT_EQ(kill_thread(image), B_OK);
	ASSERT_EQ(wait_for_thread_etc(image, nullptr, kPatience), B_OK);
	EXPECT_EQ(set_thread_priority(image, B_LOW_PRIORITY), B_BAD_THREAD_ID);
}

TEST_F(ImageTest, ImagesLeftBehindAtExitDoNotStayStopped)
{
	// An image never resumed is killed by the exit; one stopped after its start gets
	// SIGHUP and SIGCONT from the system once its group is orphaned.
	for (const char* mode : {"unstarted", "stopped"}) {
		SCOPED_TRACE(mode);
		std::string variable = std::string("KIT_KERNEL_EXIT_HELPER=") + mode;
		std::string self = fs::read_symlink("/proc/self/exe").string();
		const char* argv[] = {self.c_str()};
		// The variable is the helper's whole environment; it makes the new copy of this binary act
		// as the helper and exit before it runs any test.
		const char* envp[] = {variable.c_str(), nullptr};
		image_options options;
		options.captureStandardError = true;
		thread_id helper = load_image_etc(1, argv, envp, options);
		ASSERT_GT(helper, 0);
		status_t exitValue = -1;
		ASSERT_EQ(wait_for_thread_etc(helper, &exitValue, kPatience), B_OK);
		ASSERT_EQ(exitValue, 0);
		std::string line;
		ASSERT_EQ(get_image_error_line(helper, &line), B_OK);
		pid_t left = pid_t(std::stol(line));
		// The helper has ended by now, so what it left is no longer anyone's image and can only be
		// watched through /proc.
		EXPECT_TRUE(WaitUntil([&] { return Gone(left); }));
	}
}

}  // namespace
