// The built program run as a real process, as a user starts it.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace shell_test {

class Program {
public:
	/// Starts $QUINDRAL_BINARY_DIR/quindral with args, in the test's environment.
	explicit Program(const std::vector<std::string>& args = {});
	/// Ends a program still running (SIGKILL) and reaps it.
	~Program();
	Program(const Program&) = delete;
	Program& operator=(const Program&) = delete;

	pid_t Pid() const { return fPid; }
	/// Readable once the program has ended.
	int EndFd() const { return fPidFd; }
	/// Waits up to timeoutMs for the end; true when it ended, with *exitCode its status
	/// (-1 for a signal).
	bool WaitEnd(int timeoutMs, int* exitCode);
	bool HasEnded();

private:
	pid_t fPid = -1;
	int fPidFd = -1;
	bool fReaped = false;
	int fExitCode = -1;
};

/// The path of the built program.
std::string ProgramPath();

/// A new folder under the temporary folder named after stem, with "config", "run" (closed to
/// others) and "files" in it, made the settings folder and the launch folder of the programs
/// the test starts (XDG_CONFIG_HOME, XDG_RUNTIME_DIR). Its path; empty when it could not
/// be made. The caller removes it.
std::string MakeProgramHome(const std::string& stem);

}  // namespace shell_test
