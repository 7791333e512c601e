// The program's one window: the settings switch on top, then one progress view per job.
// It sizes itself to its views, keeps the settings record and closes, ending the
// application, when nothing is left to show.
#pragma once

#include <memory>
#include <vector>

#include "kit/app/LauncherEntry.h"
#include "kit/interface/Window.h"
#include "views/ASettingsHost.h"

class ACompressView;
class ASettingsSwitch;
class BMessage;
class BScrollBar;

class QuindralWindow : public BWindow, public ASettingsHost {
public:
	/// Adds the switch, loads the settings, moves to the saved position (200, 200 without
	/// one) and shows either a progress view for jobRequest or, without refs, the settings
	/// panel. jobRequest (may be null) is not kept. Does not show the window.
	explicit QuindralWindow(BMessage* jobRequest);
	/// Deletes the switch (and with it the panel) and the settings record.
	~QuindralWindow() override;

	/// Dropped refs go to the application as a refs message; MSG_REMOVE_VIEW takes a
	/// progress view out (one no longer in the window is left alone) and lays out again.
	/// Handles the message, then publishes the window's texts for the tests that ask for
	/// them (views::PublishTexts).
	void DispatchMessage(BMessage* message, BHandler* target) override;
	void MessageReceived(BMessage* message) override;
	/// Stores the position, saves the settings, asks the application to quit and closes.
	void Quit() override;
	/// Asks each progress view in turn to stop; false at the first that keeps going.
	bool QuitRequested() override;

	/// The default settings appended to the record (made when missing).
	void LoadDefaultSettings();
	/// The record from the settings file, or the defaults.
	void LoadSettings();
	/// Writes the record to the settings file; nothing without a record.
	void SaveSettings();
	void ChangeSettings(BMessage* newSettings) override;
	/// Stacks the views by their preferred sizes and sizes the window to them; with no
	/// progress view and the switch collapsed, closes the window instead.
	void Reorganize() override;
	/// Adds a progress view for a request with refs and lays out again.
	void Compress(BMessage* jobRequest);
	/// Puts the overall progress of the running jobs whose size is known in the title
	/// ("42 % – Quindral") and on the desktop's launcher; plain "Quindral" otherwise.
	void ShowOverallProgress();

	BMessage* SettingsRecord() override { return fSettings; }

	ASettingsSwitch* fSettingsSwitch = nullptr;
	BMessage* fSettings = nullptr;
	/// The progress on the task bar or dock, while jobs run.
	std::unique_ptr<kit::LauncherEntry> fLauncherEntry;

	/// Lays the views out again once they measured their texts anew, as Reorganize does.
	void kit_ScaleChanged() override;

protected:
	/// Scrolls the job that got the keyboard into sight.
	void kit_FocusChanged(BView* focus) override;

private:
	void UpdateKeyboard();
	void KeepInside(BRect area);
	std::vector<ACompressView*> JobViews() const;
	/// Shows, places and sets the bar for the jobs, or takes it away.
	void UpdateScrollBar(bool shown, BRect frame, float lastFirst);
	/// Lays the window out with jobs from first on in sight (while they scroll).
	void ScrollJobsTo(int32 first);

	// While the jobs do not fit the screen's height: the bar (the window's last child),
	// the first job in sight and how many are.
	BScrollBar* fScrollBar = nullptr;
	int32 fFirstJob = 0;
	int32 fShownJobs = 0;
	bool fInFocusScroll = false;
};
