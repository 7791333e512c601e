// An X server of the test's own with a real window manager on it, for what only a managed
// desktop does: frames around windows, an active window, closing through the manager.
#pragma once

#include <sys/types.h>

#include <string>

namespace shell_test {

class PrivateDesktop {
public:
	/// Starts Xvfb and the window manager and points DISPLAY at them; Error() says what
	/// failed. The manager may still be starting when this returns.
	PrivateDesktop();
	/// Ends both and puts DISPLAY back.
	~PrivateDesktop();
	PrivateDesktop(const PrivateDesktop&) = delete;
	PrivateDesktop& operator=(const PrivateDesktop&) = delete;

	const std::string& Error() const { return fError; }

private:
	pid_t fServer = -1;
	pid_t fManager = -1;
	std::string fConfig;
	std::string fOldDisplay;
	bool fHadDisplay = false;
	std::string fError;
};

}  // namespace shell_test
