// The windows the application knows, in the order they registered. Each entry keeps a
// messenger so that a window can be locked safely from another thread.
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
	void Add(BWindow* window, BLooper* looper);
	void Remove(BWindow* window);
	std::vector<Entry> Snapshot() const;
	/// The first window other than except that the calling thread holds locked, or null:
	/// a window that the thread acts for though it is not the window's own thread.
	BWindow* LockedByCaller(const BWindow* except = nullptr) const;

private:
	mutable std::mutex fLock;
	std::vector<Entry> fEntries;
};

}  // namespace kit
