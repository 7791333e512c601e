// Maps thread ids (threads and images) onto their records.
#pragma once

#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "kit/kernel/ThreadRecord.h"

namespace kit {

/// How an id ended: kept for a while after its record has gone, so that a wait that
/// comes late still learns the result.
struct ThreadEnding {
	thread_id id = 0;
	status_t exitValue = 0;
	/// For an image: the exit status, or -1 when a signal ended it.
	int exitStatus = -1;
	/// For an image: the signal that ended it, or 0.
	int termSignal = 0;
	/// For an image: what its captured streams said.
	image_output output;
	bool isImage = false;
};

/// One per process and never destroyed, since detached threads may still run while the
/// process exits. Ids are handed out from 1 upwards and never reused.
class ThreadRegistry {
public:
	static ThreadRegistry& Default();

	thread_id NextId();
	void Add(const std::shared_ptr<ThreadRecord>& record);
	/// Null when the id is unknown or has ended.
	std::shared_ptr<ThreadRecord> Find(thread_id id);
	/// The first live record with this name, or null.
	std::shared_ptr<ThreadRecord> FindByName(const std::string& name);
	/// Removes the id and remembers its ending (at most kKeptEndings of them).
	void Remove(thread_id id, ThreadEnding ending);
	/// Removes an id that never really existed (a failed start); keeps no ending.
	void Forget(thread_id id);
	bool FindEnding(thread_id id, ThreadEnding* ending);
	/// The records of live images.
	std::vector<std::shared_ptr<ThreadRecord>> Images();

	static constexpr size_t kKeptEndings = 256;

private:
	ThreadRegistry() = default;

	std::mutex fLock;
	thread_id fNextId = 1;
	std::unordered_map<thread_id, std::shared_ptr<ThreadRecord>> fRecords;
	std::deque<ThreadEnding> fEndings;
};

/// The calling thread's record; a thread not made by spawn_thread gets one (and an id)
/// when adopt is true, and is forgotten again when it ends.
std::shared_ptr<ThreadRecord> CurrentThread(bool adopt);
/// Called by the trampoline of spawn_thread before anything else.
void SetCurrentThread(std::shared_ptr<ThreadRecord> record);

}  // namespace kit
