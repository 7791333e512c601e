// The running instance's end of single launch: serves the signature's socket from a loop
// on a thread of its own and posts each accepted launch message to the application.
// Clients are served side by side, each with its own deadline, so that no peer can hold up
// another.
#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "kit/app/LaunchPaths.h"
#include "kit/app/LaunchSocket.h"
#include "kit/app/Messenger.h"
#include "kit/support/Fd.h"

namespace kit {

class LaunchServer {
public:
	/// Listens on paths.socket, replacing a stale socket file. Call it holding the launch
	/// lock; instanceLock is the instance lock, held (LaunchClaim.h), which the server keeps
	/// until it has closed. Messages go to target.
	static status_t Start(const LaunchPaths& paths, Fd instanceLock, BMessenger target,
		std::unique_ptr<LaunchServer>* server);
	/// Closes.
	~LaunchServer();

	LaunchServer(const LaunchServer&) = delete;
	LaunchServer& operator=(const LaunchServer&) = delete;

	/// Stops taking launches for good: the listener closes, every launcher connected or
	/// waiting to connect is told that the instance is quitting, the socket file goes while
	/// it is still ours and the instance lock is let go. Every message accepted before is
	/// in the target's queue. Takes no lock a launcher may hold; safe to call again.
	void Close();

private:
	struct Client {
		Fd socket;
		bigtime_t deadline;
		LaunchRequestReader reader;
		bool parked = false;  ///< complete, waiting for the 'Q' of Close
	};

	LaunchServer(LaunchPaths paths, BMessenger target, Fd listener, Fd instanceLock);
	void Serve();
	void AcceptWaiting();
	/// Reads what the client sent; true when it is done with (answered or dropped).
	bool ReadClient(Client& client);
	char Answer(const std::string& body);

	LaunchPaths fPaths;
	BMessenger fTarget;
	Fd fListener;
	Fd fInstanceLock;
	Fd fStop;
	dev_t fDevice = 0;
	ino_t fInode = 0;
	std::vector<std::unique_ptr<Client>> fClients;  ///< the serving thread's, then Close's
	std::mutex fAcceptLock;
	bool fAccepting = true;
	std::mutex fCloseLock;
	bool fClosed = false;
	std::thread fThread;
};

}  // namespace kit
