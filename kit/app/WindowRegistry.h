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

private:
	mutable std::mutex fLock;
	std::vector<Entry> fEntries;
};

}  // namespace kit
