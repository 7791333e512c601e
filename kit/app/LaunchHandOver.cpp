#include "kit/app/LaunchHandOver.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <optional>
#include <span>

#include "kit/app/AppDefs.h"
#include "kit/app/LaunchMessage.h"
#include "kit/app/Message.h"

namespace kit {

namespace {

// What a running instance is given: the launch, or for a plain start the request to bring
// its window forward.
void FlattenLaunch(const BMessage* launch, std::string* flattened)
{
	if (launch)
		launch->Flatten(flattened);
	else
		BMessage(B_SILENT_RELAUNCH).Flatten(flattened);
}

// Hands the launch that flatten writes over, or claims the instance (see HandOverOrExit).
// The launch is made once, for the first instance that answers, and offered again as it is.
bool HandOverFlattenedOrExit(const LaunchPaths& paths,
	const std::function<void(std::string*)>& flatten, LaunchClaim* claim)
{
	std::optional<std::string> flattened;
	const auto made = [&]() -> const std::string& {
		if (!flattened)
			flatten(&flattened.emplace());
		return *flattened;
	};
	status_t status = B_OK;
	switch (HandOverOrClaim(paths, made, claim, &status)) {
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

}  // namespace

bool HandOverOrExit(const LaunchPaths& paths, const BMessage* launch, LaunchClaim* claim)
{
	return HandOverFlattenedOrExit(
		paths, [launch](std::string* flattened) { FlattenLaunch(launch, flattened); }, claim);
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
	// The refs are made only for an instance that answers: a start that becomes the
	// instance leaves them to the application object, which makes them from the same
	// command line.
	const auto flattenFiles = [&](std::string* flattened) {
		// The files without argv[0], as the application object reads them.
		const std::span<const std::string> files =
			std::span(arguments).subspan(arguments.empty() ? 0 : 1);
		FlattenLaunch(RefsFromArguments(files).get(), flattened);
	};
	LaunchClaim claim;
	if (!HandOverFlattenedOrExit(paths, flattenFiles, &claim))
		return;
	// The application object takes the instance lock again under the launch lock, which
	// keeps everybody else from it meanwhile: a second open file of it would wait on ours.
	ReleaseLock(claim.instanceLock);
	const std::string fd = std::to_string(claim.launchLock.Release());
	::setenv(kLaunchLockFdVariable, fd.c_str(), 1);
}

}  // namespace kit
