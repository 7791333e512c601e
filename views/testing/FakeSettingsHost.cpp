/*
 * Plays the host's part for the settings views: the constructor loads the record and invokes the
 * switch, ChangeSettings hands changes to the store, and Reorganize stacks the children or quits
 * the window.
 */
#include "views/testing/FakeSettingsHost.h"

#include <algorithm>

#include "core/SettingsStore.h"
#include "kit/interface/Button.h"
#include "kit/interface/View.h"
#include "views/ASettingsView.h"
#include "views/ASettingsSwitch.h"

namespace settings_test {

FakeSettingsHost::FakeSettingsHost()
	: BWindow(BRect(200, 200, 200, 200), "Settings", B_TITLED_WINDOW, B_NOT_RESIZABLE)
{
	core::SettingsStore::Load(fSettings);
	fSettingsSwitch = new ASettingsSwitch();
	AddChild(fSettingsSwitch);
	fSettingsSwitch->Invoke();
	// The keyboard as the main window sets it: on the switch, Return on Accept.
	fSettingsSwitch->MakeFocus(true);
	fSettingsSwitch->fSettingsView->fButton->MakeDefault(true);
}

FakeSettingsHost::~FakeSettingsHost()
{
	// Detached first, because BWindow's destructor runs after this one and deletes the children
	// still attached.
	fSettingsSwitch->RemoveSelf();
	delete fSettingsSwitch;
}

void FakeSettingsHost::Reorganize()
{
	if (CountChildren() <= 1 && !fSettingsSwitch->fExpanded) {
		// Quit needs the window locked and, on the window's own thread, does not return.
		Lock();
		Quit();
		return;
	}
	float width = 0;
	float height = 0;
	fSettingsSwitch->MoveTo(0, 0);
	fSettingsSwitch->GetPreferredSize(&width, &height);
	float top = height;
	// Child 0 is the switch, added first in the constructor; the others go below it.
	for (int32 i = 1; BView* job = ChildAt(i); i++) {
		job->MoveTo(0, top);
		top += job->Bounds().Height();
		width = std::max(width, job->Bounds().Width());
	}
	ResizeTo(width, top);
	// Done last, when the widest child is known, so the switch spans the whole window.
	fSettingsSwitch->ResizeTo(width, height);
}

void FakeSettingsHost::ChangeSettings(BMessage* newSettings)
{
	core::SettingsStore::Change(fSettings, *newSettings);
}

void FakeSettingsHost::AddJobView()
{
	AddChild(new BView(BRect(0, 0, 199, 39), "job", B_FOLLOW_NONE, 0));
	Reorganize();
}

}  // namespace settings_test
