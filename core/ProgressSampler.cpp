#include "core/ProgressSampler.h"

#include <pthread.h>

#include <algorithm>
#include <chrono>

#include "core/Messages.h"
#include "core/ProgressEstimate.h"
#include "kit/app/Message.h"
#include "kit/kernel/ImageInputMeter.h"

namespace core {

struct ProgressSampler::Source {
	Source(thread_id watched, const BMessenger& target)
		: compressor(watched), view(target), meter(watched)
	{
	}

	const thread_id compressor;
	const BMessenger view;
	std::atomic<int64> total{-1};
	// The sampler's thread alone touches the rest.
	kit::ImageInputMeter meter;
	ProgressEstimate estimate;
	bool reported = false;
	int64 reportedDone = -1;
	int64 reportedTotal = -1;
	bigtime_t reportedRemaining = -1;
};

namespace {

// One tick of the sampler for one job: sends what changed.
void Sample(ProgressSampler::Source& source, bigtime_t now)
{
	const int64 done = source.meter.Sample();
	source.estimate.Add(now, done, source.total.load(std::memory_order_relaxed));
	const ProgressEstimate& estimate = source.estimate;
	// A job of unknown size is reported every tick: its view moves the bar's pulse.
	const bool changed = !source.reported || !estimate.IsTotalKnown()
		|| estimate.Done() != source.reportedDone || estimate.Total() != source.reportedTotal
		|| (estimate.Remaining() < 0) != (source.reportedRemaining < 0);
	if (!changed)
		return;
	// A compressor that has ended is the job thread's to report: a sample of it would
	// only be drawn, once, just before the end that replaces it.
	thread_info info;
	if (get_thread_info(source.compressor, &info) != B_OK)
		return;
	BMessage progress(MSG_JOB_PROGRESS);
	progress.AddInt64("done", estimate.Done());
	progress.AddInt64("total", estimate.Total());
	progress.AddDouble("fraction", estimate.Fraction());
	progress.AddInt64("remaining", estimate.Remaining());
	if (source.view.SendMessage(&progress) == B_OK) {
		source.reported = true;
		source.reportedDone = estimate.Done();
		source.reportedTotal = estimate.Total();
		source.reportedRemaining = estimate.Remaining();
	}
}

}  // namespace

ProgressSampler& ProgressSampler::Default()
{
	static ProgressSampler* sampler = new ProgressSampler;
	return *sampler;
}

ProgressSampler::Watch::Watch(thread_id compressor, const BMessenger& view, int64 total)
	: fSource(std::make_shared<Source>(compressor, view))
{
	fSource->total.store(total, std::memory_order_relaxed);
	ProgressSampler::Default().Add(fSource);
}

ProgressSampler::Watch::~Watch()
{
	ProgressSampler::Default().Remove(fSource);
}

void ProgressSampler::Watch::SetTotal(int64 bytes)
{
	fSource->total.store(bytes, std::memory_order_relaxed);
}

int32 ProgressSampler::CountWatched()
{
	std::lock_guard<std::mutex> guard(fLock);
	return static_cast<int32>(fSources.size());
}

void ProgressSampler::Add(const std::shared_ptr<Source>& source)
{
	std::lock_guard<std::mutex> guard(fLock);
	fSources.push_back(source);
	if (fRunning)
		return;
	// Detached: it ends by itself once no job is left, touching nothing but this
	// immortal sampler, and a later job starts another.
	fRunning = true;
	std::thread(&ProgressSampler::Run, this).detach();
}

void ProgressSampler::Remove(const std::shared_ptr<Source>& source)
{
	std::lock_guard<std::mutex> guard(fLock);
	std::erase(fSources, source);
	fChanged.notify_all();
}

void ProgressSampler::Run()
{
	pthread_setname_np(pthread_self(), "ProgressSample");
	using Clock = std::chrono::steady_clock;
	std::unique_lock<std::mutex> lock(fLock);
	Clock::time_point next = Clock::now();
	while (!fSources.empty()) {
		// Sampled outside the lock, so that a job that ends is never held up.
		std::vector<std::shared_ptr<Source>> sources = fSources;
		lock.unlock();
		const bigtime_t now = system_time();
		for (const std::shared_ptr<Source>& source : sources)
			Sample(*source, now);
		sources.clear();
		lock.lock();
		// On a fixed beat; a late turn does not make the next ones late.
		next += std::chrono::microseconds(kPeriod);
		if (next < Clock::now())
			next = Clock::now() + std::chrono::microseconds(kPeriod);
		fChanged.wait_until(lock, next, [this] { return fSources.empty(); });
	}
	fRunning = false;
}

}  // namespace core
