// An X server of the test's own with a real window manager on it, for what only a managed
// desktop does: frames around windows, an active window, closing through the manager.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "kit/support/testing/ChildProcess.h"
#include "kit/support/testing/ScopedVariable.h"
#include "kit/support/testing/TempFolder.h"
#include "kit/support/testing/XServer.h"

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
	kit::testing::TempFolder fConfig{"desktop-wm"};
	kit::testing::XServer fServer;
	std::optional<kit::testing::ScopedVariable> fDisplay;
	std::unique_ptr<kit::testing::ChildProcess> fManager;
	std::string fError;
};

}  // namespace shell_test
