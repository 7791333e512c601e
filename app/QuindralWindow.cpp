#include "app/QuindralWindow.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "app/ProgramEnd.h"
#include "core/JobRequest.h"
#include "core/Messages.h"
#include "core/SettingsStore.h"
#include "kit/app/Application.h"
#include "kit/app/Message.h"
#include "kit/interface/Button.h"
#include "kit/interface/ScrollBar.h"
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
	: BWindow(BRect(0, 0, 0, 0), kit::Tr("Quindral"), B_TITLED_WINDOW_LOOK, B_NORMAL_WINDOW_FEEL,
		B_NOT_RESIZABLE | B_NOT_ZOOMABLE | B_ASYNCHRONOUS_CONTROLS, B_CURRENT_WORKSPACE),
	  fLauncherEntry(std::make_unique<kit::LauncherEntry>(kDesktopId))
{
	// The settings are read, and the first job's archive name and icon are looked up,
	// before any text is measured: meanwhile the fonts are still being set up.
	LoadSettings();
	const int32 refCount = jobRequest != nullptr ? core::JobRequest::CountRefs(*jobRequest) : 0;
	ACompressView* view = refCount > 0 ? new ACompressView(jobRequest, fSettings) : nullptr;
	fSettingsSwitch = new ASettingsSwitch();
	AddChild(fSettingsSwitch);

	BPoint position;
	if (fSettings->FindPoint("windowPosition", &position) == B_OK)
		MoveTo(position);
	else
		MoveTo(kDefaultLeft, kDefaultTop);

	if (view == nullptr) {
		fSettingsSwitch->Invoke();
	} else {
		const BRect area = kit_WorkArea();
		view->FitWidth(std::max(int32(1), int32(area.Width())));
		const BRect frame = view->Frame();
		const float switchHeight = float(fSettingsSwitch->fPreferredHeight);
		ResizeTo(frame.right - frame.left, frame.bottom - frame.top + switchHeight);
		view->MoveBy(0, switchHeight);
		AddChild(view);
		KeepInside(area);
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
	std::vector<ACompressView*> jobs = JobViews();
	if (jobs.empty() && fScrollBar != nullptr) {
		RemoveChild(fScrollBar);
		delete fScrollBar;
		fScrollBar = nullptr;
	}
	if (CountChildren() <= 1 && !fSettingsSwitch->fExpanded) {
		Lock();
		Quit();
		return;
	}

	// Never past the work area of the screen: long names are cut, and jobs that do not
	// fit under the switch scroll, whole views at a time.
	const BRect area = kit_WorkArea();
	const int32 maxWidth = std::max(int32(1), int32(area.Width()));
	const float maxHeight = std::max(1.0f, area.Height());

	float switchWidth = 0;
	float switchHeight = 0;
	fSettingsSwitch->MoveTo(0, 0);
	fSettingsSwitch->GetPreferredSize(&switchWidth, &switchHeight);
	std::vector<float> heights;
	float jobsHeight = 0;
	for (ACompressView* job : jobs) {
		float ignored = 0;
		float height = 0;
		job->GetPreferredSize(&ignored, &height);
		heights.push_back(height);
		jobsHeight += height;
	}
	const float room = maxHeight - switchHeight;
	const bool scrolling = !jobs.empty() && jobsHeight > room;
	const float barWidth = scrolling ? B_V_SCROLL_BAR_WIDTH + 1 : 0;

	float width = switchWidth;
	for (ACompressView* job : jobs) {
		job->FitWidth(maxWidth - int32(barWidth));
		float jobWidth = 0;
		job->GetPreferredSize(&jobWidth, nullptr);
		width = std::max(width, jobWidth + barWidth);
	}
	width = std::min(width, float(maxWidth));

	// The jobs in sight: from fFirstJob on, as many as fit; the rest lie below the window.
	int32 count = int32(jobs.size());
	int32 lastFirst = count - 1;
	for (float below = 0; lastFirst >= 0; lastFirst--) {
		below += heights[size_t(lastFirst)];
		if (below > room) {
			lastFirst++;
			break;
		}
	}
	lastFirst = std::clamp(lastFirst, 0, std::max(0, count - 1));
	fFirstJob = scrolling ? std::clamp(fFirstJob, 0, lastFirst) : 0;
	float y = switchHeight;
	fShownJobs = 0;
	for (int32 i = fFirstJob; i < count; i++) {
		if (fShownJobs > 0 && y + heights[size_t(i)] > switchHeight + room)
			break;
		y += heights[size_t(i)];
		fShownJobs++;
	}
	const float height = std::min(y, maxHeight);
	ResizeTo(width, height);
	fSettingsSwitch->ResizeTo(width, switchHeight);
	float top = switchHeight;
	for (int32 i = 0; i < count; i++) {
		const bool shown = i >= fFirstJob && i < fFirstJob + fShownJobs;
		jobs[size_t(i)]->MoveTo(0, shown ? top : height + 1);
		jobs[size_t(i)]->ResizeTo(width - barWidth, heights[size_t(i)]);
		if (shown)
			top += heights[size_t(i)];
	}
	UpdateScrollBar(scrolling, BRect(width - B_V_SCROLL_BAR_WIDTH + 1, switchHeight, width, height),
		float(lastFirst));

	KeepInside(area);
	UpdateKeyboard();
}

void QuindralWindow::kit_ScaleChanged()
{
	BWindow::kit_ScaleChanged();
	Reorganize();
}

// The whole window inside the work area, the saved place kept where it fits.
void QuindralWindow::KeepInside(BRect area)
{
	const BRect frame = Frame();
	const float left = std::max(std::min(frame.left, area.right - frame.Width()), area.left);
	const float top = std::max(std::min(frame.top, area.bottom - frame.Height()), area.top);
	if (left != frame.left || top != frame.top)
		MoveTo(left, top);
}

std::vector<ACompressView*> QuindralWindow::JobViews() const
{
	std::vector<ACompressView*> jobs;
	for (int32 i = 1; BView* child = ChildAt(i); i++) {
		if (auto* job = dynamic_cast<ACompressView*>(child))
			jobs.push_back(job);
	}
	return jobs;
}

void QuindralWindow::UpdateScrollBar(bool shown, BRect frame, float lastFirst)
{
	if (!shown) {
		if (fScrollBar != nullptr) {
			RemoveChild(fScrollBar);
			delete fScrollBar;
			fScrollBar = nullptr;
		}
		return;
	}
	if (fScrollBar == nullptr) {
		fScrollBar = new BScrollBar(frame, "", this, 0, lastFirst);
		AddChild(fScrollBar);
	}
	fScrollBar->MoveTo(frame.LeftTop());
	fScrollBar->ResizeTo(frame.Width(), frame.Height());
	fScrollBar->SetRange(0, lastFirst);
	fScrollBar->SetValue(float(fFirstJob));
	const int32 count = int32(JobViews().size());
	fScrollBar->SetProportion(count > 0 ? float(fShownJobs) / float(count) : 1);
	fScrollBar->SetSteps(1, float(std::max(1, fShownJobs)));
}

void QuindralWindow::ScrollJobsTo(int32 first)
{
	if (fScrollBar == nullptr || first == fFirstJob)
		return;
	fFirstJob = std::max(0, first);
	Reorganize();
}

// The keyboard's job is always in sight.
void QuindralWindow::kit_FocusChanged(BView* focus)
{
	BWindow::kit_FocusChanged(focus);
	if (focus == nullptr || fScrollBar == nullptr || fInFocusScroll)
		return;
	BView* top = focus;
	while (top->Parent() != nullptr)
		top = top->Parent();
	const std::vector<ACompressView*> jobs = JobViews();
	const auto found = std::find(jobs.begin(), jobs.end(), top);
	if (found == jobs.end())
		return;
	const int32 index = int32(found - jobs.begin());
	int32 first = fFirstJob;
	if (index < fFirstJob) {
		first = index;
	} else if (index >= fFirstJob + fShownJobs) {
		// As little as needed: the focused job becomes the lowest one in sight.
		const float room = kit_WorkArea().Height() - float(fSettingsSwitch->fPreferredHeight);
		float shown = 0;
		for (first = index; first >= 0; first--) {
			shown += float(jobs[size_t(first)]->fPreferredHeight);
			if (shown > room)
				break;
		}
		first = std::min(index, first + 1);
	}
	fInFocusScroll = true;
	ScrollJobsTo(first);
	fInFocusScroll = false;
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
	for (const ACompressView* view : JobViews()) {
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
	// Before the scroll bar, which stays the last child.
	AddChild(new ACompressView(jobRequest, fSettings), fScrollBar);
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

	if (message->what == kMsgEndProgram) {
		// The jobs have been ended already: close without asking, as at a normal quit.
		Quit();
		return;
	}

	if (message->what == B_MOUSE_WHEEL_CHANGED) {
		float delta = 0;
		if (message->FindFloat("be:wheel_delta_y", &delta) == B_OK && delta != 0)
			ScrollJobsTo(fFirstJob + (delta > 0 ? 1 : -1));
		return;
	}
	if (message->what == B_VALUE_CHANGED) {
		float value = 0;
		if (message->FindFloat("value", &value) == B_OK)
			ScrollJobsTo(int32(std::lround(value)));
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
