/*
 * Keeps the process-wide map from ids to records, a bounded list of endings, and each thread's
 * pointer to its own record. A thread that spawn_thread did not make gets its id and record on its
 * first adopting CurrentThread call, and a thread_local object unregisters it when it ends. One
 * lock guards the map, the endings and the id counter. FindByName takes a stateLock while holding
 * it, so nobody may call into the registry while holding a stateLock.
 */
#include "kit/kernel/ThreadRegistry.h"

#include <climits>

namespace kit {

ThreadRegistry& ThreadRegistry::Default()
{
	// Deliberately immortal: threads that nobody joined may use it during exit.
	static ThreadRegistry* registry = new ThreadRegistry;
	return *registry;
}

thread_id ThreadRegistry::NextId()
{
	std::lock_guard guard(fLock);
	// INT32_MAX itself is never handed out, so the increment below cannot overflow.
	if (fNextId == INT32_MAX)
		return B_NO_MORE_THREADS;
	return fNextId++;
}

void ThreadRegistry::Add(const std::shared_ptr<ThreadRecord>& record)
{
	std::lock_guard guard(fLock);
	fRecords[record->id] = record;
}

std::shared_ptr<ThreadRecord> ThreadRegistry::Find(thread_id id)
{
	std::lock_guard guard(fLock);
	auto found = fRecords.find(id);
	return found == fRecords.end() ? nullptr : found->second;
}

std::shared_ptr<ThreadRecord> ThreadRegistry::FindByName(const std::string& name)
{
	std::lock_guard guard(fLock);
	std::shared_ptr<ThreadRecord> best;
	// The map has no order, so every record is looked at and the lowest id wins: of 9 and 5 with
	// the same name, 5 is returned.
	for (auto& [id, record] : fRecords) {
		std::lock_guard state(record->stateLock);
		if (record->name == name && (best == nullptr || id < best->id))
			best = record;
	}
	return best;
}

void ThreadRegistry::Remove(thread_id id, ThreadEnding ending)
{
	std::shared_ptr<ThreadRecord> dropped;
	{
		std::lock_guard guard(fLock);
		auto found = fRecords.find(id);
		if (found == fRecords.end())
			return;
		// Destroyed outside the lock: an image's destructor closes descriptors.
		dropped = std::move(found->second);
		fRecords.erase(found);
		// Filled in here, so callers may pass an ending without its id, as the adopted thread's
		// destructor does.
		ending.id = id;
		// Added under the same lock hold as the erase: whoever no longer finds the record can
		// already find its ending. The 257th ending pushes out the oldest.
		fEndings.push_back(std::move(ending));
		if (fEndings.size() > kKeptEndings)
			fEndings.pop_front();
	}
}

void ThreadRegistry::Forget(thread_id id)
{
	// Declared before the guard, so it is destroyed after the lock is released.
	std::shared_ptr<ThreadRecord> dropped;
	std::lock_guard guard(fLock);
	auto found = fRecords.find(id);
	if (found != fRecords.end()) {
		dropped = std::move(found->second);
		fRecords.erase(found);
	}
}

bool ThreadRegistry::FindEnding(thread_id id, ThreadEnding* ending)
{
	std::lock_guard guard(fLock);
	for (auto it = fEndings.rbegin(); it != fEndings.rend(); ++it) {
		if (it->id == id) {
			*ending = *it;
			return true;
		}
	}
	return false;
}

std::vector<std::shared_ptr<ThreadRecord>> ThreadRegistry::Images()
{
	std::lock_guard guard(fLock);
	std::vector<std::shared_ptr<ThreadRecord>> images;
	for (auto& [id, record] : fRecords) {
		if (record->image != nullptr)
			images.push_back(record);
	}
	return images;
}

namespace {

// Unregisters an adopted thread when it ends.
struct AdoptedThread {
	std::shared_ptr<ThreadRecord> record;
	~AdoptedThread()
	{
		if (record == nullptr)
			return;
		{
			// Released before Remove takes the registry's lock, which keeps the lock order of
			// FindByName.
			std::lock_guard state(record->stateLock);
			record->ended = true;
		}
		ThreadRegistry::Default().Remove(record->id, ThreadEnding{});
	}
};

thread_local std::shared_ptr<ThreadRecord> tCurrent;
thread_local AdoptedThread tAdopted;

}  // namespace

std::shared_ptr<ThreadRecord> CurrentThread(bool adopt)
{
	if (tCurrent != nullptr || !adopt)
		return tCurrent;
	thread_id id = ThreadRegistry::Default().NextId();
	if (id < 0)
		return nullptr;
	auto record = std::make_shared<ThreadRecord>();
	record->id = id;
	record->started = true;
	record->pthread = pthread_self();
	char name[16] = {};
	if (pthread_getname_np(pthread_self(), name, sizeof(name)) == 0)
		record->name = name;
	ThreadRegistry::Default().Add(record);
	// Only adoption fills this; SetCurrentThread leaves it alone, so the destructor does not
	// unregister spawned threads.
	tAdopted.record = record;
	tCurrent = record;
	return record;
}

void SetCurrentThread(std::shared_ptr<ThreadRecord> record)
{
	tCurrent = std::move(record);
}

}  // namespace kit
