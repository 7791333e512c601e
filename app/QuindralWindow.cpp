#include "app/QuindralWindow.h"

#include <cmath>
#include <string>
#include <vector>

#include "core/JobRequest.h"
#include "core/Messages.h"
#include "core/SettingsStore.h"
#include "kit/app/Application.h"
#include "kit/app/Message.h"
#include "kit/interface/Button.h"
#include "kit/support/Translation.h"
#include "views/ACompressView.h"
#include "views/ASettingsSwitch.h"
#include "views/ASettingsView.h"
#include "views/ViewTexts.h"

namespace {

constexpr float kDefaultLeft = 200;
constexpr float kDefaultTop = 200;
// The desktop entry the launchers know the program by.
constexpr const char* kDesktopId = "quindral.desktop";

}  // namespace

QuindralWindow::QuindralWindow(BMessage* jobRequest)
	:
	BWindow(BRect(0, 0, 0, 0), kit::Tr("Quindral"), B_TITLED_WINDOW_LOOK, B_NORMAL_WINDOW_FEEL,
		B_NOT_RESIZABLE | B_NOT_ZOOMABLE | B_ASYNCHRONOUS_CONTROLS, B_CURRENT_WORKSPACE),
	fLauncherEntry(std::make_unique<kit::LauncherEntry>(kDesktopId))
{
	fSettingsSwitch = new ASettingsSwitch();
	AddChild(fSettingsSwitch);

	LoadSettings();
	BPoint position;
	if (fSettings->FindPoint("windowPosition", &position) == B_OK)
		MoveTo(position);
	else
		MoveTo(kDefaultLeft, kDefaultTop);

	const int32 refCount = jobRequest != nullptr ? core::JobRequest::CountRefs(*jobRequest) : 0;
	if (refCount == 0) {
		fSettingsSwitch->Invoke();
	} else {
		ACompressView* view = new ACompressView(jobRequest, fSettings);
		const BRect frame = view->Frame();
		const float switchHeight = float(fSettingsSwitch->fPreferredHeight);
		ResizeTo(frame.right - frame.left, frame.bottom - frame.top + switchHeight);
		view->MoveBy(0, switchHeight);
		AddChild(view);
	}
	UpdateKeyboard();
}

QuindralWindow::~QuindralWindow()
{
	fSettingsSwitch->RemoveSelf();
	delete fSettingsSwitch;
	delete fSettings;
}

void QuindralWindow::LoadDefaultSettings()
{
	if (fSettings == nullptr)
		fSettings = new BMessage();
	core::SettingsStore::AddDefaults(*fSettings);
}

void QuindralWindow::LoadSettings()
{
	if (fSettings == nullptr)
		fSettings = new BMessage();
	core::SettingsStore::Load(*fSettings);
}

void QuindralWindow::SaveSettings()
{
	if (fSettings != nullptr)
		core::SettingsStore::Save(*fSettings);
}

void QuindralWindow::ChangeSettings(BMessage* newSettings)
{
	if (fSettings == nullptr)
		fSettings = new BMessage();
	core::SettingsStore::Change(*fSettings, *newSettings);
}

void QuindralWindow::Reorganize()
{
	if (CountChildren() <= 1 && !fSettingsSwitch->fExpanded) {
		Lock();
		Quit();
		return;
	}

	float y = 0;
	float width = 0;
	for (int32 i = 0; BView* child = ChildAt(i); i++) {
		child->MoveTo(0, y);
		float childWidth = 0;
		float childHeight = 0;
		child->GetPreferredSize(&childWidth, &childHeight);
		if (childWidth > width)
			width = childWidth;
		y += childHeight;
	}
	ResizeTo(width, y);
	for (int32 i = 0; BView* child = ChildAt(i); i++) {
		float childWidth = 0;
		float childHeight = 0;
		child->GetPreferredSize(&childWidth, &childHeight);
		child->ResizeTo(width, childHeight);
	}
	UpdateKeyboard();
}

// The keyboard always has somewhere to go: the first control in the tab order (the
// switch) when nothing has the focus, and the settings' Accept for Return when no
// finished job's button has taken that place.
void QuindralWindow::UpdateKeyboard()
{
	if (DefaultButton() == nullptr && fSettingsSwitch->fSettingsView != nullptr
		&& fSettingsSwitch->fSettingsView->fButton != nullptr)
		fSettingsSwitch->fSettingsView->fButton->MakeDefault(true);
	if (CurrentFocus() == nullptr)
		fSettingsSwitch->MakeFocus(true);
}

void QuindralWindow::ShowOverallProgress()
{
	// Each job weighs by its size, and counts as far as its bar shows.
	double done = 0;
	double total = 0;
	for (int32 i = 1; BView* child = ChildAt(i); i++) {
		ACompressView* view = dynamic_cast<ACompressView*>(child);
		if (view == nullptr)
			continue;
		const ACompressView::ShownProgress shown = view->GetShownProgress();
		if (!shown.running || shown.total < 0)
			continue;
		const double weight = double(std::max<int64>(shown.total, 1));
		done += weight * shown.percent / 100;
		total += weight;
	}
	const char* name = kit::Tr("Quindral");
	std::string title = name;
	if (total > 0) {
		const int percent = int(std::floor(100 * done / total));
		// TRANSLATORS: the window's title while jobs run: "42 % – Quindral".
		title = kit::Format(kit::Tr("%d %% \xE2\x80\x93 %s"), percent, name);
		fLauncherEntry->SetProgress(true, double(percent) / 100);
	} else {
		fLauncherEntry->SetProgress(false, 0);
	}
	if (title != Title())
		SetTitle(title.c_str());
}

void QuindralWindow::Compress(BMessage* jobRequest)
{
	if (jobRequest == nullptr || core::JobRequest::CountRefs(*jobRequest) == 0)
		return;
	AddChild(new ACompressView(jobRequest, fSettings));
	Reorganize();
}

void QuindralWindow::DispatchMessage(BMessage* message, BHandler* target)
{
	BWindow::DispatchMessage(message, target);
	// Every change of what the views show is made while handling a message.
	views::PublishTexts(this);
}

void QuindralWindow::MessageReceived(BMessage* message)
{
	if (message->WasDropped() && message->HasRef("refs", 0)) {
		// The application's thread does the job, as for any refs message: handing it over
		// by a post never takes the application's lock while this window's is held.
		BMessage request(*message);
		request.what = B_REFS_RECEIVED;
		if (be_app != nullptr)
			be_app->PostMessage(&request);
		return;
	}

	if (message->what == MSG_REMOVE_VIEW) {
		void* named = nullptr;
		if (message->FindPointer("view", &named) == B_OK) {
			// Only a view still among the progress views is touched: a second request for
			// a view already removed names memory that is no longer a view.
			for (int32 i = 1; BView* child = ChildAt(i); i++) {
				if (static_cast<void*>(child) != named)
					continue;
				const bool hadFocus = CurrentFocus() != nullptr;
				child->RemoveSelf();
				if (dynamic_cast<ACompressView*>(child) != nullptr
					|| dynamic_cast<ASettingsView*>(child) != nullptr)
					delete child;
				// The keyboard stays among the jobs: on the next one's button, else the
				// one above.
				if (hadFocus && CurrentFocus() == nullptr) {
					for (int32 near : {i, i - 1}) {
						ACompressView* view = dynamic_cast<ACompressView*>(ChildAt(near));
						if (view != nullptr && view->fButton != nullptr) {
							view->fButton->MakeFocus(true);
							break;
						}
					}
				}
				break;
			}
		}
		Reorganize();
		// A view gone, or one that ended: the overall progress is another now.
		ShowOverallProgress();
	}
	if (message->what == MSG_PROGRESS_CHANGED)
		ShowOverallProgress();
	BWindow::MessageReceived(message);
}

void QuindralWindow::Quit()
{
	if (fSettings != nullptr)
		fSettings->ReplacePoint("windowPosition", Frame().LeftTop());
	SaveSettings();
	if (be_app != nullptr)
		be_app->PostMessage(B_QUIT_REQUESTED);
	BWindow::Quit();
}

bool QuindralWindow::QuitRequested()
{
	// Jobs stopped before one the user keeps going are over: their views must leave
	// even though the window stays.
	std::vector<ACompressView*> stopped;
	for (int32 i = 0; BView* child = ChildAt(i); i++) {
		ACompressView* view = dynamic_cast<ACompressView*>(child);
		if (view == nullptr)
			continue;
		const bool running = view->IsJobRunning();
		if (!view->Stop()) {
			for (ACompressView* each : stopped) {
				BMessage removal(MSG_REMOVE_VIEW);
				removal.AddPointer("view", each);
				PostMessage(&removal);
			}
			return false;
		}
		if (running)
			stopped.push_back(view);
	}
	return true;
}
