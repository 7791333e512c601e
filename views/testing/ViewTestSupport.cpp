/*
 * Gives view tests ready-made messages, a window to host views and ways to wait for what other
 * threads do. WatchedView notes in a Journal what it shows after each message, HostWindow carries
 * out and records removal requests, and Pipe passes lines through a named pipe. Journal and
 * HostWindow guard their lists with a lock and wake waiters on each addition; their waits give up
 * after 20 seconds and return false.
 */
#include "views/testing/ViewTestSupport.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <stdexcept>
#include <thread>

#include "core/JobRequest.h"
#include "core/Messages.h"
#include "core/SettingsStore.h"
#include "kit/app/AppDefs.h"
#include "kit/interface/Button.h"
#include "kit/interface/StringView.h"
#include "kit/storage/EntryRef.h"
#include "kit/support/testing/WaitUntil.h"

namespace views::test {

using namespace std::chrono_literals;

// A leaf that yields no ref is left out without an error, so the request can hold fewer refs than
// there are leaves.
BMessage JobRequestFor(const std::string& folder, const std::vector<std::string>& leaves)
{
	BMessage request(B_REFS_RECEIVED);
	for (const std::string& leaf : leaves) {
		entry_ref ref;
		if (get_ref_for_path((folder + "/" + leaf).c_str(), &ref) == B_OK)
			request.AddRef("refs", &ref);
	}
	entry_ref dir;
	if (get_ref_for_path(folder.c_str(), &dir) == B_OK)
		request.AddRef("dir_ref", &dir);
	return request;
}

BMessage SettingsWith(bool closeWindow, const std::vector<std::string>& argv)
{
	BMessage settings;
	core::SettingsStore::AddDefaults(settings);
	settings.ReplaceBool("closeWindow", closeWindow);
	if (!argv.empty()) {
		// AddString appends to a name, so without this the given words would follow the default
		// ones. An empty argv keeps the defaults.
		settings.RemoveName("arg_v");
		for (const std::string& word : argv)
			settings.AddString("arg_v", word);
	}
	return settings;
}

std::string Fixture(const std::string& leaf)
{
	return std::string(VIEWS_TEST_FIXTURES) + "/" + leaf;
}

void Journal::Add(const Shown& shown)
{
	std::lock_guard<std::mutex> hold(fLock);
	fEntries.push_back(shown);
	fChanged.notify_all();
}

bool Journal::WaitFor(uint32 what)
{
	std::unique_lock<std::mutex> hold(fLock);
	// The condition is checked before waiting, so a message noted before the call counts at once.
	return fChanged.wait_for(hold, 20s, [&] {
		for (const Shown& shown : fEntries) {
			if (shown.what == what)
				return true;
		}
		return false;
	});
}

std::vector<Shown> Journal::Entries()
{
	std::lock_guard<std::mutex> hold(fLock);
	return fEntries;
}

// Searches from the newest entry back; a default Shown comes back when there is none.
Shown Journal::Last(uint32 what)
{
	std::lock_guard<std::mutex> hold(fLock);
	for (auto it = fEntries.rbegin(); it != fEntries.rend(); ++it) {
		if (it->what == what)
			return *it;
	}
	return Shown();
}

// The journal is shared so that the test can read it after the view has been deleted.
WatchedView::WatchedView(BMessage* jobRequest, BMessage* settings, std::shared_ptr<Journal> journal)
	: ACompressView(jobRequest, settings), fJournal(std::move(journal))
{
}

void WatchedView::MessageReceived(BMessage* message)
{
	uint32 what = message->what;
	// The view may be gone once the window has handled a removal; note first what the
	// handling left on screen.
	ACompressView::MessageReceived(message);
	fJournal->Add(Shown{what, fTitle->Text(), fStatus->Text(),
		fButton->Label() != nullptr ? fButton->Label() : ""});
}

HostWindow::HostWindow()
	: BWindow(BRect(100, 100, 599, 299), "host", B_TITLED_WINDOW,
		B_NOT_RESIZABLE | B_ASYNCHRONOUS_CONTROLS)
{
}

void HostWindow::MessageReceived(BMessage* message)
{
	if (message->what != MSG_REMOVE_VIEW) {
		BWindow::MessageReceived(message);
		return;
	}
	void* pointer = nullptr;
	bool hasView = message->FindPointer("view", &pointer) == B_OK;
	if (hasView) {
		// Only a view that is still a child: a second request must not delete it again.
		for (int32 i = 0; BView* child = ChildAt(i); i++) {
			// The pointer is only compared until a child matches, since it may name a view that is
			// already gone.
			if (child == pointer) {
				child->RemoveSelf();
				delete child;
				break;
			}
		}
	}
	// Laid out before the request is recorded, so a test woken by WaitForRequests finds the views
	// in place. A request without a view is recorded too, as false.
	LayOut();
	std::lock_guard<std::mutex> hold(fLock);
	fRequests.push_back(hasView);
	fChanged.notify_all();
}

void HostWindow::LayOut()
{
	float width = 0;
	float top = 0;
	for (int32 i = 0; BView* child = ChildAt(i); i++) {
		float w, h;
		child->GetPreferredSize(&w, &h);
		child->MoveTo(0, top);
		width = std::max(width, w);
		top += h;
	}
	if (CountChildren() > 0)
		ResizeTo(width, top);
	// A second pass, because the common width is known only after the first: views that prefer 300
	// and 400 both become 400 wide.
	for (int32 i = 0; BView* child = ChildAt(i); i++) {
		float w, h;
		child->GetPreferredSize(&w, &h);
		child->ResizeTo(width, h);
	}
}

std::vector<bool> HostWindow::Requests()
{
	std::lock_guard<std::mutex> hold(fLock);
	return fRequests;
}

// count is the total since the window was made, not the number of further requests.
bool HostWindow::WaitForRequests(size_t count)
{
	std::unique_lock<std::mutex> hold(fLock);
	return fChanged.wait_for(hold, 20s, [&] { return fRequests.size() >= count; });
}

bool HasDialog(BWindow* parent)
{
	kit::WindowHandle handle = kit::testing::HandleOf(parent);
	for (const auto& info : kit::testing::Headless().Windows()) {
		if (info.transientFor == handle && info.visible)
			return true;
	}
	return false;
}

// Returns 0 when no visible dialog of parent turned up in time.
kit::WindowHandle WaitForDialogOf(BWindow* parent)
{
	const kit::WindowHandle handle = kit::testing::HandleOf(parent);
	kit::WindowHandle dialog = 0;
	kit::testing::WaitUntil([&] {
		for (const auto& info : kit::testing::Headless().Windows()) {
			if (info.transientFor == handle && info.visible) {
				dialog = info.handle;
				return true;
			}
		}
		return false;
	});
	return dialog;
}

Pipe::Pipe(const std::string& path) : fPath(path)
{
	if (mkfifo(path.c_str(), 0600) != 0)
		throw std::runtime_error("cannot make " + path);
	// Open for both ends: neither side ever waits for the other to open it.
	fFd = open(path.c_str(), O_RDWR | O_CLOEXEC);
	if (fFd < 0)
		throw std::runtime_error("cannot open " + path);
}

// Closes the descriptor only; the pipe's file stays in its folder.
Pipe::~Pipe()
{
	if (fFd >= 0)
		close(fFd);
}

// Returns "" on a timeout or a read error, dropping what was read of the line; an empty line gives
// the same result.
std::string Pipe::ReadLine()
{
	std::string line;
	// One deadline for the whole line: bytes that trickle in do not extend it.
	auto deadline = std::chrono::steady_clock::now() + 20s;
	while (true) {
		auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
			deadline - std::chrono::steady_clock::now());
		pollfd wait{fFd, POLLIN, 0};
		if (left.count() <= 0 || poll(&wait, 1, int(left.count())) <= 0)
			return "";
		char c;
		// Read byte by byte so that nothing after the newline is taken; it stays in the pipe for
		// the next call.
		if (read(fFd, &c, 1) != 1)
			return "";
		if (c == '\n')
			return line;
		line += c;
	}
}

void Pipe::WriteLine(const std::string& line)
{
	std::string bytes = line + "\n";
	// A partial write counts as a failure too, as the reader would be left with an unfinished
	// line.
	if (write(fFd, bytes.data(), bytes.size()) != ssize_t(bytes.size()))
		throw std::runtime_error("cannot write to " + fPath);
}

}  // namespace views::test
