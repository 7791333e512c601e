// A test of the built program on the X server of the test command: a private home for
// its settings and launch socket, files to give it, and its windows as the probe sees them.
#pragma once

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "tests/end-to-end/testing/Program.h"
#include "tests/end-to-end/testing/X11Probe.h"

namespace shell_test {

class ProgramX11Fixture : public ::testing::Test {
protected:
	/// stem names the test's home folder.
	explicit ProgramX11Fixture(std::string stem) : fStem(std::move(stem)) {}

	void SetUp() override;
	void TearDown() override;

	/// Writes files/leaf in the home; its path.
	std::string File(const std::string& leaf, const std::string& text = "some text\n");
	/// The same, a shell script made executable.
	std::string Script(const std::string& leaf, const std::string& body);
	/// The default settings with another compressor command and closeWindow.
	void WriteSettings(const std::vector<std::string>& command, bool closeWindow = true);

	/// The program's main window (main) or stop question, when it shows.
	std::optional<TopWindow> Window(const Program& program, bool main = true);
	/// Waits, woken by the server and by the program's end, for that window.
	TopWindow WaitWindow(const Program& program, bool main = true);
	/// Waits for the program's end; its exit code.
	int WaitExit(Program& program, int timeoutMs = 15000);
	/// Saves the window's picture once painted, under the tests' output folder.
	void Shoot(const TopWindow& window, const std::string& leaf);

	X11Probe fProbe;
	std::string fRoot;

private:
	std::string fStem;
};

}  // namespace shell_test
