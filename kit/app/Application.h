// The application object: the looper of the program's main thread, the list of windows,
// and the launch. Exactly one exists at a time; be_app points at it.
//
// Launch: the base constructor puts the launch message (B_REFS_RECEIVED) in the queue,
// once, before the derived constructor runs: from the roster's launch, or from the file
// paths on the command line (read from /proc/self/cmdline, made absolute against the
// working folder; a path whose folder exists becomes a ref even if the leaf does not).
// Single launch: when an instance of the same signature already runs for this user, the
// constructor hands it the launch message and the process ends with exit(0) (a plain start
// just ends). See docs/roster.md.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "kit/app/Looper.h"
#include "kit/app/Messenger.h"

class BWindow;

namespace kit {
class ApplicationService;
class LaunchServer;
}  // namespace kit

class BApplication : public BLooper {
public:
	/// signature must be a valid MIME type of the form "application/…"; otherwise
	/// InitCheck() is B_BAD_VALUE and the object is only usable to be deleted.
	explicit BApplication(const char* signature);
	BApplication(const char* signature, status_t* error);
	~BApplication() override;

	status_t InitCheck() const;
	const char* Signature() const;

	/// Runs the loop on the calling thread and returns when the application quits. An
	/// application that served launches for its signature hands the refs messages still
	/// queued then to the roster, which gives them to a new instance.
	thread_id Run() override;
	/// Ends Run (after the current message when called on the loop's thread). The
	/// application object is not deleted; its owner deletes it after Run returns.
	void Quit() override;
	/// Asks every window (locked) whether it may quit and quits those that agree; false at
	/// the first refusal.
	bool QuitRequested() override;

	virtual void ReadyToRun();
	virtual void ArgvReceived(int32 argc, char** argv);
	virtual void RefsReceived(BMessage* message);
	void DispatchMessage(BMessage* message, BHandler* handler) override;

	/// The index-th registered window, or null.
	BWindow* WindowAt(int32 index) const;
	int32 CountWindows() const;

	// For tests and hosts ------------------------------------------------------------------
	/// Replaces the command line read from /proc/self/cmdline for applications made
	/// afterwards (argv[0] first). Tests call it so that their own options are not
	/// taken for files.
	static void kit_SetArgs(std::vector<std::string> args);
	/// The kit's service named key, made by make on the first call; any thread. The
	/// services end, the last made first, when the application object goes.
	kit::ApplicationService* kit_Service(const char* key,
		const std::function<std::unique_ptr<kit::ApplicationService>()>& make);

private:
	void Init(const char* signature, status_t* error);
	void QueueLaunchMessage();

	std::string fSignature;
	status_t fInitStatus = B_NO_INIT;
	std::unique_ptr<kit::LaunchServer> fLaunchServer;
	// Whether this instance served launches: it then removes the lock file at its end.
	bool fServedLaunches = false;
	bool fReadyPosted = false;
	std::mutex fServicesLock;
	std::map<std::string, kit::ApplicationService*> fServiceKeys;
	std::vector<std::unique_ptr<kit::ApplicationService>> fServices;
};

/// The application object, or null.
extern BApplication* be_app;
/// A messenger to be_app.
extern BMessenger be_app_messenger;
