// The running instance's end of single launch: listens on the signature's socket on a
// thread of its own and posts each accepted launch message to the application.
#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "kit/app/LaunchPaths.h"
#include "kit/app/Messenger.h"
#include "kit/kernel/Fd.h"

namespace kit {

class LaunchServer {
public:
	/// Listens on paths.socket, replacing a stale socket file; call it holding the lock
	/// file. Messages go to target.
	static status_t Start(const LaunchPaths& paths, BMessenger target,
		std::unique_ptr<LaunchServer>* server);
	/// Stops listening and removes the socket file while it is still ours.
	~LaunchServer();

	LaunchServer(const LaunchServer&) = delete;
	LaunchServer& operator=(const LaunchServer&) = delete;

	/// While false, launchers are told the instance is quitting and start a new one.
	void SetAccepting(bool accepting);
	bool IsAccepting() const;

private:
	LaunchServer(LaunchPaths paths, BMessenger target, Fd listener);
	void Serve();
	void HandleClient(int client);

	LaunchPaths fPaths;
	BMessenger fTarget;
	Fd fListener;
	Fd fStop;
	dev_t fDevice = 0;
	ino_t fInode = 0;
	mutable std::mutex fAcceptLock;
	bool fAccepting = true;
	std::thread fThread;
};

}  // namespace kit
