#include "tests/end-to-end/testing/PrivateDesktop.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <vector>

extern char** environ;

namespace shell_test {

namespace {

pid_t Spawn(std::vector<std::string> words, int keepFd = -1)
{
	std::vector<char*> argv;
	for (std::string& word : words)
		argv.push_back(word.data());
	argv.push_back(nullptr);
	posix_spawn_file_actions_t actions;
	posix_spawn_file_actions_init(&actions);
	// The server writes its display number to descriptor 3 (dup2 clears close-on-exec
	// there); its output goes to the test's own for the log.
	if (keepFd >= 0)
		posix_spawn_file_actions_adddup2(&actions, keepFd, 3);
	pid_t pid = -1;
	if (posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0)
		pid = -1;
	posix_spawn_file_actions_destroy(&actions);
	return pid;
}

void End(pid_t pid)
{
	if (pid <= 0)
		return;
	::kill(pid, SIGTERM);
	int status;
	::waitpid(pid, &status, 0);
}

}  // namespace

PrivateDesktop::PrivateDesktop()
{
	if (const char* display = std::getenv("DISPLAY")) {
		fHadDisplay = true;
		fOldDisplay = display;
	}
	int pipe[2];
	if (::pipe2(pipe, O_CLOEXEC) != 0) {
		fError = "no pipe";
		return;
	}
	fServer = Spawn({"Xvfb", "-displayfd", "3", "-screen", "0", "1280x1024x24", "-nolisten",
		"tcp", "-noreset"}, pipe[1]);
	::close(pipe[1]);
	std::string number;
	pollfd wait{pipe[0], POLLIN, 0};
	char byte;
	while (fServer > 0 && ::poll(&wait, 1, 20000) > 0 && ::read(pipe[0], &byte, 1) == 1
		&& byte != '\n')
		number += byte;
	::close(pipe[0]);
	if (number.empty()) {
		fError = "Xvfb did not start";
		return;
	}
	::setenv("DISPLAY", (":" + number).c_str(), 1);
	// Focus by click, as most desktops have it, so that the pointer's place does not move
	// the keyboard; and no panel.
	char config[] = "/tmp/desktop-wm-XXXXXX";
	const int file = ::mkstemp(config);
	if (file < 0) {
		fError = "no room for the window manager's settings";
		return;
	}
	fConfig = config;
	const std::string text = "<?xml version=\"1.0\"?>\n<JWM><FocusModel>click</FocusModel></JWM>\n";
	const bool written = ::write(file, text.data(), text.size()) == ssize_t(text.size());
	::close(file);
	if (!written) {
		fError = "cannot write the window manager's settings";
		return;
	}
	fManager = Spawn({"jwm", "-f", fConfig});
	if (fManager <= 0)
		fError = "the window manager jwm did not start (scripts/bootstrap installs it)";
}

PrivateDesktop::~PrivateDesktop()
{
	End(fManager);
	End(fServer);
	if (!fConfig.empty())
		::unlink(fConfig.c_str());
	if (fHadDisplay)
		::setenv("DISPLAY", fOldDisplay.c_str(), 1);
	else
		::unsetenv("DISPLAY");
}

}  // namespace shell_test
