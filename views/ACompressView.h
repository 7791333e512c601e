// One job in the main window: the archive type's icon, a bold title, a status line that
// names the archive, and a button that stops the job and, once it is over, dismisses it.
#pragma once

#include <string>

#include "core/CompressJob.h"
#include "kit/interface/Font.h"
#include "kit/kernel/OS.h"
#include "kit/storage/Path.h"
#include "views/AView.h"

class BMessage;
class BStatusBar;
class BStringView;

class ACompressView : public AView {
public:
	/// Copies jobRequest and settings (neither is kept), picks the archive's name, adds
	/// it to the copy as "ArchiveName" and lays the view out at its preferred size. The
	/// job starts when the view is attached to a window.
	ACompressView(BMessage* jobRequest, BMessage* settings);
	/// Ends a job that still runs, as leaving the window does.
	~ACompressView() override;

	/// The job thread's reports and the button's MSG_STOP_COMPRESSION; the rest goes to
	/// BView. A finished job asks the window to remove the view ("closeWindow" true) or
	/// reads "Compression finished"; a failed one reads "Compression failed" with the
	/// reason and stays until "OK" is pressed.
	void MessageReceived(BMessage* message) override;
	/// Starts the job thread "CompressWatcher" (once) and makes the view its button's
	/// target.
	void AttachedToWindow() override;
	/// Stops a compressor that still runs and removes the partial archive; no question.
	void DetachedFromWindow() override;
	/// A panel named by its title whose texts are announced as they change.
	void kit_DescribeAccessible(kit::accessibility::Node* node) const override;
	/// Lays the view out again as its texts measure now: a failure's reason is cut
	/// afresh, and the archive's name is cut again for the width FitWidth last had.
	void kit_ScaleChanged() override;

	/// The fonts of the view's texts: the status line's and the bold title's.
	static BFont PlainFont();
	static BFont TitleFont();

	/// Sets *path to a free archive path in the job's folder; unset when none can be had.
	void GenerateAName(BPath* path);
	/// Asks the user (the compressor paused meanwhile) and stops the job. True when the
	/// view may go away; false when the user chose to keep going.
	bool Stop();
	/// The compressor's thread while it runs, otherwise 0.
	thread_id GetCompressThread();
	/// Whether the job has started and neither ended nor been stopped.
	bool IsJobRunning() const { return fJob.IsRunning(); }

	// The job's state. Only the window's thread touches these; the job thread works from
	// copies of its own (see core::CompressJob).
	/// "Creating archive: " and the archive's leaf; a failure's reason once it failed.
	BStringView* fStatus = nullptr;
	/// The view's own copy of the job request, with "ArchiveName".
	BMessage* fJobRequest = nullptr;
	int32 fRefCount = 0;
	BPath fArchivePath;
	/// As MSG_COMPRESSOR_STARTED reported it (possibly negative); 0 before.
	thread_id fCompressorThread = 0;
	/// The job thread, once attached.
	thread_id fJobThread = 0;

	/// The job's progress bar, left of the button on its row; hidden once the job failed
	/// or was stopped.
	BStatusBar* fProgress = nullptr;

	/// What the progress bar shows, for the window's title and for tests.
	struct ShownProgress {
		/// The job runs (it has not finished, failed or been stopped).
		bool running = false;
		bool visible = false;
		/// Pulsing: the size is not known yet.
		bool pulsing = false;
		/// 0 to 100.
		float percent = 0;
		std::string text;
		int64 done = 0;
		/// -1 while unknown.
		int64 total = -1;
		/// Microseconds, -1 until the estimate is steady.
		bigtime_t remaining = -1;
	};
	ShownProgress GetShownProgress() const;
	/// Keeps the view's preferred width within maxWidth where it can: the archive's name
	/// in the status line (or the whole line, without one) is cut in its middle with "…"
	/// as far as needed; the job keeps the whole name. A wider limit gives it back.
	void FitWidth(int32 maxWidth);

	/// The widest a failure's reason is shown, in pixels; longer ones end in "…".
	static constexpr float kMaxReasonWidth = 480;

private:
	void LayOut();
	/// LayOut with the button and the bar where LayOut puts them, then ResizeToPreferred.
	void LayOutAgain();
	struct HeldChildren {
		uint32 buttonMode;
		uint32 barMode;
	};
	HeldChildren HoldChildren();
	void ReleaseChildren(const HeldChildren& held);
	void GrowPreferredSize(BRect frame);
	void ShowFailure(const char* reason);
	void ShowReason();
	void ShowPublishedName(const char* leaf);
	void RequestRemoval();
	// The progress bar (ACompressViewProgress.cpp).
	void MakeProgressBar(const BFont& plain);
	void PlaceProgressBar();
	void ShowProgress(BMessage* message);
	enum class JobEnd { kFinished, kFailed, kStopped };
	void EndProgress(JobEnd end);
	void TellWindowOfProgress();

	core::CompressJob fJob;
	bool fRemovalRequested = false;
	bool fJobOver = false;
	int64 fProgressDone = 0;
	int64 fProgressTotal = -1;
	bigtime_t fProgressRemaining = -1;
	// The status line as set, and as FitWidth last showed it.
	std::string fWholeStatus;
	std::string fShownStatus;
	int32 fFitLimit = -1;
	// The whole reason of a failure, on one line; empty before one.
	std::string fFailureReason;
	bool fFailed = false;
};
