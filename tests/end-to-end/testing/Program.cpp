#include "tests/end-to-end/testing/Program.h"

#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>

extern char** environ;

namespace shell_test {

std::string ProgramPath()
{
	const char* dir = std::getenv("QUINDRAL_BINARY_DIR");
	return std::string(dir != nullptr ? dir : ".") + "/quindral";
}

std::string MakeProgramHome(const std::string& stem)
{
	namespace fs = std::filesystem;
	std::string pattern = (fs::temp_directory_path() / (stem + "-XXXXXX")).string();
	if (::mkdtemp(pattern.data()) == nullptr)
		return {};
	std::error_code error;
	for (const char* leaf : {"config", "run", "files"})
		fs::create_directories(pattern + "/" + leaf, error);
	if (error || ::chmod((pattern + "/run").c_str(), 0700) != 0)
		return {};
	// The program gets a settings folder and a launch socket of its own.
	::setenv("XDG_CONFIG_HOME", (pattern + "/config").c_str(), 1);
	::setenv("XDG_RUNTIME_DIR", (pattern + "/run").c_str(), 1);
	return pattern;
}

Program::Program(const std::vector<std::string>& args)
{
	std::vector<std::string> words = {ProgramPath()};
	words.insert(words.end(), args.begin(), args.end());
	std::vector<char*> argv;
	for (std::string& word : words)
		argv.push_back(word.data());
	argv.push_back(nullptr);
	if (posix_spawn(&fPid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) {
		fPid = -1;
		return;
	}
	fPidFd = int(::syscall(SYS_pidfd_open, fPid, 0));
}

Program::~Program()
{
	if (fPid > 0 && !HasEnded()) {
		::kill(fPid, SIGKILL);
		int ignored;
		WaitEnd(10000, &ignored);
	}
	if (fPidFd >= 0)
		::close(fPidFd);
}

bool Program::WaitEnd(int timeoutMs, int* exitCode)
{
	if (fPid <= 0)
		return false;
	if (!fReaped) {
		pollfd fd{fPidFd, POLLIN, 0};
		if (fPidFd >= 0 && ::poll(&fd, 1, timeoutMs) <= 0)
			return false;
		int status = 0;
		if (::waitpid(fPid, &status, 0) != fPid)
			return false;
		fReaped = true;
		fExitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
	}
	*exitCode = fExitCode;
	return true;
}

bool Program::HasEnded()
{
	int code;
	return WaitEnd(0, &code);
}

}  // namespace shell_test
