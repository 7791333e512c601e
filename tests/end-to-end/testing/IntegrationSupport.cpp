/*
 * Starts child processes under a copy of the test's environment with overrides, and sleeps in poll
 * until something happens: a pidfd tells of a process's end, inotify of a change in a folder.
 * Process starts its child in the constructor, and either Wait or the destructor reaps it, with
 * fReaped telling which. Output runs a command to its end within one call.
 */
#include "tests/end-to-end/testing/IntegrationSupport.h"

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <stdexcept>

extern char** environ;

namespace integration_test {

namespace {

// The pointers lead into the strings themselves, so the vector passed in must outlive the spawn
// call unchanged. Callers therefore keep argv and envp as named locals.
std::vector<char*> Pointers(std::vector<std::string>& strings)
{
	std::vector<char*> pointers;
	for (auto& each : strings)
		pointers.push_back(each.data());
	pointers.push_back(nullptr);
	return pointers;
}

std::vector<std::string> Environment(const std::vector<std::string>& overrides)
{
	std::vector<std::string> result;
	for (char** each = environ; *each; each++) {
		const std::string entry = *each;
		bool replaced = false;
		// Compares up to and including the '=': an override PATH=/x drops PATH=/bin, but keeps
		// PATHS=1, whose fifth character differs.
		for (const auto& o : overrides)
			replaced |= entry.compare(0, o.find('=') + 1, o, 0, o.find('=') + 1) == 0;
		if (!replaced)
			result.push_back(entry);
	}
	result.insert(result.end(), overrides.begin(), overrides.end());
	return result;
}

bool Exists(const std::string& path)
{
	struct stat st;
	// lstat does not follow links, so a dangling link counts as present.
	return ::lstat(path.c_str(), &st) == 0;
}

// Waits on inotify events of folder until done() holds or the time is up.
template <typename Done>
bool WaitInFolder(const std::string& folder, uint32_t mask, int timeoutMs, Done done)
{
	// Non-blocking, so that the loop emptying the queue below ends when no event is left.
	const int fd = ::inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
	if (fd < 0)
		return false;
	::inotify_add_watch(fd, folder.c_str(), mask);
	const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
	// The first check comes after the watch is set. An entry that arrives between this check and
	// the poll leaves an event queued, and the poll returns at once.
	bool result = done();
	while (!result) {
		// Worked out anew each turn, so that events for other names do not lengthen the wait: 300
		// ms into a wait of 1000, poll gets at most 700.
		const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
			end - std::chrono::steady_clock::now()).count();
		if (left <= 0)
			break;
		pollfd p{fd, POLLIN, 0};
		if (::poll(&p, 1, int(left)) > 0) {
			char buffer[4096];
			while (::read(fd, buffer, sizeof buffer) > 0) {
			}
		}
		result = done();
	}
	::close(fd);
	return result;
}

}  // namespace

TempFolder::TempFolder()
{
	char pattern[] = "/tmp/quindral-integration-XXXXXX";
	if (::mkdtemp(pattern) == nullptr)
		throw std::runtime_error("mkdtemp failed");
	fPath = pattern;
}

TempFolder::~TempFolder()
{
	// The overload with an error code keeps a failed removal from throwing out of the destructor.
	std::error_code ignored;
	std::filesystem::remove_all(fPath, ignored);
}

Process::Process(const std::vector<std::string>& args, const std::vector<std::string>& environment,
	const std::string& folder)
{
	std::vector<std::string> argv = args;
	std::vector<std::string> envp = Environment(environment);
	posix_spawn_file_actions_t actions;
	posix_spawn_file_actions_init(&actions);
	if (!folder.empty())
		posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
	posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
	// posix_spawn returns the error number instead of setting errno, and does not search PATH.
	const int error = ::posix_spawn(&fPid, argv[0].c_str(), &actions, nullptr,
		Pointers(argv).data(), Pointers(envp).data());
	posix_spawn_file_actions_destroy(&actions);
	if (error != 0)
		throw std::runtime_error("cannot start " + args[0] + ": " + std::strerror(error));
	fPidFd = int(::syscall(SYS_pidfd_open, fPid, 0));
}

Process::~Process()
{
	if (!fReaped) {
		::kill(fPid, SIGKILL);
		::waitpid(fPid, nullptr, 0);
	}
	if (fPidFd >= 0)
		::close(fPidFd);
}

bool Process::Wait(int timeoutMs, int* exitCode)
{
	if (!fReaped) {
		pollfd p{fPidFd, POLLIN, 0};
		if (::poll(&p, 1, timeoutMs) <= 0)
			return false;
		int status = 0;
		::waitpid(fPid, &status, 0);
		// Once reaped, the pid may go to another process, so the destructor must not signal it any
		// more.
		fReaped = true;
		*exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
	}
	return true;
}

bool WaitForEntry(const std::string& folder, const std::string& name, int timeoutMs)
{
	return WaitInFolder(folder, IN_MOVED_TO | IN_CLOSE_WRITE | IN_CREATE, timeoutMs,
		[&] { return Exists(folder + "/" + name); });
}

bool WaitForRemoval(const std::string& folder, const std::string& name, int timeoutMs)
{
	return WaitInFolder(folder, IN_DELETE | IN_MOVED_FROM, timeoutMs,
		[&] { return !Exists(folder + "/" + name); });
}

std::string Output(const std::vector<std::string>& args, int* status)
{
	std::vector<std::string> argv = args;
	std::vector<std::string> envp = Environment({});
	int pipeFds[2];
	if (::pipe2(pipeFds, O_CLOEXEC) != 0)
		throw std::runtime_error("pipe failed");
	posix_spawn_file_actions_t actions;
	posix_spawn_file_actions_init(&actions);
	// The copy on descriptor 1 loses the close-on-exec flag, while both original ends keep it and
	// close in the command.
	posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 1);
	pid_t pid = -1;
	const int error = ::posix_spawnp(&pid, argv[0].c_str(), &actions, nullptr,
		Pointers(argv).data(), Pointers(envp).data());
	posix_spawn_file_actions_destroy(&actions);
	::close(pipeFds[1]);
	// Reads to the end before waitpid: a command with more output than the pipe holds would
	// otherwise block in its write and never end.
	std::string text;
	if (error == 0) {
		char buffer[4096];
		ssize_t n;
		while ((n = ::read(pipeFds[0], buffer, sizeof buffer)) > 0)
			text.append(buffer, size_t(n));
	}
	::close(pipeFds[0]);
	// A command that could not start or was ended by a signal gives -1.
	int raw = 0;
	*status = error == 0 && ::waitpid(pid, &raw, 0) == pid && WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
	return text;
}

}  // namespace integration_test
