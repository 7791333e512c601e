// An X server of a test's own.
#pragma once

#include <string>

#include "kit/support/testing/ChildProcess.h"

namespace kit::testing {

/// Xvfb started the one way every test starts it: it tells its display number itself
/// (-displayfd), takes no network connections and never resets when its last client
/// leaves (a reset would refuse a connection made meanwhile). Ended with the object.
class XServer {
public:
	/// Starts a server with one screen of that geometry (WIDTHxHEIGHTxDEPTH).
	explicit XServer(const std::string& screen = "1280x1024x24");
	~XServer() { Stop(); }
	XServer(const XServer&) = delete;
	XServer& operator=(const XServer&) = delete;

	/// Whether it started and told its number.
	bool IsRunning() const { return !fDisplay.empty(); }
	/// Its DISPLAY name (":N"), empty when it did not start.
	const std::string& Display() const { return fDisplay; }
	/// Ends the server, and with it its clients' connections. SIGTERM, so that it removes
	/// its lock and socket and the next server may take the number.
	void Stop();

private:
	static ChildProcess Start(const std::string& screen, int* readEnd);

	int fReadEnd = -1;
	ChildProcess fProcess;
	std::string fDisplay;
};

}  // namespace kit::testing
