// Watches the compressors of running jobs and tells their views how far they are.
#pragma once

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "kit/app/Messenger.h"
#include "kit/kernel/OS.h"

namespace core {

/// One thread for the whole program, sleeping between samples kPeriod apart, and not
/// running at all while no job is watched. Each sample reads what each compressor has
/// read so far (kit::ImageInputMeter) and, when something a user would see changed, sends
/// the job's view MSG_JOB_PROGRESS:
///   "done"      int64   bytes read so far
///   "total"     int64   bytes in all, -1 while the size is being found
///   "fraction"  double  0..1, never less than in an earlier message of the job
///   "remaining" int64   microseconds left, -1 until the estimate is steady
class ProgressSampler {
public:
	struct Source;

	/// The sampler of the program. Deliberately immortal: a job thread may end its watch
	/// while the program exits.
	static ProgressSampler& Default();

	/// Watches compressor for view until the handle goes. SetTotal gives its size.
	class Watch {
	public:
		/// total is the job's size when it is known from the start, else -1.
		Watch(thread_id compressor, const BMessenger& view, int64 total = -1);
		~Watch();
		Watch(const Watch&) = delete;
		Watch& operator=(const Watch&) = delete;
		/// From any thread; -1 leaves it unknown.
		void SetTotal(int64 bytes);

	private:
		std::shared_ptr<Source> fSource;
	};

	/// Jobs watched now.
	int32 CountWatched();

	static constexpr bigtime_t kPeriod = 200'000;

private:
	ProgressSampler() = default;
	void Add(const std::shared_ptr<Source>& source);
	void Remove(const std::shared_ptr<Source>& source);
	void Run();

	std::mutex fLock;
	std::condition_variable fChanged;
	std::vector<std::shared_ptr<Source>> fSources;
	bool fRunning = false;
};

}  // namespace core
