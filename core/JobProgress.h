// What a running job does to show its progress: it finds its size beside the compressor
// and has the program's sampler watch the compressor.
#pragma once

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "core/ProgressSampler.h"
#include "kit/app/Message.h"

namespace core {

/// Made by the job thread once the compressor runs, ended when it has ended. The size
/// walk (SumInputSize of the job's entries) runs on a thread of its own at low
/// priority, so that it never holds up the compressor, and hands its result to the
/// sampler's watch; until then the view shows a pulse. A size known already (a
/// selection without folders) needs no walk and no thread.
class JobProgress {
public:
	/// names are the entries as the compressor is given them, relative to folder.
	/// knownSize is the entries' size when it is known already, else -1.
	JobProgress(thread_id compressor, const BMessenger& view, const std::string& folder,
		const std::vector<std::string>& names, int64 knownSize = -1);
	/// Stops the walk if it still runs (it notices at its next entry) and waits for it.
	~JobProgress();
	JobProgress(const JobProgress&) = delete;
	JobProgress& operator=(const JobProgress&) = delete;

private:
	void Walk(std::string folder, std::vector<std::string> names);

	ProgressSampler::Watch fWatch;
	std::atomic<bool> fStop{false};
	std::thread fWalk;
};

}  // namespace core
