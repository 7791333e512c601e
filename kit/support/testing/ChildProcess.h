// A process a test starts, watches through a pidfd and ends.
#pragma once

#include <sys/types.h>

#include <string>
#include <utility>
#include <vector>

#include "kit/support/Fd.h"

namespace kit::testing {

class ChildProcess {
public:
	struct Setup {
		/// NAME=VALUE entries that replace those of the same name in the test's environment.
		std::vector<std::string> environment;
		/// The folder it starts in; empty: the test's.
		std::string folder;
		/// Standard input from /dev/null; else the test's own.
		bool nullInput = true;
		/// Standard error to /dev/null; else the test's own.
		bool quiet = false;
		/// Descriptors of the test handed to the child under a number of its own:
		/// {the test's, the child's}.
		std::vector<std::pair<int, int>> descriptors;
	};

	/// Starts args[0] (searched in PATH when it names no folder) with args.
	explicit ChildProcess(const std::vector<std::string>& args, const Setup& setup);
	/// The same with the test's environment plus the NAME=VALUE entries of environment.
	explicit ChildProcess(const std::vector<std::string>& args,
		const std::vector<std::string>& environment = {});
	/// Kills (SIGKILL) and reaps a process that still runs.
	~ChildProcess();
	ChildProcess(ChildProcess&& other) noexcept;
	ChildProcess& operator=(ChildProcess&&) = delete;
	ChildProcess(const ChildProcess&) = delete;
	ChildProcess& operator=(const ChildProcess&) = delete;

	bool IsStarted() const { return fPid > 0; }
	/// Why it did not start (an errno value); 0 once started.
	int StartError() const { return fStartError; }
	pid_t Pid() const { return fPid; }
	/// Readable once the process has ended; -1 when not started.
	int EndFd() const { return fPidFd.Get(); }
	/// Waits up to timeoutMs for the end; true when it ended, with *exitCode its exit
	/// status, or 128 + the signal that ended it.
	bool WaitEnd(int timeoutMs, int* exitCode);
	bool HasEnded();
	/// Whether a signal ended it (known once WaitEnd saw the end).
	bool WasSignalled() const { return fSignalled; }
	void Signal(int signal);

private:
	pid_t fPid = -1;
	kit::Fd fPidFd;
	int fStartError = 0;
	bool fReaped = false;
	bool fSignalled = false;
	int fExitCode = -1;
};

/// Runs a command (args[0] searched in PATH) to its end; what it wrote to its standard
/// output. *status (when given) gets its exit status, -1 when it did not start or a
/// signal ended it.
std::string CommandOutput(const std::vector<std::string>& args, int* status = nullptr);

/// Waits up to timeoutMs for a process that is not the test's child to end.
bool WaitForPidEnd(pid_t pid, int timeoutMs);

}  // namespace kit::testing
