// A window that holds the settings switch the way the program's window does, so that the
// settings views are tested on their own: it keeps the settings record, saves changes
// through the settings store, stacks its views, and closes when the switch is collapsed
// with nothing else shown.
#pragma once

#include "kit/app/Message.h"
#include "kit/interface/Window.h"
#include "views/ASettingsHost.h"

class ASettingsSwitch;

namespace settings_test {

class FakeSettingsHost : public BWindow, public ASettingsHost {
public:
	/// Loads the settings record and shows the settings panel; does not show the window.
	FakeSettingsHost();
	~FakeSettingsHost() override;

	BMessage* SettingsRecord() override { return &fSettings; }
	void Reorganize() override;
	/// Lays the views out again, as the program's window does.
	void kit_ScaleChanged() override { Reorganize(); }
	void ChangeSettings(BMessage* newSettings) override;

	/// A view standing for a job's, below the switch: it keeps the window open when the
	/// panel closes. Call with the window locked.
	void AddJobView();

	ASettingsSwitch* fSettingsSwitch = nullptr;

private:
	BMessage fSettings;
};

}  // namespace settings_test
