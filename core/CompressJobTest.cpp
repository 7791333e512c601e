#include "core/CompressJob.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <fstream>
#include <optional>
#include <regex>
#include <set>
#include <sstream>
#include <thread>

#include <gtest/gtest.h>

#include "core/JobRequest.h"
#include "core/Messages.h"
#include "core/NameReservation.h"
#include "core/ProgressSampler.h"
#include "core/SettingsStore.h"
#include "core/testing/FakeView.h"
#include "core/testing/TestFolder.h"
#include "kit/storage/Mime.h"
#include "kit/support/testing/WaitUntil.h"

namespace core {
namespace {

using test::FakeView;
using test::Ref;
using test::TestFolder;
using Words = std::vector<std::string>;

// In microseconds, so 30 seconds. WaitForJobs kills compressors that outlast it, so this must stay
// well above the time a healthy job needs.
constexpr bigtime_t kJobTimeout = 30'000'000;
constexpr uint32 kMarker = FourCC("MARK");

// Starts from the store's defaults and swaps only the command line. The default "arg_v" has to go
// first because AddString appends to a field; an empty argv therefore leaves no "arg_v" at all,
// which one of the failure cases relies on.
BMessage Settings(const Words& argv, bool withPriority = true)
{
	BMessage settings;
	SettingsStore::AddDefaults(settings);
	if (!withPriority)
		settings.RemoveName("compression thread priority");
	settings.RemoveName("arg_v");
	for (const std::string& word : argv)
		settings.AddString("arg_v", word);
	return settings;
}

BMessage StandIn(const std::string& mode, const char* extension = ".zip")
{
	BMessage settings = Settings({CORE_TEST_COMPRESSOR, mode, "FILENAME"});
	settings.ReplaceString("file extension", extension);
	return settings;
}

// One job as a progress view drives it: its copies, its name, its thread.
struct ViewJob {
	// With no names the request gets no "refs"; tests that need unusual entries pass none, put
	// their own request in place and call Name again.
	ViewJob(const std::string& folder, const Words& names, BMessage jobSettings)
		: settings(std::move(jobSettings))
	{
		for (const std::string& name : names) {
			entry_ref ref = Ref(folder + "/" + name);
			request.AddRef("refs", &ref);
		}
		entry_ref dir = Ref(folder);
		request.AddRef("dir_ref", &dir);
		Name();
	}

	// Reserves a name and stores its leaf as "ArchiveName", or "" when no name could be had.
	// AddString appends, so call this once per request message; a second call needs a fresh
	// request.
	void Name()
	{
		job.GenerateAName(request, JobRequest::CountRefs(request), settings, &path);
		request.AddString("ArchiveName", path.Leaf() ? path.Leaf() : "");
	}

	void Start(FakeView& view)
	{
		// A failed assertion returns from this helper only, not from the test that called it.
		ASSERT_EQ(job.Start(request, settings, view.Messenger(), &thread), B_OK);
	}

	std::string Archive() const { return path.Path() ? path.Path() : ""; }

	BMessage request;
	BMessage settings;
	CompressJob job;
	BPath path;
	thread_id thread = 0;
};

// The what codes the view received until the job thread ended. A marker sent after the
// thread's end shows that nothing else is on its way.
std::vector<BMessage> Messages(FakeView& view)
{
	// The wait covers the job threads of the whole process, not just those of this view, so one
	// call serves a test that started several jobs. It has to come before the marker: sent
	// earlier, the marker could overtake a job's last message and the loop would stop short of it.
	EXPECT_TRUE(CompressJob::WaitForJobs(kJobTimeout));
	view.Messenger().SendMessage(kMarker);
	std::vector<BMessage> messages;
	BMessage message;
	while (view.Next(&message) && message.what != kMarker)
		messages.push_back(message);
	return messages;
}

std::vector<uint32> Whats(const std::vector<BMessage>& messages)
{
	std::vector<uint32> whats;
	for (const BMessage& message : messages)
		whats.push_back(message.what);
	return whats;
}

std::string CurrentFolder()
{
	char buffer[4096];
	return getcwd(buffer, sizeof(buffer)) ? buffer : "";
}

TEST(CompressJob, RunsTheCommandLineInTheJobsFolder)
{
	struct Case {
		bool withPriority;
		int nice;
	};
	// With the priority setting the compressor is expected at nice 10; without it, at the nice
	// value this test process has, which a child inherits.
	const Case cases[] = {{true, 10}, {false, getpriority(PRIO_PROCESS, 0)}};
	for (const Case& c : cases) {
		TestFolder folder;
		test::MakeFolder(folder / "work");
		test::WriteFile(folder / "work/a.txt", "a");
		test::MakeFolder(folder / "work/pics");
		std::string before = CurrentFolder();
		FakeView view;
		ViewJob run(folder / "work", {"a.txt", "pics"},
			Settings({CORE_TEST_COMPRESSOR, "record", "FILENAME"}, c.withPriority));
		run.Start(view);
		std::vector<BMessage> messages = Messages(view);
		// Asserted rather than expected, because messages[0] is read next and must exist.
		ASSERT_EQ(Whats(messages),
			(std::vector<uint32>{MSG_COMPRESSOR_STARTED, MSG_COMPRESSION_FINISHED}));
		int32 compressor = 0;
		EXPECT_EQ(messages[0].FindInt32("thread_id", &compressor), B_OK);
		EXPECT_GT(compressor, 0);
		// The / binds tighter than the +, so the closing quote travels as part of the joined path.
		// The record holds one line each for the working folder, the nice value and the output
		// path, then one per entry: 3 + 2 = 5 here.
		Words args = test::CommandLines("cat '" + folder / "work/args.txt'");
		ASSERT_EQ(args.size(), 5u);
		// The compressor writes into the job's own hidden folder, under the chosen name.
		EXPECT_TRUE(
			std::regex_match(args[2], std::regex("\\.quindral-[A-Za-z0-9]{6}/Archive\\.zip")))
			<< args[2];
		args[2] = "Archive.zip";
		EXPECT_EQ(args,
			(Words{folder / "work", "nice " + std::to_string(c.nice), "Archive.zip", "a.txt",
				"pics"}));
		EXPECT_EQ(test::List(folder / "work"), (Words{"Archive.zip", "a.txt", "args.txt", "pics"}));
		EXPECT_EQ(test::ReadFile(folder / "work/Archive.zip"), "archive\n");
		// The working folder belongs to the whole process, so a job that changed it for its
		// compressor would move every other thread too.
		EXPECT_EQ(CurrentFolder(), before);
		EXPECT_FALSE(NameReservation::IsReserved(run.Archive()));
		EXPECT_EQ(CompressJob::GetCompressThread(compressor), 0);
	}
}

TEST(CompressJob, ZipMakesTheArchive)
{
	TestFolder folder;
	test::WriteFile(folder / "a.txt", "hello");
	test::MakeFolder(folder / "pics");
	test::WriteFile(folder / "pics/b.txt", "world");
	FakeView view;
	BMessage settings;
	SettingsStore::AddDefaults(settings);
	ViewJob run(folder.Path(), {"a.txt", "pics"}, settings);
	EXPECT_EQ(run.Archive(), folder / "Archive.zip");
	run.Start(view);
	EXPECT_EQ(Whats(Messages(view)),
		(std::vector<uint32>{MSG_COMPRESSOR_STARTED, MSG_COMPRESSION_FINISHED}));
	// The file type is written apart from the job's own messages, so pending updates are flushed
	// before the attribute is read.
	kit::FlushMimeUpdates();
	char type[256] = {};
	// Attribute values need not end in a zero byte; reading one byte less than the zeroed buffer
	// keeps the text terminated.
	ssize_t length = lgetxattr(run.Archive().c_str(), "user.mime_type", type, sizeof(type) - 1);
	// A file system without extended attributes gives ENOTSUP and skips the check. Any other
	// failure, such as a missing attribute, leaves type empty and fails the comparison.
	if (length >= 0 || errno != ENOTSUP) {
		EXPECT_STREQ(type, "application/zip");
	}
	// The view leaving after the end keeps the archive.
	run.job.EndOnDetach();
	EXPECT_EQ(test::CommandLines("unzip -Z1 '" + run.Archive() + "' | sort"),
		(Words{"a.txt", "pics/", "pics/b.txt"}));
}

TEST(CompressJob, TwoJobsStartedTogetherEachRunInTheirOwnFolder)
{
	TestFolder folder;
	FakeView view;
	std::vector<std::unique_ptr<ViewJob>> runs;
	for (const char* name : {"one", "two"}) {
		test::MakeFolder(folder / name);
		test::WriteFile(folder / name + "/f", "x");
		runs.push_back(std::make_unique<ViewJob>(folder / name, Words{"f"}, StandIn("record")));
	}
	// Both jobs are started before either is waited for, so they can overlap; a working folder
	// shared between them would show up in the recorded args[0].
	for (auto& run : runs)
		run->Start(view);
	Messages(view);
	for (const char* name : {"one", "two"}) {
		Words args = test::CommandLines("cat '" + folder / name + "/args.txt'");
		ASSERT_FALSE(args.empty());
		EXPECT_EQ(args[0], folder / name);
		EXPECT_TRUE(test::Exists(folder / name + "/f.zip"));
	}
}

TEST(CompressJob, NamesThatLookLikeOptionsStayNames)
{
	TestFolder folder;
	// To tar, a bare argument of this form runs a command at a checkpoint, and a bare -T reads
	// names from a file. The "./" expected before each stored name is what keeps them from being
	// read as options.
	const std::string trap = "--checkpoint-action=exec=touch pwned";
	test::WriteFile(folder / "-T", "t");
	test::WriteFile(folder / trap, "x");
	BMessage tar = Settings({"/usr/bin/tar", "-cf", "FILENAME"});
	tar.ReplaceString("file extension", ".tar");
	std::string before = CurrentFolder();
	FakeView view;
	ViewJob both(folder.Path(), {"-T", trap}, tar);
	ViewJob single(folder.Path(), {"-T"}, tar);
	both.Start(view);
	single.Start(view);
	std::vector<uint32> whats = Whats(Messages(view));
	// Two job threads report to one view and their messages may interleave, so finishes are
	// counted instead of comparing the whole sequence.
	EXPECT_EQ(std::count(whats.begin(), whats.end(), MSG_COMPRESSION_FINISHED), 2);

	EXPECT_EQ(test::CommandLines("tar -tf '" + folder / "Archive.tar' | sort"),
		(Words{"./" + trap, "./-T"}));
	EXPECT_EQ(test::CommandLines("tar -tf '" + folder / "-T.tar'"), Words{"./-T"});
	EXPECT_FALSE(test::Exists(folder / "pwned"));
	// A command run by tar could have started in the job's folder or in the test's own, so both
	// are searched.
	EXPECT_FALSE(test::Exists(before + "/pwned"));
}

TEST(CompressJob, FailuresAreReportedAndLeaveNoArchive)
{
	// The flag starts tells whether the compressor gets as far as running; when false, the failure
	// must be the only message. The reason is matched as a prefix, so "exit status 4" also accepts
	// further text after it.
	struct Case {
		const char* what;
		BMessage settings;
		bool removeFolder;
		bool starts;
		std::string reason;  // "" for any
	};
	const Case cases[] = {
		// Standard error's last line before standard output's.
		{"stderr", StandIn("fail"), false, true, "compressor broke: disk on fire"},
		// The line that names the file it could not read, wherever it was written.
		{"names an input", StandIn("unreadable"), false, true,
			"zip warning: could not open for reading: script.sh"},
		// Standard output only: its last line that is no count.
		{"stdout", StandIn("counted"), false, true, "zip error: Nothing to do!"},
		{"exit", StandIn("silent"), false, true, "exit status 4"},
		{"signal", StandIn("killed"), false, true, "ended by signal 9"},
		{"missing", Settings({"/nonexistent/zip", "FILENAME"}), false, false, ""},
		{"no arg_v", Settings({}), false, false, ""},
		{"empty compressor", Settings({"", "FILENAME"}), false, false, ""},
		{"no folder", StandIn("record"), true, false, ""},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.what);
		TestFolder folder;
		// A selected file that would show if anything ran it.
		test::WriteFile(folder / "script.sh", "#!/bin/sh\ntouch '" + folder / "ran" + "'\n");
		// Were an absent or empty compressor word skipped over, the first entry could end up as
		// the command. Being executable, the script would then really run and leave the file "ran"
		// behind.
		chmod((folder / "script.sh").c_str(), 0755);
		FakeView view;
		BMessage request;
		entry_ref ref = Ref(folder / "script.sh");
		request.AddRef("refs", &ref);
		// The flag leaves "dir_ref" out of the request; the folder stays on disk, so the checks
		// for leftovers below still look at a real place.
		if (!c.removeFolder) {
			entry_ref dir = Ref(folder.Path());
			request.AddRef("dir_ref", &dir);
		}
		// The constructor has already named the job for an empty selection. The request is then
		// replaced as a whole and named again, so that it holds exactly one "ArchiveName", chosen
		// for the script.
		ViewJob run(folder.Path(), {}, c.settings);
		run.request = request;
		run.Name();
		run.Start(view);
		std::vector<BMessage> messages = Messages(view);
		ASSERT_FALSE(messages.empty());
		const BMessage& last = messages.back();
		EXPECT_EQ(last.what, MSG_COMPRESSION_FAILED);
		if (!c.starts) {
			EXPECT_EQ(messages.size(), 1u);
		}
		const char* reason = last.GetString("reason", "");
		if (c.reason.empty()) {
			EXPECT_STRNE(reason, "");
		} else {
			EXPECT_EQ(std::string(reason).rfind(c.reason, 0), 0u) << reason;
		}
		if (std::string(c.what) == "missing") {
			EXPECT_NE(std::string(reason).find("/nonexistent/zip"), std::string::npos) << reason;
		}
		EXPECT_FALSE(test::Exists(folder / "script.sh.zip"));
		EXPECT_FALSE(test::Exists(folder / "ran"));
		EXPECT_FALSE(NameReservation::IsReserved(folder / "script.sh.zip"));
	}
}

// Of a selection whose first entry has a name no entry can have (a message from another
// program may carry one), that entry alone is named as missing, not the folder's others.
TEST(CompressJob, AnImpossibleNameIsMissingAloneNotTheRestOfItsFolder)
{
	for (const char* bad : {"..", ""}) {
		SCOPED_TRACE(bad);
		TestFolder folder;
		test::WriteFile(folder / "here.txt", "here");
		entry_ref impossible = Ref(folder / "here.txt");
		// The ref is made from an existing file first, so its device and directory are real and
		// only the name is impossible.
		impossible.name = bad;
		const entry_ref here = Ref(folder / "here.txt");
		const entry_ref dir = Ref(folder.Path());
		BMessage request;
		request.AddRef("refs", &impossible);
		request.AddRef("refs", &here);
		request.AddRef("dir_ref", &dir);
		FakeView view;
		ViewJob run(folder.Path(), {}, StandIn("record"));
		run.request = request;
		run.Name();
		run.Start(view);
		std::vector<BMessage> messages = Messages(view);
		ASSERT_FALSE(messages.empty());
		EXPECT_EQ(messages.back().what, MSG_COMPRESSION_FAILED);
		const std::string reason = messages.back().GetString("reason", "");
		// The name is searched for with its quotes, since an empty name can only be recognised as
		// two quote marks side by side.
		EXPECT_NE(reason.find("\"" + std::string(bad) + "\""), std::string::npos) << reason;
		EXPECT_EQ(reason.find("here.txt"), std::string::npos) << reason;
	}
}

// Gives the pid a stand-in compressor writes to the FIFO it is told of.
class PidFifo {
public:
	// Must exist before the compressor is started, since the child inherits the environment
	// variable at that moment. Opening without blocking lets the read end open before there is a
	// writer, and a writer that comes later then finds a reader and need not wait.
	explicit PidFifo(const TestFolder& folder) : fPath(folder / "pid.fifo")
	{
		EXPECT_EQ(mkfifo(fPath.c_str(), 0600), 0);
		fFd = open(fPath.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
		setenv("QUINDRAL_TEST_FIFO", fPath.c_str(), 1);
	}
	~PidFifo()
	{
		close(fFd);
		unsetenv("QUINDRAL_TEST_FIFO");
	}
	// Collects bytes until a newline, as a pid may arrive in pieces: "12" and then "34\n" gives
	// 1234. Returns -1 when 20 seconds pass without data, on an error, or when the writer closes
	// before the newline.
	pid_t Read()
	{
		std::string text;
		for (;;) {
			pollfd fd{fFd, POLLIN, 0};
			if (poll(&fd, 1, 20000) <= 0)
				return -1;
			char buffer[32];
			ssize_t got = read(fFd, buffer, sizeof(buffer));
			if (got <= 0)
				return -1;
			text.append(buffer, static_cast<size_t>(got));
			if (text.find('\n') != std::string::npos)
				return static_cast<pid_t>(std::stol(text));
		}
	}

private:
	std::string fPath;
	int fFd = -1;
};

// The scheduler's state letter of a process, or '?' when it is gone.
char ProcessState(pid_t pid)
{
	std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
	std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
	// The second field is the program's name in parentheses and may itself hold spaces or
	// parentheses, so the last one is taken. In "42 (a) b) S 1" that is the one after b, and the
	// state stands two characters further on. A process that ended but was not reaped still has an
	// entry and gives 'Z', not '?'.
	size_t close = stat.rfind(')');
	if (close == std::string::npos || close + 2 >= stat.size())
		return '?';
	return stat[close + 2];
}

// A signal's effect shows in /proc a moment after it is sent; nothing to wait on.
char SettledState(pid_t pid, char wanted)
{
	// Returns the state seen last, wanted or not, so a failed comparison shows what the process
	// was really doing.
	char state = ProcessState(pid);
	kit::testing::WaitUntil([&] { return (state = ProcessState(pid)) == wanted; },
		std::chrono::seconds(2));
	return state;
}

// Looks at the compressor from inside Ask, the one moment when the job promises to hold it
// suspended. A question that is never asked keeps asked at 0 and does not use its pid.
class AnsweringQuestion : public StopQuestion {
public:
	AnsweringQuestion(int32 answer, pid_t pid) : fAnswer(answer), fPid(pid) {}
	int32 Ask() override
	{
		asked++;
		stateWhileAsked = SettledState(fPid, 'T');
		return fAnswer;
	}
	int asked = 0;
	char stateWhileAsked = 0;

private:
	int32 fAnswer;
	pid_t fPid;
};

// A job of the stand-in compressor on one file, whose compressor reports its pid.
class StandInJob : public ::testing::Test {
protected:
	/// Names the job; the compressor runs in mode.
	void Prepare(const std::string& mode)
	{
		test::WriteFile(folder / "f", "x");
		run.emplace(folder.Path(), Words{"f"}, StandIn(mode));
	}

	/// Starts the job and waits until its compressor runs; use in ASSERT_NO_FATAL_FAILURE.
	void StartCompressor()
	{
		run->Start(view);
		// The first message may also be a failure; compressor then stays 0. Waiting for the pid
		// afterwards makes sure the program itself is running, beyond its thread having been
		// reported.
		ASSERT_TRUE(view.Next(&started));
		started.FindInt32("thread_id", &compressor);
		pid = fifo.Read();
		ASSERT_GT(pid, 0);
	}

	// The order matters: the FIFO is made inside the folder, and members are destroyed in reverse,
	// so the job is ended while its view and folder still exist.
	TestFolder folder;
	PidFifo fifo{folder};
	FakeView view;
	std::optional<ViewJob> run;
	BMessage started;
	thread_id compressor = 0;
	pid_t pid = -1;
};

TEST_F(StandInJob, StopAsksWithTheCompressorSuspendedAndHonoursTheAnswer)
{
	Prepare("slow");

	AnsweringQuestion early(kStopButton, 0);
	EXPECT_TRUE(run->job.Stop(0, early));  // nothing reported yet
	EXPECT_EQ(early.asked, 0);

	ASSERT_NO_FATAL_FAILURE(StartCompressor());
	ASSERT_EQ(started.what, MSG_COMPRESSOR_STARTED);
	EXPECT_EQ(CompressJob::GetCompressThread(compressor), compressor);

	AnsweringQuestion keepGoing(kKeepGoingButton, pid);
	EXPECT_FALSE(run->job.Stop(compressor, keepGoing));
	EXPECT_EQ(keepGoing.asked, 1);
	EXPECT_EQ(keepGoing.stateWhileAsked, 'T');
	// A resumed compressor may be sleeping or running, so anything but stopped will do; waiting
	// for 'S' merely gives the signal time to act.
	EXPECT_NE(SettledState(pid, 'S'), 'T');
	EXPECT_FALSE(test::Exists(run->Archive())) << "only a whole archive appears under its name";

	AnsweringQuestion stop(kStopButton, pid);
	EXPECT_TRUE(run->job.Stop(compressor, stop));
	EXPECT_EQ(stop.stateWhileAsked, 'T');
	EXPECT_FALSE(test::Exists(run->Archive()));

	EXPECT_TRUE(Messages(view).empty());  // a stopped job reports nothing more
	EXPECT_FALSE(test::Exists(run->Archive()));
	EXPECT_EQ(test::List(folder.Path()), (Words{"config", "f", "pid.fifo"}))
		<< "the work folder is gone";
	EXPECT_EQ(CompressJob::GetCompressThread(compressor), 0);
	EXPECT_FALSE(NameReservation::IsReserved(run->Archive()));

	AnsweringQuestion after(kStopButton, pid);
	EXPECT_TRUE(run->job.Stop(compressor, after));  // ended: no question
	EXPECT_EQ(after.asked, 0);
}

// The size is that of the entries as the compressor reads them: files by size, folders
// walked, links as nothing. The compressor here reads none of it.
TEST_F(StandInJob, ReportsTheSizeFoundBesideTheCompressorAndNeverGoesBack)
{
	test::MakeFolder(folder / "pics");
	test::MakeFolder(folder / "pics/deeper");
	test::WriteFile(folder / "pics/a", std::string(70000, 'a'));
	test::WriteFile(folder / "pics/deeper/b", std::string(30000, 'b'));
	ASSERT_EQ(symlink("a", (folder / "pics/link").c_str()), 0);
	ASSERT_EQ(symlink("/usr", (folder / "pics/far").c_str()), 0);
	test::WriteFile(folder / "f", "x");
	run.emplace(folder.Path(), Words{"f", "pics"}, StandIn("slow"));
	ASSERT_NO_FATAL_FAILURE(StartCompressor());

	BMessage progress;
	int64 total = -1;
	double fraction = 0;
	// A negative total means the size is not known yet, so the loop ends with the first report
	// that has it. Until then the fraction may stand still or grow, but must stay below 1.
	while (total < 0 && view.NextProgress(&progress)) {
		double next = -1;
		int64 done = -1;
		ASSERT_EQ(progress.FindDouble("fraction", &next), B_OK);
		ASSERT_EQ(progress.FindInt64("total", &total), B_OK);
		ASSERT_EQ(progress.FindInt64("done", &done), B_OK);
		EXPECT_GE(next, fraction);
		EXPECT_LT(next, 1.0);
		EXPECT_GE(done, 0);
		fraction = next;
	}
	// 1 for f, 70000 for a and 30000 for deeper/b. Following the link to a would add another
	// 70000, and following the one to /usr far more.
	EXPECT_EQ(total, 100001);
	EXPECT_EQ(ProgressSampler::Default().CountWatched(), 1);
	run->job.EndOnDetach();
	EXPECT_TRUE(CompressJob::WaitForJobs(kJobTimeout));
	EXPECT_EQ(ProgressSampler::Default().CountWatched(), 0);
}

TEST(ProgressSampler, ACompressorThatHasEndedIsNotReported)
{
	const char* doneArgv[] = {"/bin/true", nullptr};
	const thread_id ended = load_image(1, doneArgv, nullptr);
	ASSERT_GT(ended, 0);
	status_t exitValue = 0;
	ASSERT_EQ(wait_for_thread(ended, &exitValue), B_OK);
	const char* runningArgv[] = {"/bin/sleep", "60", nullptr};
	const thread_id running = load_image(2, runningArgv, nullptr);
	ASSERT_GT(running, 0);
	// load_image hands back a suspended thread, so without this the sleeping program would never
	// begin.
	ASSERT_EQ(resume_thread(running), B_OK);

	FakeView endedView;
	FakeView runningView;
	{
		// Watched in this order, the ended one is sampled no later than the running one.
		ProgressSampler::Watch endedWatch(ended, endedView.Messenger());
		ProgressSampler::Watch runningWatch(running, runningView.Messenger());
		BMessage progress;
		// One report about the running program proves that the sampler has made a pass, which the
		// ended one's silence alone could not show.
		EXPECT_TRUE(runningView.NextProgress(&progress));
	}
	// Anything sent to the ended one's view came before this marker.
	ASSERT_EQ(endedView.Messenger().SendMessage(kMarker), B_OK);
	BMessage message;
	ASSERT_TRUE(endedView.Next(&message));
	EXPECT_EQ(message.what, kMarker);
	EXPECT_FALSE(endedView.NextProgress(&message, std::chrono::milliseconds(0)));
	kill_thread(running);
	wait_for_thread(running, &exitValue);
}

TEST_F(StandInJob, ASelectionOfFilesIsSizedAsTheWalkSizesIt)
{
	test::WriteFile(folder / "a", std::string(70000, 'a'));
	test::WriteFile(folder / "b", std::string(30000, 'b'));
	ASSERT_EQ(symlink("a", (folder / "link").c_str()), 0);
	run.emplace(folder.Path(), Words{"a", "b", "link"}, StandIn("slow"));
	ASSERT_NO_FATAL_FAILURE(StartCompressor());
	BMessage progress;
	int64 total = -1;
	// Without a folder in the selection there is nothing to walk, yet the link must still count as
	// nothing: 70000 + 30000 + 0.
	while (total < 0 && view.NextProgress(&progress))
		ASSERT_EQ(progress.FindInt64("total", &total), B_OK);
	EXPECT_EQ(total, 100000) << "regular files by their size, a link as nothing";
	run->job.EndOnDetach();
	EXPECT_TRUE(CompressJob::WaitForJobs(kJobTimeout));
}

TEST_F(StandInJob, StoppedCompressorThatWritesAtItsEndLeavesNothing)
{
	Prepare("late");
	ASSERT_NO_FATAL_FAILURE(StartCompressor());
	AnsweringQuestion stop(kStopButton, pid);
	EXPECT_TRUE(run->job.Stop(compressor, stop));
	// Stop returns without waiting for the compressor's end, so the archive is looked for only
	// after this call has seen the job thread finish.
	EXPECT_TRUE(Messages(view).empty());
	EXPECT_FALSE(test::Exists(run->Archive()));
}

TEST_F(StandInJob, EndingOnDetachStopsTheCompressorAndCleansUp)
{
	Prepare("late");
	ASSERT_NO_FATAL_FAILURE(StartCompressor());

	// The view goes first, so no marker can be sent to it and the test waits for the job threads
	// directly.
	view.Gone();
	run->job.EndOnDetach();
	EXPECT_TRUE(CompressJob::WaitForJobs(kJobTimeout));
	EXPECT_FALSE(test::Exists(run->Archive()));
	EXPECT_EQ(CompressJob::GetCompressThread(compressor), 0);
	EXPECT_FALSE(NameReservation::IsReserved(run->Archive()));
}

TEST(CompressJob, ViewGoneBeforeItsJobReportedLeavesNothing)
{
	// However far the job thread got, the job ends and nothing stays behind.
	for (int round = 0; round < 6; round++) {
		TestFolder folder;
		test::WriteFile(folder / "f", "x");
		FakeView view;
		auto run = std::make_unique<ViewJob>(folder.Path(), Words{"f"}, StandIn("record"));
		std::string archive = run->Archive();
		run->Start(view);
		// Even rounds end the job twice, here and in the destructor, which must do no harm; odd
		// rounds leave it to the destructor alone. Nothing waits after Start, so the thread can be
		// caught at any stage.
		if (round % 2 == 0)
			run->job.EndOnDetach();
		run.reset();  // the view's destructor
		view.Gone();
		EXPECT_TRUE(CompressJob::WaitForJobs(kJobTimeout));
		EXPECT_FALSE(NameReservation::IsReserved(archive));
	}
}

TEST_F(StandInJob, WaitForJobsEndsCompressorsThatOutstayTheWait)
{
	Prepare("slow");
	ASSERT_NO_FATAL_FAILURE(StartCompressor());
	// A wait of 0.2 seconds, which the slow compressor outlasts. It is then killed and its thread
	// given as long again, so the result is still true.
	EXPECT_TRUE(CompressJob::WaitForJobs(200'000));
	EXPECT_EQ(CompressJob::CountRunningJobs(), 0);
	// '?' asks for more than a dead process: one not yet reaped would show as 'Z'.
	EXPECT_EQ(ProcessState(pid), '?');
	EXPECT_FALSE(test::Exists(run->Archive()));
}

}  // namespace
}  // namespace core

namespace core {
namespace {

TEST(CompressJob, SuspendedCompressorOfAKilledProgramIsNotLeftStopped)
{
	// The compressor's process group is orphaned when the program dies; the kernel then
	// sends the stopped group SIGHUP and SIGCONT, which ends the compressor.
	TestFolder folder;
	PidFifo fifo(folder);
	int toHelper[2], fromHelper[2];
	// Close-on-exec keeps the raw pipe ends out of the helper; the copies dup2 makes do not carry
	// the flag and become its standard input and output.
	ASSERT_EQ(pipe2(toHelper, O_CLOEXEC), 0);
	ASSERT_EQ(pipe2(fromHelper, O_CLOEXEC), 0);
	pid_t helper = fork();
	if (helper == 0) {
		dup2(toHelper[0], STDIN_FILENO);
		dup2(fromHelper[1], STDOUT_FILENO);
		execl(CORE_ORPHAN_HELPER, CORE_ORPHAN_HELPER, (folder / "pid.fifo").c_str(), nullptr);
		// Reached only when execl fails. _exit skips the exit handlers and buffered output copied
		// from the test process by fork.
		_exit(127);
	}
	close(toHelper[0]);
	// With the parent's copy of the write end closed, the read below sees end of file if the
	// helper dies, instead of waiting forever.
	close(fromHelper[1]);
	pid_t compressor = fifo.Read();
	ASSERT_GT(compressor, 0);
	// The compressor is the helper's child, not this process's, so waitpid cannot follow it. A
	// pidfd becomes readable when the process ends and cannot come to mean another process that
	// reuses the number.
	int watch = static_cast<int>(syscall(SYS_pidfd_open, compressor, 0));
	ASSERT_GE(watch, 0);
	ASSERT_EQ(write(toHelper[1], "s", 1), 1);
	char answer[16] = {};
	ASSERT_GT(read(fromHelper[0], answer, sizeof(answer) - 1), 0);
	EXPECT_EQ(SettledState(compressor, 'T'), 'T');

	// SIGKILL cannot be caught, so the helper gets no chance to resume or end the compressor
	// itself.
	kill(helper, SIGKILL);
	waitpid(helper, nullptr, 0);
	pollfd ended{watch, POLLIN, 0};
	EXPECT_EQ(poll(&ended, 1, 20000), 1)
		<< "the compressor still exists, state " << ProcessState(compressor);
	close(watch);
	close(toHelper[1]);
	close(fromHelper[0]);
}

}  // namespace
}  // namespace core

namespace core {
namespace {

TEST(ArchiveNameReservation, JobsNamedAtOnceInOneFolderGetDistinctNames)
{
	TestFolder folder;
	test::WriteFile(folder / "a", "x");
	test::WriteFile(folder / "b", "x");
	BMessage request;
	for (const char* name : {"a", "b"}) {
		entry_ref ref = Ref(folder / name);
		request.AddRef("refs", &ref);
	}
	entry_ref dir = Ref(folder.Path());
	request.AddRef("dir_ref", &dir);
	BMessage settings;
	settings.AddString("file extension", ".zip");

	constexpr int kJobs = 8;
	// Sized at once, because jobs cannot be copied and each thread uses its element by reference.
	// The jobs also have to outlive the comparison, as each holds its reservation; no archive is
	// written here, so the names differ by reservation alone.
	std::vector<CompressJob> jobs(kJobs);
	std::vector<BPath> paths(kJobs);
	std::vector<std::thread> threads;
	for (int i = 0; i < kJobs; i++)
		threads.emplace_back([&, i] { jobs[i].GenerateAName(request, 2, settings, &paths[i]); });
	for (std::thread& thread : threads)
		thread.join();
	std::set<std::string> names;
	for (const BPath& path : paths)
		names.insert(path.Leaf());
	EXPECT_EQ(names.size(), static_cast<size_t>(kJobs));
	EXPECT_EQ(names.count("Archive.zip"), 1u);
	EXPECT_EQ(names.count("Archive 7.zip"), 1u);
}

}  // namespace
}  // namespace core
