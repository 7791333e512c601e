// Real processes in private folders for the desktop integration tests.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace integration_test {

/// A folder of its own under the temporary folder, removed with everything in it.
class TempFolder {
public:
	TempFolder();
	~TempFolder();
	TempFolder(const TempFolder&) = delete;
	TempFolder& operator=(const TempFolder&) = delete;
	const std::string& Path() const { return fPath; }

private:
	std::string fPath;
};

/// A started process, killed and reaped if it is still running at destruction.
class Process {
public:
	/// Starts args[0] with args in folder (empty: here), with the test's environment plus
	/// the NAME=VALUE entries of environment, replacing those of the same name.
	Process(const std::vector<std::string>& args, const std::vector<std::string>& environment,
		const std::string& folder = {});
	~Process();
	Process(const Process&) = delete;
	Process& operator=(const Process&) = delete;

	/// Waits up to timeoutMs for the end; true when it ended, with *exitCode its exit
	/// status (128 + signal for a signal).
	bool Wait(int timeoutMs, int* exitCode);

private:
	pid_t fPid = -1;
	int fPidFd = -1;
	bool fReaped = false;
};

/// Waits up to timeoutMs until folder holds name, moved or written there complete.
bool WaitForEntry(const std::string& folder, const std::string& name, int timeoutMs);
/// Waits up to timeoutMs until folder no longer holds name.
bool WaitForRemoval(const std::string& folder, const std::string& name, int timeoutMs);

/// What a command printed on its standard output; *status gets its exit status.
std::string Output(const std::vector<std::string>& args, int* status);

}  // namespace integration_test
