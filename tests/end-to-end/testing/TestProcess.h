// A process the fault tests start, watch through a pidfd and end.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace faults {

class TestProcess {
public:
	/// Starts args[0] (searched in PATH) with args and the test's environment plus the
	/// NAME=VALUE entries of environment; standard input from /dev/null.
	explicit TestProcess(const std::vector<std::string>& args,
		const std::vector<std::string>& environment = {});
	/// Kills (SIGKILL) and reaps a process that still runs.
	~TestProcess();
	TestProcess(const TestProcess&) = delete;
	TestProcess& operator=(const TestProcess&) = delete;

	bool IsStarted() const { return fPid > 0; }
	pid_t Pid() const { return fPid; }
	/// Readable once the process has ended; -1 when not started.
	int EndFd() const { return fPidFd; }
	/// Waits up to timeoutMs for the end; true when it ended, with *exitCode its exit
	/// status, or 128 + the signal that ended it.
	bool WaitEnd(int timeoutMs, int* exitCode);
	bool HasEnded();
	void Signal(int signal);

private:
	pid_t fPid = -1;
	int fPidFd = -1;
	bool fReaped = false;
	int fExitCode = -1;
};

/// Waits up to timeoutMs for a process that is not our child (a compressor) to end.
bool WaitForPidEnd(pid_t pid, int timeoutMs);

}  // namespace faults
