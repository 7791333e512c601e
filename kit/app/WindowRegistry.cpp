#include "kit/app/WindowRegistry.h"

#include "kit/app/Looper.h"

namespace kit {

WindowRegistry& WindowRegistry::Default()
{
	static WindowRegistry* registry = new WindowRegistry;
	return *registry;
}

void WindowRegistry::Add(BWindow* window, BLooper* looper)
{
	std::lock_guard<std::mutex> guard(fLock);
	for (const Entry& entry : fEntries) {
		if (entry.window == window)
			return;
	}
	fEntries.push_back(Entry{window, looper, BMessenger(looper)});
}

void WindowRegistry::Remove(BWindow* window)
{
	std::lock_guard<std::mutex> guard(fLock);
	for (auto it = fEntries.begin(); it != fEntries.end(); ++it) {
		if (it->window == window) {
			fEntries.erase(it);
			return;
		}
	}
}

std::vector<WindowRegistry::Entry> WindowRegistry::Snapshot() const
{
	std::lock_guard<std::mutex> guard(fLock);
	return fEntries;
}

BWindow* WindowRegistry::LockedByCaller(const BWindow* except) const
{
	// Under the registry's lock no listed window can get past its removal, so its
	// looper part is alive while asked.
	std::lock_guard<std::mutex> guard(fLock);
	for (const Entry& entry : fEntries) {
		if (entry.window != except && entry.looper->IsLocked())
			return entry.window;
	}
	return nullptr;
}

}  // namespace kit
