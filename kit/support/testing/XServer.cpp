/*
 * Starts Xvfb with the write end of a pipe as its descriptor 3 and reads the display number from
 * the other end. Start runs while fProcess is initialised and passes the read end through
 * fReadEnd, which must be declared before fProcess, or its own -1 would overwrite the descriptor.
 */
#include "kit/support/testing/XServer.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include "kit/support/FdIO.h"

namespace kit::testing {

namespace {

constexpr int kStartMs = 30'000;

}  // namespace

ChildProcess XServer::Start(const std::string& screen, int* readEnd)
{
	int ends[2];
	if (::pipe2(ends, O_CLOEXEC) != 0)
		return ChildProcess(std::vector<std::string>{});
	*readEnd = ends[0];
	// The test's copy closes on return; if it stayed open, the reader would see no end of file
	// when the server dies.
	const kit::Fd writeEnd(ends[1]);
	ChildProcess::Setup setup;
	setup.quiet = true;
	setup.descriptors = {{writeEnd.Get(), 3}};
	return ChildProcess({"Xvfb", "-displayfd", "3", "-screen", "0", screen, "-nolisten", "tcp",
							"-noreset"},
		setup);
}

XServer::XServer(const std::string& screen) : fProcess(Start(screen, &fReadEnd))
{
	const kit::Fd readEnd(fReadEnd);
	if (!fProcess.IsStarted())
		return;
	// The number comes as one line once the server listens; its end closes the pipe.
	std::string number;
	bool whole = false;
	while (!whole) {
		// The time limit applies to each byte, not to the whole line.
		pollfd ready{readEnd.Get(), POLLIN, 0};
		if (kit::RetryInterrupted([&] { return ::poll(&ready, 1, kStartMs); }) <= 0)
			break;
		char c;
		if (kit::RetryInterrupted([&] { return ::read(readEnd.Get(), &c, 1); }) != 1)
			break;
		if (c == '\n')
			whole = true;
		else
			number += c;
	}
	if (whole && !number.empty())
		fDisplay = ":" + number;
}

void XServer::Stop()
{
	if (!fProcess.IsStarted() || fProcess.HasEnded())
		return;
	fProcess.Signal(SIGTERM);
	int ignored;
	fProcess.WaitEnd(-1, &ignored);
}

}  // namespace kit::testing
