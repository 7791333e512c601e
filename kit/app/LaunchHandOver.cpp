#include "kit/app/LaunchHandOver.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "kit/app/AppDefs.h"
#include "kit/app/LaunchMessage.h"
#include "kit/app/Message.h"

namespace kit {

bool HandOverOrExit(const LaunchPaths& paths, const BMessage* launch, LaunchClaim* claim)
{
	std::string flattened;
	if (launch)
		launch->Flatten(&flattened);
	else
		BMessage(B_SILENT_RELAUNCH).Flatten(&flattened);
	status_t status = B_OK;
	switch (HandOverOrClaim(paths, flattened, claim, &status)) {
		case HandOver::kDelivered:
			// Another instance has it now; this process has nothing left to do.
			std::fflush(nullptr);
			std::exit(0);
		case HandOver::kClaimed: return true;
		case HandOver::kRefused:
		case HandOver::kFailed:
			// An instance runs: a second one beside it would split single launch.
			std::fprintf(stderr, "%s: the running instance did not take the launch: %s\n",
				program_invocation_short_name, strerror_status(status));
			std::fflush(nullptr);
			std::exit(1);
		case HandOver::kUnavailable: break;
	}
	return false;
}

void HandOverBeforeApplication(const char* signature, const std::vector<std::string>& arguments)
{
	// Started by the roster (or with a message of its own): the application object takes
	// what it was given.
	for (const char* variable : {kLaunchLockFdVariable, kLaunchMessageFdVariable}) {
		const char* value = std::getenv(variable);
		if (value && *value)
			return;
	}
	LaunchPaths paths;
	if (!IsValidAppSignature(signature) || GetLaunchPaths(signature, &paths) != B_OK)
		return;
	// The files without argv[0], as the application object reads them.
	const std::vector<std::string> files(arguments.empty() ? arguments.end()
														   : arguments.begin() + 1,
		arguments.end());
	const std::unique_ptr<BMessage> launch = RefsFromArguments(files);
	LaunchClaim claim;
	if (!HandOverOrExit(paths, launch.get(), &claim))
		return;
	// The application object takes the instance lock again under the launch lock, which
	// keeps everybody else from it meanwhile: a second open file of it would wait on ours.
	ReleaseLock(claim.instanceLock);
	const std::string fd = std::to_string(claim.launchLock.Release());
	::setenv(kLaunchLockFdVariable, fd.c_str(), 1);
}

}  // namespace kit
