/*
 * Ties a compressor's progress watch to an optional background thread that measures the input.
 */
#include "core/JobProgress.h"

#include <pthread.h>

#include <utility>

#include "core/InputSize.h"
#include "kit/kernel/Priority.h"
#include "kit/storage/EntryRef.h"

namespace core {

JobProgress::JobProgress(thread_id compressor, const BMessenger& view, const std::string& folder,
	const std::vector<std::string>& names, int64 knownSize)
	: fWatch(compressor, view, knownSize)
{
	if (knownSize < 0)
		fWalk = std::thread(&JobProgress::Walk, this, folder, names);
}

JobProgress::~JobProgress()
{
	// Set before the join, or the destructor would wait for the whole walk; fWatch outlives the
	// thread because members are destroyed after this body.
	fStop.store(true);
	if (fWalk.joinable())
		fWalk.join();
}

void JobProgress::Walk(std::string folder, std::vector<std::string> names)
{
	pthread_setname_np(pthread_self(), "SizeWalk");
	kit::ApplyCallingThreadPriority(B_LOW_PRIORITY);
	const int64 total = SumInputSize(folder, names, fStop);
	if (total >= 0)
		fWatch.SetTotal(total);
}

}  // namespace core
