/*
 * Starts child processes, waits for their end with a time limit and collects their exit codes. The
 * constructor spawns the child and opens a pidfd for it, which WaitEnd polls before it reaps the
 * child and stores the result; a failed start is kept in fStartError. The destructor kills and
 * reaps a child that was not reaped before. CommandOutput uses such a child to gather what a
 * command writes.
 */
#include "kit/support/testing/ChildProcess.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

#include "kit/support/FdIO.h"

extern char** environ;

namespace kit::testing {

namespace {

std::vector<std::string> Environment(const std::vector<std::string>& overrides)
{
	std::vector<std::string> result;
	for (char** each = environ; *each != nullptr; each++) {
		const std::string entry = *each;
		bool replaced = false;
		// Comparing up to and including the '=' matches whole names: an override "PATH=x" leaves
		// "PATHS=y" in place.
		for (const std::string& o : overrides)
			replaced |= entry.compare(0, o.find('=') + 1, o, 0, o.find('=') + 1) == 0;
		if (!replaced)
			result.push_back(entry);
	}
	result.insert(result.end(), overrides.begin(), overrides.end());
	return result;
}

// The pointers aim into strings, which must outlive the result unchanged. The closing null is how
// posix_spawnp finds the end.
std::vector<char*> Pointers(std::vector<std::string>& strings)
{
	std::vector<char*> pointers;
	for (std::string& each : strings)
		pointers.push_back(each.data());
	pointers.push_back(nullptr);
	return pointers;
}

bool PollEnd(int fd, int timeoutMs)
{
	// A pidfd turns readable when its process ends. A timeout of 0 only looks; a negative one
	// waits without limit.
	pollfd end{fd, POLLIN, 0};
	return kit::RetryInterrupted([&] { return ::poll(&end, 1, timeoutMs); }) > 0;
}

int ExitCode(int status)
{
	// Follows the shell's convention: a child killed by signal 9 gives 137.
	return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

}  // namespace

ChildProcess::ChildProcess(const std::vector<std::string>& args, const Setup& setup)
{
	if (args.empty()) {
		fStartError = EINVAL;
		return;
	}
	std::vector<std::string> argv = args;
	std::vector<std::string> envp = Environment(setup.environment);
	posix_spawn_file_actions_t actions;
	posix_spawn_file_actions_init(&actions);
	if (!setup.folder.empty())
		posix_spawn_file_actions_addchdir_np(&actions, setup.folder.c_str());
	if (setup.nullInput)
		posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
	if (setup.quiet)
		posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
	// File actions run in the order added, so a descriptor given here for 0 or 2 replaces the
	// /dev/null opened above.
	for (const auto& [ours, theirs] : setup.descriptors)
		posix_spawn_file_actions_adddup2(&actions, ours, theirs);
	fStartError = ::posix_spawnp(&fPid, argv[0].c_str(), &actions, nullptr, Pointers(argv).data(),
		Pointers(envp).data());
	posix_spawn_file_actions_destroy(&actions);
	if (fStartError != 0) {
		// Makes WaitEnd, Signal and the destructor pass over a child that never started.
		fPid = -1;
		return;
	}
	fPidFd.Reset(int(::syscall(SYS_pidfd_open, fPid, 0)));
}

ChildProcess::ChildProcess(const std::vector<std::string>& args,
	const std::vector<std::string>& environment)
	: ChildProcess(args, Setup{environment})
{
}

// The source's pid becomes -1, so its destructor does not kill the child that now belongs here.
ChildProcess::ChildProcess(ChildProcess&& other) noexcept
	: fPid(std::exchange(other.fPid, -1)),
	  fPidFd(std::move(other.fPidFd)),
	  fStartError(other.fStartError),
	  fReaped(other.fReaped),
	  fSignalled(other.fSignalled),
	  fExitCode(other.fExitCode)
{
}

ChildProcess::~ChildProcess()
{
	if (fPid > 0 && !fReaped) {
		::kill(fPid, SIGKILL);
		kit::RetryInterrupted([&] { return ::waitpid(fPid, nullptr, 0); });
	}
}

bool ChildProcess::WaitEnd(int timeoutMs, int* exitCode)
{
	if (fPid <= 0)
		return false;
	if (!fReaped) {
		if (fPidFd.IsValid() && !PollEnd(fPidFd.Get(), timeoutMs))
			return false;
		int status = 0;
		if (kit::RetryInterrupted([&] { return ::waitpid(fPid, &status, 0); }) != fPid)
			return false;
		// A child can be reaped only once, so later calls answer from the stored result.
		fReaped = true;
		fSignalled = WIFSIGNALED(status);
		fExitCode = ExitCode(status);
	}
	*exitCode = fExitCode;
	return true;
}

bool ChildProcess::HasEnded()
{
	int code;
	return WaitEnd(0, &code);
}

void ChildProcess::Signal(int signal)
{
	// Once reaped, the pid may belong to another process, so no signal is sent then.
	if (fPid > 0 && !fReaped)
		::kill(fPid, signal);
}

std::string CommandOutput(const std::vector<std::string>& args, int* status)
{
	// Set first, so that the early returns below report -1.
	if (status != nullptr)
		*status = -1;
	int ends[2];
	if (::pipe2(ends, O_CLOEXEC) != 0)
		return {};
	kit::Fd readEnd(ends[0]);
	std::string text;
	int code = -1;
	{
		kit::Fd writeEnd(ends[1]);
		ChildProcess::Setup setup;
		setup.nullInput = false;
		setup.descriptors = {{writeEnd.Get(), 1}};
		ChildProcess child(args, setup);
		// The read loop sees the end of the file only when no write end is open, so this process
		// must close its own first.
		writeEnd.Reset();
		if (!child.IsStarted())
			return {};
		char buffer[4096];
		ssize_t n;
		// Reading comes before waiting: a child that fills the pipe would block in its write and
		// not end.
		while ((n = kit::RetryInterrupted([&] {
			return ::read(readEnd.Get(), buffer, sizeof buffer);
		})) > 0)
			text.append(buffer, size_t(n));
		if (!child.WaitEnd(-1, &code) || child.WasSignalled())
			code = -1;
	}
	if (status != nullptr)
		*status = code;
	return text;
}

bool WaitForPidEnd(pid_t pid, int timeoutMs)
{
	const kit::Fd fd(int(::syscall(SYS_pidfd_open, pid, 0)));
	// ESRCH means there is no such process, which counts as ended.
	if (!fd.IsValid())
		return errno == ESRCH;
	return PollEnd(fd.Get(), timeoutMs);
}

}  // namespace kit::testing
