#include "kit/app/Application.h"

#include <fcntl.h>
#include <sys/file.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <optional>
#include <span>

#include "kit/app/AppDefs.h"
#include "kit/app/AppRegistry.h"
#include "kit/app/ApplicationService.h"
#include "kit/app/LaunchClaim.h"
#include "kit/app/LaunchHandOver.h"
#include "kit/app/LaunchMessage.h"
#include "kit/app/LaunchPaths.h"
#include "kit/app/LaunchServer.h"
#include "kit/app/LaunchSocket.h"
#include "kit/app/LooperPort.h"
#include "kit/app/Message.h"
#include "kit/app/Roster.h"
#include "kit/app/WindowRegistry.h"
#include "kit/support/AppIdentity.h"
#include "kit/support/Fd.h"

BApplication* be_app = nullptr;
BMessenger be_app_messenger;

namespace {

std::mutex sArgumentsLock;
std::optional<std::vector<std::string>> sArguments;

// The launch from the command line's files (argv[0] and then the files), read where they
// are: a command line may name tens of thousands.
std::unique_ptr<BMessage> RefsFromCommandLine()
{
	const auto refsOf = [](const std::vector<std::string>& arguments) {
		return kit::RefsFromArguments(std::span(arguments).subspan(arguments.empty() ? 0 : 1));
	};
	{
		std::lock_guard<std::mutex> guard(sArgumentsLock);
		if (sArguments)
			return refsOf(*sArguments);
	}
	return refsOf(kit::ProcessArguments());
}

}  // namespace

BApplication::BApplication(const char* signature) : BLooper("application")
{
	Init(signature, nullptr);
}

BApplication::BApplication(const char* signature, status_t* error) : BLooper("application")
{
	Init(signature, error);
}

BApplication::~BApplication()
{
	while (!fServices.empty())
		fServices.pop_back();
	if (fLaunchServer || fServedLaunches) {
		fLaunchServer.reset();
		// Nothing of single launch is left behind by a normal end: the socket has gone
		// with the server; the lock goes unless a new instance holds it already.
		kit::LaunchPaths paths;
		if (kit::GetLaunchPaths(fSignature.c_str(), &paths) == B_OK)
			kit::RemoveLaunchFiles(paths);
	}
	if (be_app == this) {
		be_app = nullptr;
		be_app_messenger = BMessenger();
	}
}

void BApplication::Init(const char* signature, status_t* error)
{
	if (!kit::IsValidAppSignature(signature)) {
		fInitStatus = B_BAD_VALUE;
		if (error)
			*error = fInitStatus;
		return;
	}
	fSignature = signature;
	kit::SetAppIdentityFromSignature(fSignature);
	be_app = this;
	be_app_messenger = BMessenger(this);

	std::unique_ptr<BMessage> launch = kit::TakeInheritedLaunchMessage();
	if (!launch)
		launch = RefsFromCommandLine();

	kit::LaunchPaths paths;
	kit::LaunchClaim claim;
	bool claimed = false;
	if (kit::GetLaunchPaths(signature, &paths) == B_OK) {
		// The roster hands us its launch lock when it has found no instance; the instance
		// lock is then ours to take.
		claim.launchLock = kit::TakeInheritedLock(paths.lock);
		if (claim.launchLock.IsValid()) {
			claim.instanceLock = kit::TakeInstanceLockForClaim(paths.instance);
			claimed = claim.instanceLock.IsValid();
		} else {
			// A plain start that finds an instance running brings its window forward, as
			// the user starting the program again from a menu expects.
			claimed = kit::HandOverOrExit(paths, launch.get(), &claim);
		}
		if (claimed
			&& kit::LaunchServer::Start(paths, std::move(claim.instanceLock), BMessenger(this),
				   &fLaunchServer)
				== B_OK) {
			fServedLaunches = true;
			kit::AppRegistry::RecordSelf(paths.registry);
		}
		// Listening (or not an instance at all): later launchers may look now.
		kit::ReleaseLock(claim.launchLock);
	} else {
		kit::ForgetLaunchVariables();
	}

	if (launch)
		MessageQueue()->AddMessage(launch.release());
	fInitStatus = B_OK;
	if (error)
		*error = B_OK;
}

status_t BApplication::InitCheck() const
{
	return fInitStatus;
}

const char* BApplication::Signature() const
{
	return fSignature.c_str();
}

thread_id BApplication::Run()
{
	if (fInitStatus != B_OK)
		return fInitStatus;
	// A loop that nothing can wake would take messages and never run them.
	if (MessageQueue()->kit_WakeFD() < 0)
		return B_NO_MORE_FDS;
	if (!fReadyPosted) {
		fReadyPosted = true;
		PostMessage(B_READY_TO_RUN);
	}
	kit_RunLoop();
	if (fLaunchServer) {
		// Launches accepted just before the quit began are still queued: hand them to a
		// new instance rather than lose them.
		fLaunchServer->Close();
		std::vector<std::unique_ptr<BMessage>> unhandled;
		while (BMessage* message = MessageQueue()->FindMessage(B_REFS_RECEIVED, 0)) {
			MessageQueue()->RemoveMessage(message);
			unhandled.emplace_back(message);
		}
		fLaunchServer.reset();
		for (const auto& message : unhandled)
			be_roster->Launch(fSignature.c_str(), message.get());
	}
	return Thread();
}

void BApplication::Quit()
{
	// At once, so that launchers need not wait for the rest of the way out: what was
	// accepted until now is queued and handed on when Run ends.
	if (fLaunchServer)
		fLaunchServer->Close();
	kit_EndLoop();
}

bool BApplication::QuitRequested()
{
	for (const kit::WindowRegistry::Entry& entry : kit::WindowRegistry::Default().Snapshot()) {
		// Locked through its messenger: a window that has gone meanwhile is skipped.
		if (!entry.messenger.LockTarget())
			continue;
		BLooper* looper = entry.looper;
		if (!looper->QuitRequested()) {
			looper->Unlock();
			return false;
		}
		looper->Quit();
	}
	return true;
}

void BApplication::ReadyToRun() {}

void BApplication::ArgvReceived(int32 argc, char** argv) {}

void BApplication::RefsReceived(BMessage* message) {}

void BApplication::DispatchMessage(BMessage* message, BHandler* handler)
{
	if (!message || handler != this) {
		BLooper::DispatchMessage(message, handler);
		return;
	}
	switch (message->what) {
		case B_QUIT_REQUESTED:
			// Launches keep coming in while the windows decide (they may ask the user):
			// they wait in the queue, and either become jobs or, if we quit, are handed on
			// when Run ends.
			if (QuitRequested())
				Quit();
			break;
		case B_REFS_RECEIVED: RefsReceived(message); break;
		case B_READY_TO_RUN: ReadyToRun(); break;
		case B_SILENT_RELAUNCH: {
			const auto windows = kit::WindowRegistry::Default().Snapshot();
			if (!windows.empty())
				windows.front().messenger.SendMessage(kit::kMsgActivateWindow);
			break;
		}
		case B_ARGV_RECEIVED: {
			std::vector<std::string> arguments;
			const char* argument = nullptr;
			for (int32 i = 0; message->FindString("argv", i, &argument) == B_OK; i++)
				arguments.emplace_back(argument);
			std::vector<char*> argv;
			for (std::string& each : arguments)
				argv.push_back(each.data());
			argv.push_back(nullptr);
			ArgvReceived(int32(arguments.size()), argv.data());
			break;
		}
		default: BLooper::DispatchMessage(message, handler);
	}
}

BWindow* BApplication::WindowAt(int32 index) const
{
	const auto windows = kit::WindowRegistry::Default().Snapshot();
	if (index < 0 || size_t(index) >= windows.size())
		return nullptr;
	return windows[size_t(index)].window;
}

int32 BApplication::CountWindows() const
{
	return int32(kit::WindowRegistry::Default().Snapshot().size());
}

void BApplication::kit_SetArgs(std::vector<std::string> args)
{
	std::lock_guard<std::mutex> guard(sArgumentsLock);
	sArguments = std::move(args);
}

kit::ApplicationService* BApplication::kit_Service(const char* key,
	const std::function<std::unique_ptr<kit::ApplicationService>()>& make)
{
	std::lock_guard<std::mutex> guard(fServicesLock);
	auto found = fServiceKeys.find(key);
	if (found != fServiceKeys.end())
		return found->second;
	std::unique_ptr<kit::ApplicationService> service = make();
	kit::ApplicationService* raw = service.get();
	fServiceKeys.emplace(key, raw);
	if (service)
		fServices.push_back(std::move(service));
	return raw;
}
