// Shared fixtures of the views' tests: job requests and settings records over real files,
// a window that stands in for the main window, and a progress view that keeps a journal
// of what it handled.
#pragma once

#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "core/testing/TestFolder.h"
#include "kit/app/Message.h"
#include "kit/interface/testing/InterfaceTesting.h"
#include "kit/interface/Window.h"
#include "views/ACompressView.h"

namespace views::test {

/// A job request for the leaves in folder, with "dir_ref" the folder.
BMessage JobRequestFor(const std::string& folder, const std::vector<std::string>& leaves);

/// The default settings record with closeWindow and, when not empty, the compressor
/// command words in place of "arg_v".
BMessage SettingsWith(bool closeWindow, const std::vector<std::string>& argv = {});

/// The path of a fixture under views/testing.
std::string Fixture(const std::string& leaf);

/// What the progress view showed after each message it handled.
struct Shown {
	uint32 what = 0;
	std::string title;
	std::string status;
	std::string button;
};

/// Outlives its view, so the test can wait on it while the window deletes the view.
class Journal {
public:
	void Add(const Shown& shown);
	/// Waits (up to 20 s) until a message of that code was handled; false on timeout.
	bool WaitFor(uint32 what);
	std::vector<Shown> Entries();
	/// The last entry for what (an empty one when there is none).
	Shown Last(uint32 what);

private:
	std::mutex fLock;
	std::condition_variable fChanged;
	std::vector<Shown> fEntries;
};

/// An ACompressView that notes in a journal what it showed after each message.
class WatchedView : public ACompressView {
public:
	WatchedView(BMessage* jobRequest, BMessage* settings, std::shared_ptr<Journal> journal);
	void MessageReceived(BMessage* message) override;

private:
	std::shared_ptr<Journal> fJournal;
};

/// Stands in for the main window: a request with "view" removes and deletes that view;
/// without it the children are laid out again at their preferred sizes, stacked and as
/// wide as the widest, as the main window does.
class HostWindow : public BWindow {
public:
	HostWindow();
	void MessageReceived(BMessage* message) override;

	/// Removal requests so far: true for one with "view", false for a relayout.
	std::vector<bool> Requests();
	/// Waits (up to 20 s) until count requests have arrived.
	bool WaitForRequests(size_t count);

private:
	void LayOut();

	std::mutex fLock;
	std::condition_variable fChanged;
	std::vector<bool> fRequests;
};

/// Waits (up to 10 s) until a window transient for parent is shown, and gives it.
/// The display has no event for a new window, so this looks again every few
/// milliseconds; it is for tests only.
kit::WindowHandle WaitForDialogOf(BWindow* parent);
/// Whether a shown window is transient for parent now.
bool HasDialog(BWindow* parent);

/// A named pipe in folder, held open for reading and writing by the test so that a
/// script can write to it or read from it whenever it gets there.
class Pipe {
public:
	explicit Pipe(const std::string& path);
	~Pipe();
	Pipe(const Pipe&) = delete;
	Pipe& operator=(const Pipe&) = delete;

	const std::string& Path() const { return fPath; }
	/// Waits (up to 20 s) for a line; empty on timeout.
	std::string ReadLine();
	void WriteLine(const std::string& line);

private:
	std::string fPath;
	int fFd = -1;
};

}  // namespace views::test
