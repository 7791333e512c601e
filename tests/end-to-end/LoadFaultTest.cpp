// Many at once: a burst of starts, a thousand files in one job, and a selection longer than
// a command line may be.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <set>
#include <optional>

#include "tests/end-to-end/testing/Program.h"
#include "core/AppSignature.h"
#include "kit/app/AppDefs.h"
#include "kit/app/Message.h"
#include "kit/app/Roster.h"
#include "kit/storage/Entry.h"
#include "tests/end-to-end/testing/FaultFixture.h"

namespace faults {
namespace {

namespace fs = std::filesystem;

std::vector<std::string> Lines(const std::string& path)
{
	std::ifstream in(path);
	std::vector<std::string> lines;
	for (std::string line; std::getline(in, line);)
		lines.push_back(line);
	return lines;
}

class LoadFault : public FaultFixture {};

TEST_F(LoadFault, HundredStartsInABurstMakeOneInstanceAndHundredArchives)
{
	// Each compressor notes its parent, then waits until every start has been handed over.
	const std::string hold = Root() + "/hold.lock";
	struct Lock {
		int fd;
		~Lock() { Release(); }
		void Release()
		{
			if (fd >= 0)
				::close(fd);
			fd = -1;
		}
	} lock{::open(hold.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600)};
	ASSERT_EQ(::flock(lock.fd, LOCK_EX), 0);
	const std::string parents = Root() + "/parents";
	UseCommand({Script("noted-zip",
					"echo $PPID >> '" + parents + "'\nflock -s '" + hold
						+ "' true\nexec /usr/bin/zip \"$@\""),
		"-9", "-r", "-y", "FILENAME"});
	constexpr int kStarts = 100;
	std::vector<std::unique_ptr<ChildProcess>> starts;
	for (int i = 0; i < kStarts; i++) {
		Write("file" + std::to_string(i) + ".txt", "content " + std::to_string(i) + "\n");
		starts.push_back(Start({Files() + "/file" + std::to_string(i) + ".txt"}));
	}
	EXPECT_TRUE(WaitInFolder(
		Root(), [&] { return Lines(parents).size() >= kStarts; }, 300000))
		<< Lines(parents).size() << " of " << kStarts << " jobs started";
	lock.Release();

	for (auto& start : starts)
		EXPECT_EQ(WaitExit(*start, 300000), 0);
	const std::vector<std::string> noted = Lines(parents);
	EXPECT_EQ(std::set<std::string>(noted.begin(), noted.end()).size(), 1u)
		<< "the compressors had more than one parent";
	for (int i = 0; i < kStarts; i++) {
		const std::string leaf = "file" + std::to_string(i) + ".txt";
		const std::string archive = Files() + "/" + leaf + ".zip";
		EXPECT_EQ(ZipNames(archive), std::vector<std::string>{leaf});
		EXPECT_TRUE(ZipIsSound(archive)) << archive;
	}
}

TEST_F(LoadFault, SimultaneousStartsMeetingInstancesOnTheirWayOutMakeEveryArchive)
{
	// Quick jobs: instances end while starts keep coming, which must then wait for the one
	// on its way out, never beside it. The compressors note their parent in start order.
	const std::string parents = Root() + "/parents";
	UseCommand({Script("noted-zip", "echo $PPID >> '" + parents + "'\nexec /usr/bin/zip \"$@\""),
		"-9", "-r", "-y", "FILENAME"});
	int round = 0;
	for (const int count : {50, 200}) {
		SCOPED_TRACE(count);
		std::filesystem::remove(parents);
		std::vector<std::unique_ptr<ChildProcess>> starts;
		std::vector<std::string> leaves;
		for (int i = 0; i < count; i++) {
			leaves.push_back("burst" + std::to_string(round) + "-" + std::to_string(i) + ".txt");
			Write(leaves.back(), "content " + std::to_string(i) + "\n");
		}
		for (const std::string& leaf : leaves)
			starts.push_back(Start({Files() + "/" + leaf}));
		for (auto& start : starts)
			EXPECT_EQ(WaitExit(*start, 300000), 0);
		// A request that reached an instance on its way out went on to a new one, which
		// may still be at work.
		EXPECT_TRUE(WaitInFolder(
			Files(),
			[&] {
				return std::all_of(leaves.begin(), leaves.end(), [&](const std::string& leaf) {
					return fs::exists(Files() + "/" + leaf + ".zip");
				}) && Lines(parents).size() >= size_t(count);
			},
			300000));
		for (const std::string& leaf : leaves) {
			const std::string archive = Files() + "/" + leaf + ".zip";
			EXPECT_EQ(ZipNames(archive), std::vector<std::string>{leaf});
		}
		// One instance at a time: once a later instance has started a job, an earlier one
		// starts none.
		std::vector<std::string> instances;
		for (const std::string& parent : Lines(parents)) {
			if (!instances.empty() && instances.back() == parent)
				continue;
			EXPECT_EQ(std::count(instances.begin(), instances.end(), parent), 0)
				<< "instance " << parent << " ran jobs beside another";
			instances.push_back(parent);
		}
		EXPECT_EQ(Lines(parents).size(), size_t(count));
		round++;
	}
}

TEST_F(LoadFault, AThousandFilesInOneJob)
{
	std::vector<std::string> args, names;
	for (int i = 0; i < 1000; i++) {
		names.push_back("part " + std::to_string(i) + ".txt");
		args.push_back(Write(names.back(), std::to_string(i)));
	}
	auto program = Start(args);
	EXPECT_EQ(WaitExit(*program), 0);
	EXPECT_EQ(ZipNames(Files() + "/Archive.zip"), names);
	EXPECT_TRUE(ZipIsSound(Files() + "/Archive.zip"));
}

TEST_F(LoadFault, ASelectionLongerThanACommandLineFailsWithItsReason)
{
	// The file manager's add-on hands the selection over in a launch message, which is
	// not bound by the command line's limit. That limit follows the stack limit, which
	// the program and its compressor inherit: a small one makes a selection that a launch
	// message carries too long for the compressor's command line.
	ASSERT_EQ(::prctl(PR_SET_CHILD_SUBREAPER, 1), 0);  // to reap the detached instance
	rlimit stack{}, small{};
	ASSERT_EQ(::getrlimit(RLIMIT_STACK, &stack), 0);
	small = stack;
	small.rlim_cur = 1 << 20;
	ASSERT_EQ(::setrlimit(RLIMIT_STACK, &small), 0);
	const size_t limit = size_t(::sysconf(_SC_ARG_MAX));
	ASSERT_LT(limit, B_MAX_LAUNCH_MESSAGE_SIZE / 2);
	const std::string stem(240, 'x');
	BMessage refs(B_REFS_RECEIVED);
	size_t length = 0;
	for (int i = 0; length < limit + (64 << 10); i++) {
		const std::string leaf = stem + std::to_string(100000 + i);
		std::ofstream(Files() + "/" + leaf);
		entry_ref ref;
		ASSERT_EQ(get_ref_for_path((Files() + "/" + leaf).c_str(), &ref), B_OK);
		refs.AddRef("refs", &ref);
		length += leaf.size() + 1;
	}
	BRoster::kit_RegisterExecutable(kAppSignature, shell_test::ProgramPath().c_str());
	team_id team = -1;
	const status_t launched = BRoster().Launch(kAppSignature, &refs, &team);
	::setrlimit(RLIMIT_STACK, &stack);
	ASSERT_EQ(launched, B_OK);
	ASSERT_GT(team, 0);

	std::optional<TopWindow> window;
	ASSERT_TRUE(fProbe.WaitFor(
		[&] {
			for (const TopWindow& each : fProbe.WindowsOf(team))
				window = each;
			return window.has_value();
		},
		kLongMs));
	// The job fails at once, before any compressor, and stays on screen.
	EXPECT_FALSE(WaitForPidEnd(team, 2000)) << "the program ended";
	EXPECT_EQ(ChildOf(team, "zip"), 0);
	EXPECT_TRUE(Screenshot(window->id, OutputFolder() + "/selection-too-long.png"));
	EXPECT_FALSE(fs::exists(Files() + "/Archive.zip"));
	fProbe.SendDelete(window->id);
	int status = 0;
	EXPECT_EQ(::waitpid(team, &status, 0), team);
	EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
	::prctl(PR_SET_CHILD_SUBREAPER, 0);
}

}  // namespace
}  // namespace faults
