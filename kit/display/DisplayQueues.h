// What every display backend with a thread of its own keeps for the other threads: the
// thread itself and what happens when the display ends, the table of windows, the requests
// queued for the display's thread (and the state they carry out), the windows waiting to
// be painted, and the delivery of events to windows' sinks.
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "kit/display/DisplayBackend.h"
#include "kit/display/WakeEvent.h"

namespace kit {

/// Called once, on the display's thread, when a display ends by itself (the connection to
/// its server is lost, or waiting on it fails); why says which.
using DisplayEndedHandler = std::function<void(const std::string& why)>;

/// What a display without an ended handler does when it ends: prints why and ends the
/// process, since nothing can be shown any more.
void EndProcessWithDisplay(const std::string& why);

/// Window is the backend's window state; it has at least the members handle, sink,
/// paintQueued and destroyed, the last three guarded by fLock. The backend's thread,
/// started with StartThread, sleeps on fWake and runs RunCommands and TakePaints each turn.
template <class Window>
class DisplayQueues {
protected:
	using WindowPtr = std::shared_ptr<Window>;

	/// Starts the display's thread on run.
	void StartThread(std::function<void()> run)
	{
		fThread = std::thread(std::move(run));
		fThreadId = fThread.get_id();
	}
	/// Asks the display's thread to leave its loop and waits until it has; nothing when it
	/// was never started. For the backend's destructor, before it takes its connection down.
	void StopThread()
	{
		if (fThread.joinable()) {
			AskToQuit();
			fThread.join();
		}
	}
	bool OnDisplayThread() const { return std::this_thread::get_id() == fThreadId; }

	/// Has ended called when the display ends by itself; without one,
	/// EndProcessWithDisplay.
	void SetEndedHandler(DisplayEndedHandler ended)
	{
		fEnded = ended ? std::move(ended) : DisplayEndedHandler(EndProcessWithDisplay);
	}
	/// Display thread: the display has ended by itself, as why says. Nothing more is
	/// queued or run, waiters are woken, and the ended handler is told.
	void EndDisplay(const std::string& why)
	{
		StopQueues();
		if (fEnded)
			fEnded(why);
	}

	/// Adds a window to the table under a new handle.
	WindowHandle AddWindow(const WindowPtr& window)
	{
		std::lock_guard<std::mutex> lock(fLock);
		window->handle = fNextHandle++;
		fWindows[window->handle] = window;
		return window->handle;
	}

	/// Takes the window out of the table and marks it destroyed, then waits until no
	/// call of its sink runs (unless called on the display's thread, from inside one).
	/// alsoUnderLock runs with the lock held, for the backend's own tables. Null for an
	/// unknown handle.
	template <class Extra>
	WindowPtr TakeWindow(WindowHandle handle, Extra alsoUnderLock)
	{
		std::unique_lock<std::mutex> lock(fLock);
		auto it = fWindows.find(handle);
		if (it == fWindows.end())
			return nullptr;
		WindowPtr window = it->second;
		fWindows.erase(it);
		window->destroyed = true;
		alsoUnderLock(*window);
		if (!OnDisplayThread())
			fChanged.wait(lock, [&] { return fDelivering != handle; });
		return window;
	}
	WindowPtr TakeWindow(WindowHandle handle)
	{
		return TakeWindow(handle, [](Window&) {});
	}

	WindowPtr Find(WindowHandle handle)
	{
		std::lock_guard<std::mutex> lock(fLock);
		auto it = fWindows.find(handle);
		return it == fWindows.end() ? nullptr : it->second;
	}

	/// Queues a request for the display's thread and wakes it; false once the display
	/// has ended.
	bool Queue(std::function<void()> command)
	{
		{
			std::lock_guard<std::mutex> lock(fLock);
			if (fQuitting)
				return false;
			fCommands.push_back(std::move(command));
		}
		fWake.Signal();
		return true;
	}

	/// Queues a request about one window, dropped if the window is gone by the time it
	/// would run.
	status_t QueueFor(WindowHandle handle, std::function<void(Window&)> command)
	{
		WindowPtr window = Find(handle);
		if (!window)
			return B_BAD_VALUE;
		bool queued = Queue([this, window, command = std::move(command)] {
			{
				std::lock_guard<std::mutex> lock(fLock);
				if (window->destroyed)
					return;
			}
			command(*window);
		});
		return queued ? B_OK : B_ERROR;
	}

	/// Changes the window's state with change(window) under fLock, then queues write for
	/// the display's thread, to tell the server; B_BAD_VALUE for an unknown handle.
	template <class Change>
	status_t ChangeAndQueue(WindowHandle handle, Change change, std::function<void(Window&)> write)
	{
		WindowPtr window = Find(handle);
		if (!window)
			return B_BAD_VALUE;
		{
			std::lock_guard<std::mutex> lock(fLock);
			change(*window);
		}
		return QueueFor(handle, std::move(write));
	}

	/// SetSizeLimits for a window whose limits are its members minWidth, maxWidth,
	/// minHeight and maxHeight: stores them, then queues write.
	status_t ChangeSizeLimits(WindowHandle handle, int32 minWidth, int32 maxWidth, int32 minHeight,
		int32 maxHeight, std::function<void(Window&)> write)
	{
		const auto change = [&](Window& w) {
			w.minWidth = minWidth;
			w.maxWidth = maxWidth;
			w.minHeight = minHeight;
			w.maxHeight = maxHeight;
		};
		return ChangeAndQueue(handle, change, std::move(write));
	}

	/// Present for a window whose retained buffer is its member buffer, guarded by its
	/// member bufferLock: copies the image's dirty parts in and has the window painted.
	status_t PresentToBuffer(WindowHandle handle, const uint8* pixels, int32 stride, int32 width,
		int32 height, const std::vector<IntRect>& dirty)
	{
		WindowPtr window = Find(handle);
		if (!window)
			return B_BAD_VALUE;
		{
			std::lock_guard<std::mutex> lock(window->bufferLock);
			status_t status = window->buffer.Update(pixels, stride, width, height, dirty);
			if (status != B_OK)
				return status;
		}
		if (QueuePaint(window))
			fWake.Signal();  // else the display thread has not taken the last one yet
		return B_OK;
	}

	/// Display thread: runs the requests queued so far; true if there were any.
	bool RunCommands()
	{
		std::deque<std::function<void()>> commands;
		{
			std::lock_guard<std::mutex> lock(fLock);
			commands.swap(fCommands);
		}
		for (auto& command : commands)
			command();
		return !commands.empty();
	}

	/// Has the window painted on the display thread's next turn (once, however often
	/// asked before); false when it already was queued. Does not wake the thread.
	bool QueuePaint(const WindowPtr& window)
	{
		std::lock_guard<std::mutex> lock(fLock);
		if (window->paintQueued)
			return false;
		window->paintQueued = true;
		fPaints.push_back(window);
		return true;
	}

	/// Display thread: the windows queued for a paint, in order, now no longer queued.
	std::vector<WindowPtr> TakePaints()
	{
		std::vector<WindowPtr> paints;
		std::lock_guard<std::mutex> lock(fLock);
		paints.swap(fPaints);
		for (auto& w : paints)
			w->paintQueued = false;
		return paints;
	}

	/// Whether requests or paints wait; the caller holds fLock.
	bool HasWorkLocked() const { return !fCommands.empty() || !fPaints.empty(); }

	/// Display thread: calls into the window's sink unless the window is destroyed;
	/// DestroyWindow waits for the call to end.
	void Deliver(const WindowPtr& window, const std::function<void(WindowEventSink&)>& call)
	{
		WindowEventSink* sink;
		{
			std::lock_guard<std::mutex> lock(fLock);
			if (window->destroyed || window->sink == nullptr)
				return;
			sink = window->sink;
			fDelivering = window->handle;
		}
		call(*sink);
		{
			std::lock_guard<std::mutex> lock(fLock);
			fDelivering = 0;
		}
		fChanged.notify_all();
	}

	/// Not on the display thread: asks the display's thread for a round trip and waits
	/// until it has raised fSyncsDone past this request (or the display has ended).
	void WaitForSync()
	{
		uint64_t ticket;
		{
			std::lock_guard<std::mutex> lock(fLock);
			ticket = ++fSyncsAsked;
		}
		fWake.Signal();
		std::unique_lock<std::mutex> lock(fLock);
		fChanged.wait(lock, [&] { return fSyncsDone >= ticket || fQuitting; });
	}

	/// Asks the display's thread to leave its loop, and wakes it and every waiter.
	void AskToQuit()
	{
		{
			std::lock_guard<std::mutex> lock(fLock);
			fQuitting = true;
		}
		fChanged.notify_all();
		fWake.Signal();
	}

	/// The display has ended: nothing more is queued or run, and waiters are woken.
	void StopQueues()
	{
		{
			std::lock_guard<std::mutex> lock(fLock);
			fQuitting = true;
			fCommands.clear();
			fPaints.clear();
		}
		fChanged.notify_all();
	}

	WakeEvent fWake;
	std::mutex fLock;
	std::condition_variable fChanged;
	std::map<WindowHandle, WindowPtr> fWindows;  // fLock
	std::deque<std::function<void()>> fCommands;  // fLock
	std::vector<WindowPtr> fPaints;  // fLock
	WindowHandle fNextHandle = 1;  // fLock
	WindowHandle fDelivering = 0;  // fLock: the window whose sink is being called
	uint64_t fSyncsAsked = 0;  // fLock
	uint64_t fSyncsDone = 0;  // fLock
	bool fQuitting = false;  // fLock: the destructor runs, or the display ended
	DisplayEndedHandler fEnded;
	std::thread fThread;
	std::thread::id fThreadId;
};

}  // namespace kit
