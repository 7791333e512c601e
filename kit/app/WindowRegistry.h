// The windows the application knows, in the order they registered. BWindow registers
// itself here; the app kit knows a window only by its pointer and by the looper it is.
// Each entry keeps a messenger so that a window can be locked safely from another thread.
#pragma once

#include <mutex>
#include <vector>

#include "kit/app/Messenger.h"

class BWindow;
class BLooper;

namespace kit {

class WindowRegistry {
public:
	struct Entry {
		BWindow* window;
		BLooper* looper;
		BMessenger messenger;
	};

	static WindowRegistry& Default();
	/// Adds a window at the end (once); looper is the same object seen as a BLooper.
	void Add(BWindow* window, BLooper* looper);
	/// Removes a window (no effect when it is not listed). Called from the window's
	/// destructor.
	void Remove(BWindow* window);
	/// The windows listed now.
	std::vector<Entry> Snapshot() const;
	/// The first window other than except that the calling thread holds locked, or null:
	/// a window that the thread acts for though it is not the window's own thread.
	BWindow* LockedByCaller(const BWindow* except = nullptr) const;

private:
	mutable std::mutex fLock;
	std::vector<Entry> fEntries;
};

}  // namespace kit
