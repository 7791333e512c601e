// One compression job: the archive name it holds, its job thread and its compressor.
#pragma once

#include <memory>

#include "core/StopQuestion.h"
#include "kit/app/Message.h"
#include "kit/app/Messenger.h"
#include "kit/kernel/OS.h"
#include "kit/storage/Path.h"

namespace core {

/// Owned by one progress view (ACompressView keeps it as a member, fJob); the job thread
/// works from copies of its own and shares only a small locked state with it, so the
/// thread never touches the view. The view's members wrap it:
///   GenerateAName(path):  fJob.GenerateAName(*fJobRequest, fRefCount, *fSettings, path)
///   AttachedToWindow:     fJob.Start(*fJobRequest, *fSettings, BMessenger(this), &fJobThread)
///   GetCompressThread():  CompressJob::GetCompressThread(fCompressorThread)
///   Stop():               fJob.Stop(fCompressorThread, question)
///   DetachedFromWindow:   fJob.EndOnDetach()
/// The job thread reports MSG_COMPRESSOR_STARTED ("thread_id"), then either
/// MSG_COMPRESSION_FINISHED ("ArchiveName": the name the archive was published under,
/// the next free one when the chosen name was taken meanwhile) or MSG_COMPRESSION_FAILED
/// ("reason"); a job that was stopped or whose view has gone ends without a message.
/// The compressor writes into a work folder of the job's own (core::WorkFolder) and each
/// entry goes by its path from the job's folder; entries outside it, or missing, fail
/// the job before the compressor starts.
class CompressJob {
public:
	CompressJob();
	/// Ends a job still running as EndOnDetach does; never waits.
	~CompressJob();
	CompressJob(const CompressJob&) = delete;
	CompressJob& operator=(const CompressJob&) = delete;

	/// Sets *path to a free archive path in the request's folder and reserves it for this
	/// job until the job ends (JobRequest::ChooseArchiveName). When no name can be had
	/// *path is unset (its Leaf() is null: store "" as "ArchiveName") and the job, once
	/// started, fails with the reason.
	void GenerateAName(const BMessage& jobRequest, int32 refCount, const BMessage& settings,
		BPath* path);

	/// Starts the job thread "CompressWatcher" with copies of the request (which holds
	/// "ArchiveName") and the settings; it reports to view. Only once per job, and not
	/// after EndOnDetach. *jobThread gets the thread's id.
	status_t Start(const BMessage& jobRequest, const BMessage& settings, const BMessenger& view,
		thread_id* jobThread);

	/// compressorThread when it still runs (get_thread_info succeeds), otherwise 0.
	static thread_id GetCompressThread(thread_id compressorThread);

	/// Asks whether to stop, with the compressor suspended while question is open. True
	/// when the job may go away: no compressor reported or still running, or the user
	/// chose "Stop" (the compressor gets SIGTERM; the partial archive, which is only ever
	/// in the job's work folder, goes with that folder once the compressor has ended).
	/// False when the user chose to keep going; the compressor is then resumed.
	bool Stop(thread_id compressorThread, StopQuestion& question);

	/// Ends the job because its view leaves the window, without blocking: a compressor
	/// that runs (reported or not) gets SIGTERM; the job thread removes its work folder
	/// after the compressor has ended, sends nothing and lets the name go. A job that has
	/// ended already is left as it is.
	void EndOnDetach();

	/// True from Start until the job has ended or been given up, whether or not its
	/// compressor has been reported yet.
	bool IsRunning() const;

	/// The full archive path this job reserved (once finished, the one it was published
	/// under), or "" when none.
	std::string ArchivePath() const;

	/// Ends every job at once, as Stop ends one but without asking, from any thread: each
	/// running compressor's group gets SIGTERM and SIGCONT (it may be suspended by a
	/// question), jobs not started yet never start, and each job thread removes its partial
	/// archive once its compressor has ended; no job reports to its view any more.
	static void EndAll();
	/// For the program's end, after the application's loop: waits up to timeout for every
	/// job thread to end; compressors still running then are killed and their threads
	/// given as long again. True when no job thread is left.
	static bool WaitForJobs(bigtime_t timeout);
	/// Job threads that have been started and have not ended.
	static int32 CountRunningJobs();

	/// The job thread's function; data is the thread's own job (made by Start).
	static int32 Compress(void* data);

	struct State;

private:
	std::shared_ptr<State> fState;
};

}  // namespace core
