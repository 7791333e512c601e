// Single launch across real processes: the probe instance (testing/LaunchProbe.cpp) logs what
// reaches it; launchers are separate processes (testing/LaunchClient.cpp).
#include <gtest/gtest.h>

#include <fcntl.h>
#include <linux/capability.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "kit/app/AppDefs.h"
#include "kit/app/LaunchPaths.h"
#include "kit/app/Message.h"
#include "kit/app/Roster.h"
#include "kit/support/testing/PrivateXdg.h"
#include "kit/support/testing/WaitUntil.h"

extern char** environ;

namespace {

constexpr const char* kSignature = "application/x-kit-launch-probe";

struct LogLine {
	int pid;
	std::string event;
	std::string rest;
};

class RosterTest : public ::testing::Test {
protected:
	void SetUp() override { ASSERT_TRUE(fHome.IsMade()); }
	void TearDown() override
	{
		if (be_roster->IsRunning(kSignature)) {
			EXPECT_EQ(RunClient({"quit"}), 0);
		}
		EXPECT_TRUE(WaitFor([] { return !be_roster->IsRunning(kSignature); }));
		// An instance clears its files after it stops listening: let every one end first.
		for (const LogLine& instance : Log("queued"))
			EXPECT_TRUE(WaitFor([&] { return ::kill(instance.pid, 0) != 0; })) << instance.pid;
	}

	pid_t Spawn(std::vector<std::string> arguments)
	{
		std::vector<char*> argv;
		for (std::string& each : arguments)
			argv.push_back(each.data());
		argv.push_back(nullptr);
		pid_t pid = -1;
		EXPECT_EQ(::posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ), 0);
		return pid;
	}
	static int Wait(pid_t pid)
	{
		int status = 0;
		if (::waitpid(pid, &status, 0) != pid)
			return -1;
		return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
	}
	pid_t StartClient(std::vector<std::string> arguments)
	{
		arguments.insert(arguments.begin(), {KIT_LAUNCH_CLIENT, KIT_LAUNCH_PROBE, kSignature});
		return Spawn(arguments);
	}
	int RunClient(std::vector<std::string> arguments) { return Wait(StartClient(arguments)); }

	// What no event announces: an instance's end, its socket going.
	static bool WaitFor(const std::function<bool()>& done) { return kit::testing::WaitUntil(done); }

	std::vector<LogLine> Log(const std::string& event) const
	{
		std::vector<LogLine> lines;
		std::ifstream file(fLog);
		std::string line;
		while (std::getline(file, line)) {
			// The probe may be writing the last line yet: only a whole line counts.
			if (file.eof())
				break;
			std::istringstream fields(line);
			LogLine parsed;
			fields >> parsed.pid >> parsed.event;
			std::getline(fields >> std::ws, parsed.rest);
			if (parsed.event == event)
				lines.push_back(parsed);
		}
		return lines;
	}
	// Woken by each line the probes add to their log.
	bool WaitForLog(const std::string& event, size_t count) const
	{
		return kit::testing::WaitUntilChangedIn(fWork, [&] { return Log(event).size() >= count; });
	}
	std::string File(const std::string& name) const
	{
		const std::string path = fWork + "/" + name;
		::close(::open(path.c_str(), O_CREAT | O_WRONLY, 0600));
		return path;
	}
	std::string SocketPath() const
	{
		kit::LaunchPaths paths;
		EXPECT_EQ(kit::GetLaunchPaths(kSignature, &paths), B_OK);
		return paths.socket;
	}
	int Connect(std::string path = {}) const
	{
		if (path.empty())
			path = SocketPath();
		sockaddr_un address = {};
		address.sun_family = AF_UNIX;
		std::strcpy(address.sun_path, path.c_str());
		const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
		if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
			::close(fd);
			return -1;
		}
		return fd;
	}
	// Sends raw bytes, ends the request and returns the one-byte answer: 0 when the
	// instance closed without answering, '!' when it could not be reached.
	char Exchange(const std::string& bytes, std::string path = {},
		const std::vector<int>& passed = {}) const
	{
		const int fd = Connect(path);
		if (fd < 0)
			return '!';
		iovec piece = {const_cast<char*>(bytes.data()), bytes.size()};
		msghdr header = {};
		header.msg_iov = &piece;
		header.msg_iovlen = 1;
		std::vector<char> control(CMSG_SPACE(sizeof(int) * passed.size() + 1));
		if (!passed.empty()) {
			header.msg_control = control.data();
			header.msg_controllen = CMSG_SPACE(sizeof(int) * passed.size());
			cmsghdr* message = CMSG_FIRSTHDR(&header);
			message->cmsg_level = SOL_SOCKET;
			message->cmsg_type = SCM_RIGHTS;
			message->cmsg_len = CMSG_LEN(sizeof(int) * passed.size());
			std::memcpy(CMSG_DATA(message), passed.data(), sizeof(int) * passed.size());
		}
		[[maybe_unused]] ssize_t sent = ::sendmsg(fd, &header, MSG_NOSIGNAL);
		::shutdown(fd, SHUT_WR);
		char answer = 0;
		if (::recv(fd, &answer, 1, 0) != 1)
			answer = 0;
		::close(fd);
		return answer;
	}
	void StartInstance()
	{
		ASSERT_EQ(RunClient({"plain"}), 0);
		ASSERT_TRUE(WaitForLog("ready", 1));
	}

	// The launch sockets' runtime folder, and a folder for the files and the probes' log.
	kit::testing::PrivateXdg fHome{"kit-roster"};
	kit::testing::TempFolder fWorkFolder{"kit-roster-work"};
	const std::string fWork = fWorkFolder.Path();
	const std::string fLog = fWork + "/log";
	kit::testing::ScopedVariable fLogVariable{"KIT_PROBE_LOG", fLog};
};

TEST_F(RosterTest, UnknownSignatureOrExecutableFailsClearly)
{
	EXPECT_EQ(be_roster->Launch("not a signature"), B_BAD_VALUE);
	BMessage message(B_REFS_RECEIVED);
	EXPECT_EQ(be_roster->Launch("application/x-kit-nobody-knows", &message),
		B_LAUNCH_FAILED_APP_NOT_FOUND);
	EXPECT_FALSE(be_roster->IsRunning("application/x-kit-nobody-knows"));
}

TEST_F(RosterTest, ParallelLaunchesFromSeparateProcessesReachOneInstance)
{
	constexpr int kLaunches = 20;
	std::vector<pid_t> clients;
	for (int i = 0; i < kLaunches; i++)
		clients.push_back(StartClient({"refs", File("file" + std::to_string(i))}));
	for (pid_t client : clients)
		EXPECT_EQ(Wait(client), 0);

	ASSERT_TRUE(WaitForLog("refs", kLaunches));
	const std::vector<LogLine> refs = Log("refs");
	EXPECT_EQ(refs.size(), size_t(kLaunches));
	std::map<std::string, int> seen;
	for (const LogLine& line : refs) {
		EXPECT_EQ(line.pid, refs[0].pid);
		seen[line.rest]++;
	}
	for (int i = 0; i < kLaunches; i++)
		EXPECT_EQ(seen["file" + std::to_string(i)], 1) << i;
	// One instance was constructed, with the first launch's message already queued (later
	// ones may have arrived while it was being constructed).
	const std::vector<LogLine> queued = Log("queued");
	ASSERT_EQ(queued.size(), 1u);
	EXPECT_GE(std::stoi(queued[0].rest), 1);
}

TEST_F(RosterTest, StartWithFilesWhileRunningHandsThemOverAndExits)
{
	StartInstance();
	const int instance = Log("ready")[0].pid;
	const pid_t second = Spawn({KIT_LAUNCH_PROBE, File("late.txt"), "also-late.txt"});
	EXPECT_EQ(Wait(second), 0);
	ASSERT_TRUE(WaitForLog("refs", 1));
	const LogLine refs = Log("refs")[0];
	EXPECT_EQ(refs.pid, instance);
	EXPECT_EQ(refs.rest, "late.txt,also-late.txt");  // relative to where it started
	EXPECT_EQ(Log("queued").size(), 1u);  // the second process never became an instance
}

TEST_F(RosterTest, AHandOverBeforeTheApplicationGivesTheRefsTheApplicationWould)
{
	// A first start, a later start with files and a plain one, each from a command line:
	// the same refs reach the instance whether the process offers them from its
	// application object or before it has one.
	const std::string odd = File("two  spaces \xff.txt");
	const std::vector<std::string> files = {odd, "relative.txt", fWork + "/gone/left-out.txt",
		File("-dash"), File("last.txt")};
	const std::string expected = "two  spaces \xff.txt,relative.txt,-dash,last.txt";
	for (const bool first : {false, true}) {
		SCOPED_TRACE(first ? "handed over first" : "by the application object");
		std::filesystem::remove(fLog);
		std::optional<kit::testing::ScopedVariable> mode;
		if (first)
			mode.emplace("KIT_PROBE_HAND_OVER_FIRST", "1");
		std::vector<std::string> arguments = {KIT_LAUNCH_PROBE};
		arguments.insert(arguments.end(), files.begin(), files.end());
		const pid_t instance = Spawn(arguments);
		ASSERT_TRUE(WaitForLog("refs", 1));
		EXPECT_EQ(Log("refs")[0].pid, instance);
		EXPECT_EQ(Log("refs")[0].rest, expected);

		EXPECT_EQ(Wait(Spawn(arguments)), 0);
		EXPECT_EQ(Wait(Spawn({KIT_LAUNCH_PROBE})), 0);
		ASSERT_TRUE(WaitForLog("relaunch", 1));
		const std::vector<LogLine> refs = Log("refs");
		ASSERT_EQ(refs.size(), 2u);
		EXPECT_EQ(refs[1].pid, instance);
		EXPECT_EQ(refs[1].rest, expected);
		EXPECT_EQ(Log("relaunch")[0].pid, instance);
		EXPECT_EQ(Log("queued").size(), 1u);

		ASSERT_EQ(RunClient({"quit"}), 0);
		EXPECT_EQ(Wait(instance), 0);
	}
}

TEST_F(RosterTest, PlainStartWhileRunningCallsTheInstanceForwardAndExits)
{
	StartInstance();
	const int instance = Log("ready")[0].pid;
	EXPECT_EQ(Wait(Spawn({KIT_LAUNCH_PROBE})), 0);
	ASSERT_TRUE(WaitForLog("relaunch", 1));
	EXPECT_EQ(Log("relaunch")[0].pid, instance);
	EXPECT_TRUE(Log("refs").empty());
	EXPECT_EQ(Log("queued").size(), 1u);
}

TEST_F(RosterTest, LaunchWhileTheInstanceDecidesWaitsForTheAnswer)
{
	// The instance asks before it quits; a launch meanwhile is taken and waits in its queue:
	// "no" makes it a job of the same instance, "yes" hands it on to a new one.
	for (const std::string answer : {"no", "yes"}) {
		SCOPED_TRACE(answer);
		std::filesystem::remove(fLog);
		const std::string gate = fWork + "/gate";
		ASSERT_EQ(::mkfifo(gate.c_str(), 0600), 0);
		::setenv("KIT_PROBE_QUIT_GATE", gate.c_str(), 1);
		StartInstance();
		::unsetenv("KIT_PROBE_QUIT_GATE");
		const int first = Log("ready")[0].pid;
		ASSERT_EQ(RunClient({"quit"}), 0);
		ASSERT_TRUE(WaitForLog("quitting", 1));
		ASSERT_EQ(RunClient({"refs", File("while-asking")}), 0);
		EXPECT_TRUE(Log("refs").empty());
		{
			std::ofstream(gate) << answer << "\n";
		}
		ASSERT_TRUE(WaitForLog("refs", 1));
		const LogLine refs = Log("refs")[0];
		EXPECT_EQ(refs.rest, "while-asking");
		if (answer == "no") {
			EXPECT_EQ(refs.pid, first);
			EXPECT_EQ(Log("queued").size(), 1u);
		} else {
			EXPECT_NE(refs.pid, first);
			EXPECT_TRUE(WaitFor([&] { return ::kill(first, 0) != 0; }));
		}
		// The instance left (started with the same gate) quits as well.
		ASSERT_EQ(RunClient({"quit"}), 0);
		std::ofstream(gate) << "yes\n";
		EXPECT_TRUE(WaitFor([] { return !be_roster->IsRunning(kSignature); }));
		std::filesystem::remove(gate);
	}
}

TEST_F(RosterTest, LaunchQueuedBehindTheQuitGoesToANewInstance)
{
	StartInstance();
	const int first = Log("ready")[0].pid;
	ASSERT_EQ(RunClient({"hold"}), 0);
	ASSERT_EQ(RunClient({"quit"}), 0);
	ASSERT_EQ(RunClient({"refs", File("behind-the-quit")}), 0);  // accepted, queued last
	ASSERT_TRUE(WaitForLog("refs", 1));
	const LogLine refs = Log("refs")[0];
	EXPECT_NE(refs.pid, first);
	EXPECT_EQ(refs.rest, "behind-the-quit");
}

TEST_F(RosterTest, LaunchesOfAnySizeGoToTheRunningInstance)
{
	StartInstance();
	const int first = Log("ready")[0].pid;
	BRoster::kit_RegisterExecutable(kSignature, KIT_LAUNCH_PROBE);
	BMessage message(B_REFS_RECEIVED);
	entry_ref ref;
	ASSERT_EQ(get_ref_for_path(File("large").c_str(), &ref), B_OK);
	ASSERT_EQ(message.AddRef("refs", &ref), B_OK);
	ASSERT_EQ(message.AddString("padding", std::string(B_MAX_LAUNCH_MESSAGE_SIZE, 'x')), B_OK);
	ASSERT_EQ(be_roster->Launch(kSignature, &message), B_OK);

	// A start whose command line names more than the socket carries inline.
	std::vector<std::string> arguments = {KIT_LAUNCH_PROBE};
	size_t flattened = 0;
	for (int i = 0; flattened <= B_MAX_LAUNCH_MESSAGE_SIZE; i++) {
		arguments.push_back(File(std::string(200, 'n') + std::to_string(i)));
		flattened += 2 * arguments.back().size();
	}
	EXPECT_EQ(Wait(Spawn(arguments)), 0);

	ASSERT_TRUE(WaitForLog("refs", 2));
	const std::vector<LogLine> refs = Log("refs");
	for (const LogLine& each : refs)
		EXPECT_EQ(each.pid, first);
	EXPECT_EQ(refs[0].rest, "large");
	EXPECT_EQ(std::count(refs[1].rest.begin(), refs[1].rest.end(), ','),
		ptrdiff_t(arguments.size() - 2));
	EXPECT_EQ(Log("queued").size(), 1u);
}

TEST_F(RosterTest, StalledPeersDelayNoLauncher)
{
	StartInstance();
	const int instance = Log("ready")[0].pid;
	// Idle connections, and peers that send half a request and then nothing.
	std::vector<int> peers;
	for (int i = 0; i < 130; i++)
		peers.push_back(Connect());
	for (int i = 0; i < 10; i++) {
		peers.push_back(Connect());
		[[maybe_unused]] ssize_t sent = ::send(peers.back(), "KLM1\x40\0\0\0half", 12, 0);
	}
	for (int peer : peers)
		ASSERT_GE(peer, 0);
	for (int i = 0; i < 3; i++)
		EXPECT_EQ(RunClient({"refs", File("past-the-peers" + std::to_string(i))}), 0);
	ASSERT_TRUE(WaitForLog("refs", 3));
	for (const LogLine& refs : Log("refs"))
		EXPECT_EQ(refs.pid, instance);
	EXPECT_EQ(Log("queued").size(), 1u) << "a second instance started";
	for (int peer : peers)
		::close(peer);
}

TEST_F(RosterTest, BurstsWhileInstancesComeAndGoReachOneInstanceAtATime)
{
	// Each instance quits after its first job, so launches keep meeting instances on their
	// way out.
	::setenv("KIT_PROBE_QUIT_AFTER_REFS", "1", 1);
	for (const int launches : {50, 200}) {
		SCOPED_TRACE(launches);
		std::filesystem::remove(fLog);
		std::vector<pid_t> clients;
		for (int i = 0; i < launches; i++)
			clients.push_back(StartClient({"refs", File("burst" + std::to_string(i))}));
		for (pid_t client : clients)
			EXPECT_EQ(Wait(client), 0);
		ASSERT_TRUE(WaitForLog("refs", size_t(launches)));
		EXPECT_TRUE(WaitFor([] { return !be_roster->IsRunning(kSignature); }));
		const std::vector<LogLine> refs = Log("refs");
		std::map<std::string, int> seen;
		std::vector<int> instances;
		for (const LogLine& line : refs) {
			seen[line.rest]++;
			// One instance at a time: once another has taken over, an earlier one takes
			// nothing more.
			if (instances.empty() || instances.back() != line.pid) {
				EXPECT_EQ(std::count(instances.begin(), instances.end(), line.pid), 0)
					<< "instance " << line.pid << " took launches beside another";
				instances.push_back(line.pid);
			}
		}
		EXPECT_EQ(refs.size(), size_t(launches));
		for (int i = 0; i < launches; i++)
			EXPECT_EQ(seen["burst" + std::to_string(i)], 1) << i;
	}
	::unsetenv("KIT_PROBE_QUIT_AFTER_REFS");
}

TEST_F(RosterTest, GarbageIsRefusedAndTheInstanceGoesOn)
{
	StartInstance();
	auto request = [](const std::string& magic, uint32 size, const std::string& body) {
		std::string bytes = magic;
		for (int shift = 0; shift < 32; shift += 8)
			bytes.push_back(char((size >> shift) & 0xff));
		return bytes + body;
	};
	EXPECT_EQ(Exchange(request("KLM1", 12, "not a message")), 'E');
	EXPECT_EQ(Exchange(request("HTTP", 0, "")), 'E');
	EXPECT_EQ(Exchange(request("KLM1", (1u << 20) + 1, "")), 'E');
	EXPECT_EQ(Exchange(request("KLM1", 100, "short")), 'E');  // closed early
	// The memory-file form: only one sealed memory file holding a message will do.
	BMessage refs(B_REFS_RECEIVED);
	std::string flat;
	refs.Flatten(&flat);
	const int unsealed = ::memfd_create("unsealed", MFD_CLOEXEC);
	ASSERT_EQ(::write(unsealed, flat.data(), flat.size()), ssize_t(flat.size()));
	int pipeEnds[2];
	ASSERT_EQ(::pipe2(pipeEnds, O_CLOEXEC), 0);
	const int sealed = ::memfd_create("sealed", MFD_CLOEXEC | MFD_ALLOW_SEALING);
	ASSERT_EQ(::write(sealed, "junk", 4), 4);
	ASSERT_EQ(::fcntl(sealed, F_ADD_SEALS, F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_WRITE), 0);
	EXPECT_EQ(Exchange(request("KLMD", 0, "")), 'E');  // no descriptor
	EXPECT_EQ(Exchange(request("KLMD", 0, ""), {}, {unsealed}), 'E');
	EXPECT_EQ(Exchange(request("KLMD", 0, ""), {}, {pipeEnds[0]}), 'E');
	EXPECT_EQ(Exchange(request("KLMD", 0, ""), {}, {sealed}), 'E');  // not a message
	EXPECT_EQ(Exchange(request("KLMD", 0, ""), {}, {sealed, sealed}), 'E');
	EXPECT_EQ(Exchange(request("KLM1", 0, ""), {}, {sealed}), 'E');
	for (int fd : {unsealed, pipeEnds[0], pipeEnds[1], sealed})
		::close(fd);

	// A silent peer holds the instance only until its read times out.
	const int silent = Connect();
	ASSERT_GE(silent, 0);
	EXPECT_EQ(RunClient({"refs", File("after-garbage")}), 0);
	::close(silent);
	ASSERT_TRUE(WaitForLog("refs", 1));
	EXPECT_EQ(Log("refs")[0].rest, "after-garbage");
}

TEST_F(RosterTest, PeerOfAnotherUserIsRefused)
{
	if (::geteuid() != 0)
		GTEST_SKIP() << "needs root to act as another user";
	StartInstance();
	const std::string path = SocketPath();
	const pid_t child = ::fork();
	ASSERT_GE(child, 0);
	if (child == 0) {
		// Become another user but keep the right to reach the private folder, so that
		// only the instance's own check can refuse us.
		::prctl(PR_SET_KEEPCAPS, 1);
		if (::setresgid(65534, 65534, 65534) != 0 || ::setresuid(65534, 65534, 65534) != 0)
			::_exit(3);
		__user_cap_header_struct header = {_LINUX_CAPABILITY_VERSION_3, 0};
		__user_cap_data_struct data[2] = {};
		data[0].effective = data[0].permitted =
			(1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH);
		if (::syscall(SYS_capset, &header, data) != 0)
			::_exit(4);
		BMessage message(B_REFS_RECEIVED);
		std::string flat;
		message.Flatten(&flat);
		std::string bytes = "KLM1";
		for (int shift = 0; shift < 32; shift += 8)
			bytes.push_back(char((flat.size() >> shift) & 0xff));
		bytes += flat;
		const char answer = Exchange(bytes, path);
		::_exit(answer == '!' ? 5 : answer == 0 ? 0 : 1);
	}
	EXPECT_EQ(Wait(child), 0);  // connected, and closed without an answer
	EXPECT_EQ(RunClient({"refs", File("mine")}), 0);
	ASSERT_TRUE(WaitForLog("refs", 1));
	EXPECT_EQ(Log("refs").size(), 1u);
}

}  // namespace
