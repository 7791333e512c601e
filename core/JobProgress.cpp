#include "core/JobProgress.h"

#include <pthread.h>

#include <utility>

#include "core/InputSize.h"
#include "kit/kernel/Priority.h"
#include "kit/storage/EntryRef.h"

namespace core {

JobProgress::JobProgress(thread_id compressor, const BMessenger& view, const std::string& folder,
	const BMessage& request)
	: fWatch(compressor, view)
{
	std::vector<std::string> names;
	entry_ref ref;
	for (int32 i = 0; request.FindRef("refs", i, &ref) == B_OK; i++)
		names.push_back(ref.name);
	fWalk = std::thread(&JobProgress::Walk, this, folder, std::move(names));
}

JobProgress::~JobProgress()
{
	fStop.store(true);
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
