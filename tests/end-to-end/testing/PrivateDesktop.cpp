#include "tests/end-to-end/testing/PrivateDesktop.h"

#include <signal.h>

#include <fstream>
#include <vector>

namespace shell_test {

PrivateDesktop::PrivateDesktop()
{
	if (!fServer.IsRunning()) {
		fError = "Xvfb did not start";
		return;
	}
	fDisplay.emplace("DISPLAY", fServer.Display());
	// Focus by click, as most desktops have it, so that the pointer's place does not move
	// the keyboard; and no panel.
	const std::string config = fConfig / "jwmrc";
	std::ofstream(config) << "<?xml version=\"1.0\"?>\n<JWM><FocusModel>click</FocusModel></JWM>\n";
	if (fConfig.Path().empty() || !std::ifstream(config)) {
		fError = "cannot write the window manager's settings";
		return;
	}
	fManager =
		std::make_unique<kit::testing::ChildProcess>(std::vector<std::string>{"jwm", "-f", config});
	if (!fManager->IsStarted())
		fError = "the window manager jwm did not start (scripts/bootstrap installs it)";
}

PrivateDesktop::~PrivateDesktop()
{
	if (fManager != nullptr && fManager->IsStarted()) {
		fManager->Signal(SIGTERM);
		int ignored;
		fManager->WaitEnd(-1, &ignored);
	}
}

}  // namespace shell_test
