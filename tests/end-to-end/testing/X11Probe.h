// What the end-to-end tests see of the program on the X server: its top-level windows,
// their places and sizes, and the window manager's close request.
#pragma once

#include <sys/types.h>
#include <xcb/xcb.h>

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace shell_test {

struct TopWindow {
	xcb_window_t id = 0;
	std::string title;
	int x = 0, y = 0, width = 0, height = 0;
};

/// Whether title is the program's main window's: "Quindral", or "42 % – Quindral" while
/// jobs run (the stop question has no title).
inline bool IsMainTitle(const std::string& title)
{
	const std::string suffix = " \xE2\x80\x93 Quindral";
	return title == "Quindral"
		|| (title.size() > suffix.size()
			&& title.compare(title.size() - suffix.size(), suffix.size(), suffix) == 0);
}

class X11Probe {
public:
	/// Connects to $DISPLAY and listens to the root window's structure changes.
	X11Probe();
	~X11Probe();
	X11Probe(const X11Probe&) = delete;
	X11Probe& operator=(const X11Probe&) = delete;

	bool IsConnected() const { return fConnection != nullptr; }
	/// The mapped top-level windows whose _NET_WM_PID is pid.
	std::vector<TopWindow> WindowsOf(pid_t pid);
	/// The first of those that is the main window (IsMainTitle), or with main false the
	/// first that is not (a question); none while there is none.
	std::optional<TopWindow> WindowOf(pid_t pid, bool main = true);
	/// The same among the windows a window manager manages (_NET_CLIENT_LIST): under a
	/// manager the program's windows are children of its frames, not of the root.
	std::vector<TopWindow> ManagedWindowsOf(pid_t pid);
	/// Whether a window manager runs (_NET_SUPPORTING_WM_CHECK).
	bool HasWindowManager();
	/// The window manager's active window, 0 for none.
	xcb_window_t ActiveWindow();
	/// The window manager's frame around a managed window: its ancestor below the root.
	xcb_window_t FrameOf(xcb_window_t window);
	/// Left, right, top and bottom of the frame the manager puts around window; empty
	/// when it says none.
	std::vector<uint32_t> FrameExtents(xcb_window_t window);
	/// _NET_CLOSE_WINDOW, as a task bar asks the window manager to close a window.
	void RequestClose(xcb_window_t window);
	/// Waits, woken by the server's events (and by wakeFd becoming readable), until test
	/// holds or timeoutMs has passed.
	bool WaitFor(const std::function<bool()>& test, int timeoutMs = 10000, int wakeFd = -1);
	/// Every height the server has reported for a top-level window since the probe
	/// connected, in order: a size held only between two looks is still seen here.
	std::vector<int> HeightsSeen(xcb_window_t window);
	/// The _NET_ACTIVE_WINDOW requests sent to the root since the probe connected: the
	/// window each asked for and the time it gave.
	struct Activation {
		xcb_window_t window;
		uint32_t time;
	};
	std::vector<Activation> ActivationRequests();
	/// Whether the window shows more than one colour: the program has painted it.
	bool IsPainted(xcb_window_t window);
	/// Maps a plain window of another program there; it is destroyed with the probe.
	xcb_window_t MapWindow(int x, int y, int width, int height);
	/// The top-level window stacked highest of those mapped.
	xcb_window_t Topmost();
	/// The window that has the keyboard.
	xcb_window_t Focus();
	/// Waits, woken by the window's focus events, until it has the keyboard.
	bool WaitFocus(xcb_window_t window, int timeoutMs = 5000);
	/// Waits up to five seconds for IsPainted.
	bool WaitPainted(xcb_window_t window);
	/// WM_DELETE_WINDOW, as a window manager sends it for the close button.
	void SendDelete(xcb_window_t window);
	/// Waits until the program that owns window has handled every event the server sent
	/// it before this call: a drag without types enters window and the wait ends on the
	/// program's answer to its position, which its display gives only after the events
	/// that came before (a move it must have taken in before a signal ends it).
	bool WaitEventsTaken(xcb_window_t window, int timeoutMs = 10000);

private:
	xcb_atom_t Atom(const char* name);
	std::string Title(xcb_window_t window);
	std::optional<TopWindow> Describe(xcb_window_t window, pid_t pid);
	std::vector<xcb_window_t> RootWindows(const char* property);
	void SendClientMessage(xcb_window_t destination, xcb_window_t window, xcb_atom_t type,
		uint32_t first, uint32_t second, uint32_t mask);
	/// Takes the queued events in; true when there were any.
	bool ReadEvents();

	xcb_connection_t* fConnection = nullptr;
	xcb_window_t fRoot = 0;
	std::map<xcb_window_t, std::vector<int>> fHeights;
	std::vector<xcb_window_t> fOwnWindows;
	xcb_atom_t fActiveWindowAtom = 0;
	std::vector<Activation> fActivations;
	xcb_atom_t fDragStatusAtom = 0;
	std::vector<xcb_window_t> fDragAnswers;  // the windows that answered a drag's position
};

/// Runs a command through the shell; its exit status.
int Shell(const std::string& command);
/// Runs a command through the shell; what it wrote to its standard output.
std::string Output(const std::string& command);
/// $QUINDRAL_BINARY_DIR/test-output, made if needed: where the tests leave their pictures.
std::string OutputFolder();
/// Saves a window's picture as PNG.
bool Screenshot(xcb_window_t window, const std::string& path);

}  // namespace shell_test
