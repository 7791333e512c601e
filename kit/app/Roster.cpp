#include "kit/app/Roster.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "kit/app/AppDefs.h"
#include "kit/app/AppRegistry.h"
#include "kit/app/LaunchClaim.h"
#include "kit/app/LaunchMessage.h"
#include "kit/app/LaunchPaths.h"
#include "kit/app/LaunchSocket.h"
#include "kit/app/Message.h"
#include "kit/support/Fd.h"
#include "kit/support/FdIO.h"

extern char** environ;

namespace {

const BRoster sRoster;

// The fixed descriptor numbers the new instance finds its launch lock and message at.
constexpr int kChildLockFd = 3;
constexpr int kChildMessageFd = 4;

// Starts path detached (its own session, not our child, so nothing is left to reap) with
// the lock and the message (if any) at fixed descriptors. The new instance's pid or an
// error.
status_t StartInstance(const std::string& path, int lockFd, const std::string& flattened,
	team_id* team)
{
	kit::Fd messageFd;
	if (!flattened.empty()) {
		messageFd = kit::SealedMemoryFile("launch-message", flattened);
		if (!messageFd.IsValid())
			return B_LAUNCH_FAILED;
	}

	// Everything the children need is built before fork: after it only async-signal-safe
	// calls may run.
	std::vector<std::string> environment;
	for (char** each = environ; each && *each; each++) {
		if (std::strncmp(*each, "KIT_LAUNCH_", 11) != 0)
			environment.push_back(*each);
	}
	environment.push_back(
		std::string(kit::kLaunchLockFdVariable) + "=" + std::to_string(kChildLockFd));
	if (messageFd.IsValid()) {
		environment.push_back(
			std::string(kit::kLaunchMessageFdVariable) + "=" + std::to_string(kChildMessageFd));
	}
	std::vector<char*> envp;
	for (std::string& each : environment)
		envp.push_back(each.data());
	envp.push_back(nullptr);
	std::string argv0 = path;
	char* argv[] = {argv0.data(), nullptr};

	int ends[2];
	if (::pipe2(ends, O_CLOEXEC) != 0)
		return B_LAUNCH_FAILED;
	kit::Fd reportRead(ends[0]), reportWrite(ends[1]);
	const int message = messageFd.IsValid() ? messageFd.Get() : -1;
	const pid_t middle = ::fork();
	if (middle < 0)
		return B_LAUNCH_FAILED;
	if (middle == 0) {
		::setsid();
		const pid_t child = ::fork();
		if (child == 0) {
			// Move both descriptors above the fixed numbers first, so that dup2 cannot
			// overwrite one with the other.
			const int lockHigh = ::fcntl(lockFd, F_DUPFD_CLOEXEC, 10);
			const int messageHigh = message >= 0 ? ::fcntl(message, F_DUPFD_CLOEXEC, 10) : -1;
			if (lockHigh < 0 || ::dup2(lockHigh, kChildLockFd) < 0)
				::_exit(127);
			if (messageHigh >= 0 && ::dup2(messageHigh, kChildMessageFd) < 0)
				::_exit(127);
			const int devnull = ::open("/dev/null", O_RDONLY);
			if (devnull >= 0)
				::dup2(devnull, 0);
			::execve(argv[0], argv, envp.data());
			::_exit(127);
		}
		[[maybe_unused]] ssize_t written = ::write(reportWrite.Get(), &child, sizeof child);
		::_exit(child < 0 ? 1 : 0);
	}
	reportWrite.Reset();
	pid_t child = -1;
	const bool reported = kit::ReadAll(reportRead.Get(), &child, sizeof child) == B_OK;
	reportRead.Reset();
	int status = 0;
	kit::RetryInterrupted([&] { return ::waitpid(middle, &status, 0); });
	if (!reported || child <= 0)
		return B_LAUNCH_FAILED;
	if (team)
		*team = team_id(child);
	return B_OK;
}

}  // namespace

const BRoster* be_roster = &sRoster;

status_t BRoster::Launch(const char* signature, BMessage* message, team_id* team) const
{
	if (team)
		*team = -1;
	kit::LaunchPaths paths;
	status_t status = kit::GetLaunchPaths(signature, &paths);
	if (status != B_OK)
		return status;
	std::string flattened;
	if (message) {
		status = message->Flatten(&flattened);
		if (status != B_OK)
			return status;
	}
	kit::LaunchClaim claim;
	switch (kit::HandOverOrClaim(paths, flattened, &claim, &status)) {
		case kit::HandOver::kDelivered: return message ? B_OK : B_ALREADY_RUNNING;
		case kit::HandOver::kRefused: return status;
		case kit::HandOver::kFailed:
		case kit::HandOver::kUnavailable: return B_LAUNCH_FAILED;
		case kit::HandOver::kClaimed: break;
	}

	// No instance runs. We start one, which takes the instance lock under the launch lock
	// it inherits and holds that until it listens; later launchers wait for it meanwhile.
	std::string executable;
	status = kit::AppRegistry::Find(signature, paths.registry, &executable);
	if (status != B_OK)
		return status;
	kit::ReleaseLock(claim.instanceLock);
	return StartInstance(executable, claim.launchLock.Get(), flattened, team);
}

bool BRoster::IsRunning(const char* signature) const
{
	kit::LaunchPaths paths;
	return kit::GetLaunchPaths(signature, &paths) == B_OK
		&& kit::DeliverLaunch(paths.socket, std::string()) == B_OK;
}

void BRoster::kit_RegisterExecutable(const char* signature, const char* path)
{
	kit::AppRegistry::Register(signature, path);
}
