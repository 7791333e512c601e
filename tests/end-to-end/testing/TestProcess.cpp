/*
 * Starts a process, follows its end through a pidfd and keeps its exit code. A failed start does
 * not throw: fPid stays at -1, and the other methods check for that. WaitEnd reaps the child,
 * HasEnded goes through it, and the destructor kills and reaps what is left.
 */
#include "tests/end-to-end/testing/TestProcess.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

extern char** environ;

namespace faults {

namespace {

std::vector<std::string> Environment(const std::vector<std::string>& overrides)
{
	std::vector<std::string> result;
	for (char** each = environ; *each != nullptr; each++) {
		const std::string entry = *each;
		bool replaced = false;
		// The '=' is part of the comparison, so an override of HOME does not remove HOMEDIR.
		for (const std::string& o : overrides)
			replaced |= entry.compare(0, o.find('=') + 1, o, 0, o.find('=') + 1) == 0;
		if (!replaced)
			result.push_back(entry);
	}
	result.insert(result.end(), overrides.begin(), overrides.end());
	return result;
}

std::vector<char*> Pointers(std::vector<std::string>& strings)
{
	std::vector<char*> pointers;
	for (std::string& each : strings)
		pointers.push_back(each.data());
	pointers.push_back(nullptr);
	return pointers;
}

// A signal that interrupts poll is taken neither for the end nor for a timeout; the poll is
// repeated.
bool PollEnd(int fd, int timeoutMs)
{
	pollfd p{fd, POLLIN, 0};
	int result;
	do
		result = ::poll(&p, 1, timeoutMs);
	while (result < 0 && errno == EINTR);
	return result > 0;
}

}  // namespace

TestProcess::TestProcess(const std::vector<std::string>& args,
	const std::vector<std::string>& environment)
{
	std::vector<std::string> argv = args;
	std::vector<std::string> envp = Environment(environment);
	posix_spawn_file_actions_t actions;
	posix_spawn_file_actions_init(&actions);
	posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
	if (::posix_spawnp(&fPid, argv[0].c_str(), &actions, nullptr, Pointers(argv).data(),
			Pointers(envp).data()) != 0)
		fPid = -1;
	posix_spawn_file_actions_destroy(&actions);
	if (fPid > 0)
		fPidFd = int(::syscall(SYS_pidfd_open, fPid, 0));
}

TestProcess::~TestProcess()
{
	if (fPid > 0 && !fReaped) {
		::kill(fPid, SIGKILL);
		::waitpid(fPid, nullptr, 0);
	}
	if (fPidFd >= 0)
		::close(fPidFd);
}

bool TestProcess::WaitEnd(int timeoutMs, int* exitCode)
{
	if (fPid <= 0)
		return false;
	if (!fReaped) {
		if (!PollEnd(fPidFd, timeoutMs))
			return false;
		int status = 0;
		if (::waitpid(fPid, &status, 0) != fPid)
			return false;
		fReaped = true;
		// Kept in the object because waitpid gives the status only once; later calls return the
		// same code. A process ended by SIGKILL (9) gives 128 + 9 = 137.
		fExitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
	}
	*exitCode = fExitCode;
	return true;
}

bool TestProcess::HasEnded()
{
	// A timeout of 0 makes this a look without waiting, but it still reaps a process that has
	// ended.
	int code;
	return WaitEnd(0, &code);
}

void TestProcess::Signal(int signal)
{
	// Until it is reaped, an ended child keeps its pid, so the signal cannot reach a stranger.
	if (fPid > 0 && !fReaped)
		::kill(fPid, signal);
}

bool WaitForPidEnd(pid_t pid, int timeoutMs)
{
	// waitpid works only for children, whereas a pidfd can be opened for other processes too.
	// ESRCH means that the process is already gone, which counts as ended.
	const int fd = int(::syscall(SYS_pidfd_open, pid, 0));
	if (fd < 0)
		return errno == ESRCH;
	const bool ended = PollEnd(fd, timeoutMs);
	::close(fd);
	return ended;
}

}  // namespace faults
