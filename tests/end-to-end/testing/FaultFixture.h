// A private home for the program (settings, rules, launch socket), a folder of files to
// archive, the built program as a real process on the X server, and what the fault tests
// check afterwards: what the window shows, what is left in the folder, what the archive
// holds.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "tests/end-to-end/testing/X11Probe.h"
#include "kit/support/testing/ChildProcess.h"
#include "kit/support/testing/WaitUntil.h"

namespace faults {

using kit::testing::ChildProcess;
using kit::testing::CommandOutput;
using kit::testing::WaitForEntry;
using kit::testing::WaitForPidEnd;
using shell_test::Screenshot;
using shell_test::TopWindow;
using shell_test::X11Probe;

class FaultFixture : public ::testing::Test {
protected:
	static constexpr int kLongMs = 60000;

	void SetUp() override;
	void TearDown() override;

	/// The folder the archives are made in.
	const std::string& Files() const { return fFiles; }
	const std::string& Root() const { return fRoot; }
	/// Writes a file under Files() (leaf may hold folders that exist).
	std::string Write(const std::string& leaf, const std::string& text = "some text\n");
	/// An executable shell script outside Files().
	std::string Script(const std::string& leaf, const std::string& body);
	/// The settings file: the default record with another command line and closeWindow.
	void UseCommand(const std::vector<std::string>& words, bool closeWindow = true);

	/// Empties the launch folder (XDG_RUNTIME_DIR), so that the next start is an instance
	/// of its own, as the first start of a test is, and not a launcher handing over to one.
	void FreshRuntimeFolder();
	/// The built program started with args, optionally through a wrapper command.
	std::unique_ptr<ChildProcess> Start(const std::vector<std::string>& args,
		const std::vector<std::string>& wrapper = {});
	/// Waits for the program's main window; fails the test when it does not come.
	TopWindow WaitWindow(ChildProcess& program, bool main = true);
	/// Its main window (or the stop question) if mapped.
	bool HasWindow(ChildProcess& program, bool main = true);
	/// Waits for the end and gives the exit code (-1 when it did not end).
	int WaitExit(ChildProcess& program, int timeoutMs = kLongMs);

	/// /usr/bin/zip with its arguments, marking its end (WaitZipEnded).
	std::string MarkedZip();
	/// The same, but it first writes its pid to compressor.pid and waits at a gate.
	std::string GatedZip();
	/// Waits until the marked zip has ended; false when it did not in time.
	bool WaitZipEnded();
	/// The gated compressor's pid, once it waits at the gate (0 when it never came).
	pid_t WaitGated();
	void OpenGate();

	/// A named pipe under Files() held open for writing by the test, so that zip -FI
	/// reading it runs until EndStream(). Returns its path.
	std::string Stream(const std::string& leaf);
	void Feed(const std::string& text);
	void EndStream();
	/// Waits until folder holds an entry not in before; its name ("" when none came).
	std::string WaitForNewEntry(const std::string& folder,
		const std::map<std::string, std::string>& before);
	/// Waits, woken by changes in folder, until done() holds; false when it did not in time.
	static bool WaitInFolder(const std::string& folder, const std::function<bool()>& done,
		int timeoutMs = kLongMs);
	/// The pid of parent's child process whose command name is comm (0 when none).
	static pid_t ChildOf(pid_t parent, const std::string& comm);
	/// A process's state letter from /proc (R, S, T...), '?' when it is gone.
	static char State(pid_t pid);
	/// Waits up to timeoutMs until the process's state is state.
	static bool WaitState(pid_t pid, char state, int timeoutMs);

	/// Mounts a tmpfs of that size on Files() (root only; false otherwise). Unmounted at
	/// the test's end.
	bool MountFiles(const std::string& size);
	/// The same on any folder of the test's.
	bool MountTmpfs(const std::string& folder, const std::string& size);
	/// Remounts it read-only or read-write.
	bool RemountFiles(bool readOnly);

	/// Once the compressor has ended by a fault: the program stays with its window (the job
	/// shown as failed, saved as a picture), and closing the window ends it cleanly.
	void ExpectFailureShownThenClose(ChildProcess& program, const std::string& picture);

	/// Path -> content of every file under folder, links as "-> target".
	static std::map<std::string, std::string> Snapshot(const std::string& folder);
	/// The names stored in the archive's central directory, byte for byte, in order
	/// (zipinfo would escape control characters). Empty when it is no zip archive.
	static std::vector<std::string> ZipNames(const std::string& archive);
	/// Whether `unzip -tq` finds the archive sound.
	static bool ZipIsSound(const std::string& archive);
	/// Fails, naming the entries that differ, unless both snapshots are equal.
	static void ExpectSame(const std::map<std::string, std::string>& now,
		const std::map<std::string, std::string>& before);
	/// Names in folder other than those in keep.
	static std::vector<std::string> Extra(const std::string& folder,
		const std::map<std::string, std::string>& keep);

	X11Probe fProbe;

private:
	std::string fRoot, fFiles;
	int fStream = -1;
	std::vector<std::string> fMounts;
};

/// A fresh folder for the test's output pictures under the build folder.
std::string OutputFolder();

}  // namespace faults
