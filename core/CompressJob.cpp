#include "core/CompressJob.h"

#include <unistd.h>

#include <condition_variable>
#include <csignal>
#include <cstring>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "core/CommandLine.h"
#include "core/FailureReason.h"
#include "core/JobProgress.h"
#include "core/JobReport.h"
#include "core/JobRequest.h"
#include "core/Messages.h"
#include "core/NameReservation.h"
#include "core/SelectionLook.h"
#include "core/WorkFolder.h"
#include "kit/kernel/ThreadControl.h"
#include "kit/storage/Entry.h"
#include "kit/storage/Mime.h"
#include "kit/support/Translation.h"

extern char** environ;

namespace core {

struct CompressJob::State {
	enum class Phase { kBuilt, kStarting, kRunning, kEnded };

	mutable std::mutex lock;
	// Written before the job thread starts, read-only afterwards.
	std::string nameError;
	FolderId folder;
	// Guarded by lock: the job thread changes it when the name was taken meanwhile.
	std::string archivePath;
	// Guarded by lock.
	NameReservation reservation;
	Phase phase = Phase::kBuilt;
	thread_id compressor = 0;
	// Stopped by the user, or the view has gone: the thread sends nothing more.
	bool abandoned = false;
};

namespace {

// The job threads that run, so that the program's end can let them finish.
class RunningJobs {
public:
	static RunningJobs& Default()
	{
		// Deliberately immortal: a job thread may still end while the program exits.
		static RunningJobs* jobs = new RunningJobs;
		return *jobs;
	}

	void Add(thread_id thread, std::shared_ptr<CompressJob::State> state)
	{
		std::lock_guard<std::mutex> guard(fLock);
		fJobs.emplace(thread, std::move(state));
	}

	void Remove(thread_id thread)
	{
		std::lock_guard<std::mutex> guard(fLock);
		fJobs.erase(thread);
		fChanged.notify_all();
	}

	int32 Count()
	{
		std::lock_guard<std::mutex> guard(fLock);
		return static_cast<int32>(fJobs.size());
	}

	bool WaitUntilEmpty(bigtime_t timeout)
	{
		std::unique_lock<std::mutex> lock(fLock);
		return kit::InterruptibleWait(fChanged, lock, timeout, [this] { return fJobs.empty(); });
	}

	// Abandons every job and names the compressors that run, to be killed by the caller
	// with no lock held.
	std::vector<thread_id> AbandonAll()
	{
		std::vector<thread_id> compressors;
		std::lock_guard<std::mutex> guard(fLock);
		for (auto& [thread, state] : fJobs) {
			std::lock_guard<std::mutex> stateGuard(state->lock);
			if (state->phase == CompressJob::State::Phase::kEnded)
				continue;
			if (state->phase == CompressJob::State::Phase::kRunning) {
				// One that has ended by itself is left to finish its archive.
				if (CompressJob::GetCompressThread(state->compressor) == 0)
					continue;
				compressors.push_back(state->compressor);
			}
			state->abandoned = true;
		}
		return compressors;
	}

private:
	std::mutex fLock;
	std::condition_variable fChanged;
	std::unordered_map<thread_id, std::shared_ptr<CompressJob::State>> fJobs;
};

// What the job thread owns: its own copies, and the state shared with the view.
struct JobThreadData {
	std::shared_ptr<CompressJob::State> state;
	BMessage request;
	BMessage settings;
	BMessenger view;
	thread_id thread = 0;
};

// Removes the thread from RunningJobs however it ends, a kill included.
class RunningGuard {
public:
	explicit RunningGuard(thread_id thread) : fThread(thread) {}
	~RunningGuard() { RunningJobs::Default().Remove(fThread); }
	RunningGuard(const RunningGuard&) = delete;
	RunningGuard& operator=(const RunningGuard&) = delete;

private:
	thread_id fThread;
};

std::string EndingReason(int exitStatus, int termSignal, const std::string& errorLine)
{
	if (!errorLine.empty())
		return errorLine;
	if (termSignal != 0) {
		const char* name = sigdescr_np(termSignal);  // unlike strsignal, thread-safe
		// TRANSLATORS: why a compressor ended; the signal's number and its English name.
		return name ? kit::Format(kit::Tr("ended by signal %d (%s)"), termSignal, name)
					: kit::Format(kit::Tr("ended by signal %d"), termSignal);
	}
	// TRANSLATORS: why a compressor failed: the number it ended with.
	return kit::Format(kit::Tr("exit status %d"), exitStatus);
}

class JobRun {
public:
	explicit JobRun(JobThreadData& data) : fData(data), fState(*data.state) {}

	void Run()
	{
		std::string reason;
		if (!fState.nameError.empty()) {
			Fail(fState.nameError);
			return;
		}
		if (JobRequest::CountRefs(fData.request) == 0) {
			Fail(kit::Tr("No files were given to archive."));
			return;
		}
		// The size of a selection without folders comes with the check that its entries
		// exist: no walk is needed for it.
		int64 filesSize = -1;
		if (std::string missing = MissingEntries(&filesSize); !missing.empty()) {
			Fail(missing);
			return;
		}
		JobFolder folder;
		if (JobFolder::Resolve(fData.request, &folder, &reason) != B_OK) {
			Fail(reason);
			return;
		}
		// The folder named must be the one the job works in, whatever its path now says.
		if (folder.Id() != fState.folder) {
			Fail(kit::Tr("The folder of the selected files cannot be found."));
			return;
		}
		std::vector<std::string> entries;
		if (JobRequest::EntryNames(fData.request, folder, &entries, &reason) != B_OK) {
			Fail(reason);
			return;
		}
		const std::string leaf = ArchivePath().substr(ArchivePath().rfind('/') + 1);
		WorkFolder work;
		if (work.Make(folder, &reason) != B_OK) {
			Fail(reason);
			return;
		}
		std::vector<std::string> words;
		if (CommandLine::Build(fData.settings, work.Name() + "/" + leaf, entries, &words, &reason)
			!= B_OK) {
			Fail(reason);
			return;
		}
		if (IsAbandoned()) {
			End();
			return;
		}

		std::vector<const char*> argv;
		for (const std::string& word : words)
			argv.push_back(word.c_str());
		argv.push_back(nullptr);
		image_options options;
		options.workingDirectory = folder.Path();
		options.captureStandardError = true;
		// zip, the default compressor, writes the warning that names a file it could not
		// read to standard output.
		options.captureStandardOutput = true;
		const std::string program = words[0].substr(words[0].rfind('/') + 1);
		options.isNotable = [program](std::string_view line) {
			return FailureReason::IsNotable(line, program);
		};
		options.isSummary = &FailureReason::IsSummary;
		thread_id compressor = load_image_etc(static_cast<int32>(words.size()), argv.data(),
			const_cast<const char**>(environ), options);
		if (compressor < 0) {
			// TRANSLATORS: %s is the compressor's program, then the reason.
			Fail(kit::Format(kit::Tr("Cannot start %s: %s"), words[0].c_str(),
				strerror_status(compressor)));
			return;
		}
		rename_thread(compressor, "Quindral_compression_thread");
		int32 priority;
		if (fData.settings.FindInt32("compression thread priority", &priority) == B_OK)
			set_thread_priority(compressor, priority);

		bool abandoned;
		{
			std::lock_guard<std::mutex> guard(fState.lock);
			fState.compressor = compressor;
			fState.phase = CompressJob::State::Phase::kRunning;
			abandoned = fState.abandoned;
		}
		if (!abandoned) {
			BMessage started(MSG_COMPRESSOR_STARTED);
			started.AddInt32("thread_id", compressor);
			if (fData.view.SendMessage(&started) != B_OK)
				abandoned = Abandon();
		}
		// A job given up before its compressor ran ends it unstarted.
		if (abandoned)
			kill_thread(compressor);

		// Set running first, so that finding the size never holds up the compressor.
		std::optional<JobProgress> progress;
		if (!abandoned && resume_thread(compressor) == B_OK)
			progress.emplace(compressor, fData.view, folder.Path(), entries, filesSize);
		status_t exitValue = 0;
		wait_for_thread(compressor, &exitValue);
		progress.reset();
		int exitStatus = -1;
		int termSignal = 0;
		get_image_exit_info(compressor, &exitStatus, &termSignal);
		image_output output;
		get_image_output(compressor, &output);

		{
			std::lock_guard<std::mutex> guard(fState.lock);
			fState.phase = CompressJob::State::Phase::kEnded;
			abandoned = fState.abandoned;
		}
		// From here on the work folder goes with whatever is left in it, however the job
		// ends; only a published archive stays.
		if (abandoned) {
			End();
			return;
		}
		if (exitStatus != 0 || termSignal != 0) {
			// The work folder is the job's own business: the reason names the archive as
			// the user knows it.
			std::string errorLine = FailureReason::Choose(output, entries);
			const std::string workName = work.Name() + "/" + leaf;
			for (size_t at; (at = errorLine.find(workName)) != std::string::npos;)
				errorLine.replace(at, workName.size(), leaf);
			Fail(EndingReason(exitStatus, termSignal, errorLine));
			return;
		}
		if (!work.HoldsArchive(leaf)) {
			Fail(kit::Tr("The compressor made no archive."));
			return;
		}
		std::string published = leaf;
		if (work.Publish(
				leaf, &published, [this](std::string* next) { return NextName(next); }, &reason)
			!= B_OK) {
			Fail(reason);
			return;
		}
		std::string archivePath = folder.Path() + (folder.Path() == "/" ? "" : "/") + published;
		{
			std::lock_guard<std::mutex> guard(fState.lock);
			fState.archivePath = archivePath;
		}
		update_mime_info(archivePath.c_str(), 0, 0, 0);
		End();
		ReportJobEnd(true, archivePath, {});
		BMessage finished(MSG_COMPRESSION_FINISHED);
		finished.AddString("ArchiveName", published);
		fData.view.SendMessage(&finished);
		// The archive is in place: the empty work folder goes while the view takes the
		// news, since removing a folder can take milliseconds on a disk that discards
		// freed blocks at once. The program waits for this thread before it exits.
		work.Remove();
	}

private:
	std::string ArchivePath()
	{
		std::lock_guard<std::mutex> guard(fState.lock);
		return fState.archivePath;
	}

	// The archive's name was taken while the compressor ran: the first free one now, the
	// reservation moving to it.
	status_t NextName(std::string* leaf)
	{
		BPath path;
		NameReservation next;
		std::string reason;
		status_t status = JobRequest::ChooseArchiveName(fData.request,
			JobRequest::CountRefs(fData.request), fData.settings, &path, &next, &reason);
		if (status != B_OK)
			return status;
		*leaf = path.Leaf();
		std::lock_guard<std::mutex> guard(fState.lock);
		fState.reservation = std::move(next);
		return B_OK;
	}

	// The reason naming the selected entries that do not exist, or "" when all do: a
	// compressor would skip them with a mere warning.
	std::string MissingEntries(int64* filesSize)
	{
		const SelectionLook look = LookAtSelection(fData.request);
		*filesSize = look.filesSize;
		if (look.missing.empty())
			return {};
		std::string list;
		for (const std::string& name : look.missing)
			list += (list.empty() ? "\"" : ", \"") + name + "\"";
		// TRANSLATORS: %s is the file's quoted name, or the quoted names joined by ", ".
		return kit::Format(kit::TrPlural("The selected file %s does not exist.",
							   "These selected files do not exist: %s.", look.missing.size()),
			list.c_str());
	}

	bool IsAbandoned()
	{
		std::lock_guard<std::mutex> guard(fState.lock);
		return fState.abandoned;
	}

	bool Abandon()
	{
		std::lock_guard<std::mutex> guard(fState.lock);
		fState.abandoned = true;
		return true;
	}

	// The job is over: its name is free for the next job (its archive, if any, now
	// holds it on disk).
	void End()
	{
		std::lock_guard<std::mutex> guard(fState.lock);
		fState.phase = CompressJob::State::Phase::kEnded;
		fState.reservation.Release();
	}

	void Fail(const std::string& reason)
	{
		bool abandoned;
		{
			std::lock_guard<std::mutex> guard(fState.lock);
			abandoned = fState.abandoned;
		}
		End();
		if (abandoned)
			return;
		ReportJobEnd(false, fState.archivePath, reason);
		BMessage failed(MSG_COMPRESSION_FAILED);
		failed.AddString("reason", reason);
		fData.view.SendMessage(&failed);
	}

	JobThreadData& fData;
	CompressJob::State& fState;
};

}  // namespace

CompressJob::CompressJob() : fState(std::make_shared<State>()) {}

CompressJob::~CompressJob()
{
	EndOnDetach();
}

void CompressJob::GenerateAName(const BMessage& jobRequest, int32 refCount,
	const BMessage& settings, BPath* path)
{
	std::lock_guard<std::mutex> guard(fState->lock);
	if (fState->phase != State::Phase::kBuilt)
		return;
	std::string reason;
	if (JobRequest::ChooseArchiveName(jobRequest, refCount, settings, path, &fState->reservation,
			&reason)
		== B_OK) {
		fState->archivePath = path->Path();
		fState->folder = fState->reservation.Folder();
		fState->nameError.clear();
	} else {
		fState->archivePath.clear();
		fState->nameError = reason;
	}
}

status_t CompressJob::Start(const BMessage& jobRequest, const BMessage& settings,
	const BMessenger& view, thread_id* jobThread)
{
	{
		std::lock_guard<std::mutex> guard(fState->lock);
		if (fState->phase != State::Phase::kBuilt || fState->abandoned)
			return B_NOT_ALLOWED;
		fState->phase = State::Phase::kStarting;
	}
	auto data = std::make_unique<JobThreadData>();
	data->state = fState;
	data->request = jobRequest;
	data->settings = settings;
	data->view = view;

	JobThreadData* handedOver = data.release();
	thread_id thread =
		spawn_thread(&CompressJob::Compress, "CompressWatcher", B_LOW_PRIORITY, handedOver);
	if (thread < 0) {
		std::unique_ptr<JobThreadData> reclaimed(handedOver);
		std::lock_guard<std::mutex> guard(fState->lock);
		fState->phase = State::Phase::kEnded;
		fState->reservation.Release();
		return thread;
	}
	handedOver->thread = thread;
	RunningJobs::Default().Add(thread, fState);
	if (jobThread != nullptr)
		*jobThread = thread;
	return resume_thread(thread);
}

int32 CompressJob::Compress(void* data)
{
	std::unique_ptr<JobThreadData> job(static_cast<JobThreadData*>(data));
	RunningGuard running(job->thread);
	JobRun(*job).Run();
	return 0;
}

thread_id CompressJob::GetCompressThread(thread_id compressorThread)
{
	thread_info info;
	if (compressorThread <= 0 || get_thread_info(compressorThread, &info) != B_OK)
		return 0;
	return compressorThread;
}

bool CompressJob::Stop(thread_id compressorThread, StopQuestion& question)
{
	thread_id compressor = GetCompressThread(compressorThread);
	if (compressor == 0) {
		// Started, but the report is still queued behind the question being asked: the
		// job runs all the same and is asked about.
		std::lock_guard<std::mutex> guard(fState->lock);
		if (fState->phase == State::Phase::kRunning && !fState->abandoned)
			compressor = GetCompressThread(fState->compressor);
	}
	if (compressor == 0)
		return true;
	if (suspend_thread(compressor) == B_BAD_THREAD_ID)
		return true;
	if (question.Ask() != kStopButton)
		return resume_thread(compressor) == B_BAD_THREAD_ID;

	{
		// Before the signal, so that the job thread takes the ending as asked for.
		std::lock_guard<std::mutex> guard(fState->lock);
		fState->abandoned = true;
	}
	// Nothing is removed here: the partial archive is in the job's work folder, which the
	// job thread removes once the compressor has ended.
	send_signal(compressor, SIGTERM);
	resume_thread(compressor);
	return true;
}

void CompressJob::EndOnDetach()
{
	thread_id compressor = 0;
	{
		std::lock_guard<std::mutex> guard(fState->lock);
		switch (fState->phase) {
			case State::Phase::kBuilt:
				// No thread will ever run: the name goes now.
				fState->abandoned = true;
				fState->phase = State::Phase::kEnded;
				fState->reservation.Release();
				return;
			case State::Phase::kStarting: fState->abandoned = true; return;
			case State::Phase::kRunning:
				// A compressor that has ended by itself made a whole archive: the job
				// thread finishes it as usual, and nothing is removed.
				if (GetCompressThread(fState->compressor) == 0)
					return;
				fState->abandoned = true;
				compressor = fState->compressor;
				break;
			case State::Phase::kEnded: return;
		}
	}
	send_signal(compressor, SIGTERM);
	resume_thread(compressor);
}

bool CompressJob::IsRunning() const
{
	std::lock_guard<std::mutex> guard(fState->lock);
	return (fState->phase == State::Phase::kStarting || fState->phase == State::Phase::kRunning)
		&& !fState->abandoned;
}

std::string CompressJob::ArchivePath() const
{
	std::lock_guard<std::mutex> guard(fState->lock);
	return fState->archivePath;
}

void CompressJob::EndAll()
{
	for (thread_id compressor : RunningJobs::Default().AbandonAll()) {
		send_signal(compressor, SIGTERM);
		resume_thread(compressor);
	}
}

bool CompressJob::WaitForJobs(bigtime_t timeout)
{
	RunningJobs& jobs = RunningJobs::Default();
	if (jobs.WaitUntilEmpty(timeout))
		return true;
	for (thread_id compressor : jobs.AbandonAll())
		kill_thread(compressor);
	return jobs.WaitUntilEmpty(timeout);
}

int32 CompressJob::CountRunningJobs()
{
	return RunningJobs::Default().Count();
}

}  // namespace core
