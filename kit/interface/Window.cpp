/*
 * Runs a window as a looper whose messages from the display become hook calls on a tree of views
 * under one top view. Input, frame, scale and activation messages are taken in DispatchMessage and
 * routed by the pointer position, the mouse capture or the focus. Changes to the views only
 * collect an invalid region in the port; Flush later walks the tree, paints that region into the
 * port's buffer and presents it, normally once the queue has run dry. The pointers to the focused,
 * hovered, capturing and default views are not owned, and kit_ViewDetached clears them when a view
 * leaves. Hooks may change the tree, so several of the walks here copy the child lists and check
 * them again.
 */
#include "kit/interface/Window.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "kit/kernel/OS.h"

#include "kit/app/AppDefs.h"
#include "kit/app/Application.h"
#include "kit/app/Message.h"
#include "kit/app/Messenger.h"
#include "kit/app/WindowRegistry.h"
#include "kit/interface/View.h"
#include "kit/interface/ViewPainter.h"
#include "kit/interface/WindowPort.h"
#include "kit/interface/accessibility/Accessibility.h"
#include "kit/interface/accessibility/AccessibilityBridge.h"
#include "kit/interface/accessibility/AccessibleNode.h"
#include "kit/storage/EntryRef.h"

#include "kit/interface/Button.h"
#include "kit/interface/RadioButton.h"

namespace {

// Types without a case of their own get the titled look.
window_look LookOf(window_type type)
{
	switch (type) {
		case B_MODAL_WINDOW: return B_MODAL_WINDOW_LOOK;
		case B_DOCUMENT_WINDOW: return B_DOCUMENT_WINDOW_LOOK;
		case B_BORDERED_WINDOW: return B_BORDERED_WINDOW_LOOK;
		case B_FLOATING_WINDOW: return B_FLOATING_WINDOW_LOOK;
		default: return B_TITLED_WINDOW_LOOK;
	}
}

// Document and bordered windows differ from titled ones only in their look, so they fall to the
// normal feel here.
window_feel FeelOf(window_type type)
{
	switch (type) {
		case B_MODAL_WINDOW: return B_MODAL_APP_WINDOW_FEEL;
		case B_FLOATING_WINDOW: return B_FLOATING_APP_WINDOW_FEEL;
		default: return B_NORMAL_WINDOW_FEEL;
	}
}

// Rounds halves upwards, also below zero: 2.5 gives 3 and -2.5 gives -2, where a plain cast would
// cut towards zero. The sum is made in double because in float the largest value below 0.5 would
// round up to 1.
int32 Whole(float v)
{
	return int32(std::floor(double(v) + 0.5));
}

// A view that is no control has no enabled state and passes.
bool IsEnabledControl(const BView* view)
{
	const auto* control = dynamic_cast<const BControl*>(view);
	return control == nullptr || control->IsEnabled();
}

// A group of radio buttons (those of one parent) is one stop of the tab order: the one
// that is on, the focused one, or else the first that can take the focus.
bool IsGroupStop(const BRadioButton* radio, const BView* focus)
{
	if (radio == focus || radio->Value() != B_CONTROL_OFF)
		return true;
	const BView* parent = radio->Parent();
	if (parent == nullptr)
		return true;
	// With A off, B on and C off and the focus elsewhere, A and C meet B in this loop and return
	// false, while B has already returned true above. With all three off, only A equals the first
	// one found.
	const BRadioButton* first = nullptr;
	for (const BView* sibling : parent->kit_Children()) {
		const auto* other = dynamic_cast<const BRadioButton*>(sibling);
		// Radio buttons that cannot take the focus are passed over, so they neither claim the stop
		// nor count as the first: if A is disabled and nothing is on, B becomes the stop.
		if (other == nullptr || other->IsHidden() || !other->IsEnabled()
			|| (other->Flags() & B_NAVIGABLE) == 0)
			continue;
		if (other == focus || other->Value() != B_CONTROL_OFF)
			return false;
		if (first == nullptr)
			first = other;
	}
	return first == radio;
}

// The views that take the focus by Tab, in tree order, the window's top view left out:
// navigable, shown and, for controls, enabled.
void CollectNavigable(BView* view, const BView* focus, std::vector<BView*>& out)
{
	// A hidden view drops its whole subtree, but a view that is merely disabled or not navigable
	// still has its children searched. A parent is listed before its children.
	for (BView* child : view->kit_Children()) {
		if (child->IsHidden())
			continue;
		if ((child->Flags() & B_NAVIGABLE) != 0 && IsEnabledControl(child)) {
			const auto* radio = dynamic_cast<const BRadioButton*>(child);
			if (radio == nullptr || IsGroupStop(radio, focus))
				out.push_back(child);
		}
		CollectNavigable(child, focus, out);
	}
}

// Children first: a parent that sizes itself to its children finds them laid out anew.
void TellScaleChanged(BView* view)
{
	// Hooks may add or remove views, so the loop runs over a copy and looks each child up in the
	// live list first. The lookup compares pointers only, so a child that is already deleted is
	// never touched.
	std::vector<BView*> children = view->kit_Children();
	for (BView* child : children) {
		const auto& now = view->kit_Children();
		if (std::find(now.begin(), now.end(), child) != now.end())
			TellScaleChanged(child);
	}
	view->kit_ScaleChanged();
}

void TellActivated(BView* view, bool active)
{
	// Parents hear of the change before their children, the reverse of TellScaleChanged. The list
	// is copied before the hook runs, so children added by the hook are not told in this pass.
	std::vector<BView*> children = view->kit_Children();
	view->WindowActivated(active);
	for (BView* child : children)
		TellActivated(child, active);
}

}  // namespace

BWindow::BWindow(BRect frame, const char* title, window_look look, window_feel feel, uint32 flags,
	uint32 workspace)
	: BLooper(title)
{
	Init(frame, title, look, feel, flags, workspace);
}

BWindow::BWindow(BRect frame, const char* title, window_type type, uint32 flags, uint32 workspace)
	: BLooper(title)
{
	Init(frame, title, LookOf(type), FeelOf(type), flags, workspace);
}

void BWindow::Init(BRect frame, const char* title, window_look look, window_feel feel, uint32 flags,
	uint32 workspace)
{
	fTitle = title != nullptr ? title : "";
	fLook = look;
	fFeel = feel;
	fFlags = flags;
	fWorkspaces = workspace;
	// An invalid frame shrinks to its left-top corner, a width and height of 0, which still makes
	// a window of one pixel.
	if (!frame.IsValid())
		frame.Set(frame.left, frame.top, frame.left, frame.top);
	fFrame = frame;

	kit::WindowParams params;
	// Frames have inclusive edges while the port counts pixels: a frame from 0 to 99 has a width
	// of 99 and needs 100 pixels.
	params.frame = {Whole(frame.left), Whole(frame.top), Whole(frame.Width()) + 1,
		Whole(frame.Height()) + 1};
	params.title = fTitle;
	bool modal = look == B_MODAL_WINDOW_LOOK || feel == B_MODAL_APP_WINDOW_FEEL
		|| feel == B_MODAL_SUBSET_WINDOW_FEEL || feel == B_MODAL_ALL_WINDOW_FEEL;
	params.kind = modal ? kit::WindowKind::kDialog : kit::WindowKind::kNormal;
	// A modal window is a question: files dropped on it would be taken and then ignored.
	params.drops = modal ? kit::Drops::kRefused : kit::Drops::kAccepted;
	// The port knows only resizable or not, so a window locked in just one direction still counts
	// as resizable.
	bool fixed = (flags & B_NOT_RESIZABLE) != 0
		|| ((flags & B_NOT_H_RESIZABLE) != 0 && (flags & B_NOT_V_RESIZABLE) != 0);
	params.resizable = fixed ? kit::Resizable::kNo : kit::Resizable::kYes;
	fPort = std::make_unique<kit::WindowPort>(this, params);

	// The port must exist before the top view is attached, because an invalidation that reaches
	// kit_Invalidate uses fPort at once.
	fTopView = new BView(Bounds(), "top view", B_FOLLOW_ALL, B_WILL_DRAW);
	fTopView->SetViewColor(ui_color(B_PANEL_BACKGROUND_COLOR));
	fTopView->kit_Attach(this);
	fTopView->Invalidate();

	// Registered last, so that whoever finds the window in the registry finds it with its port and
	// top view in place.
	kit::WindowRegistry::Default().Add(this, this);
}

BWindow::~BWindow()
{
	// Taken out of the registry first, so that nobody looks the window up there while its parts
	// are being torn down.
	kit::WindowRegistry::Default().Remove(this);
	if (auto bridge = kit::accessibility::CurrentBridge())
		bridge->Forget(kit_Token());
	// No display event may arrive while the views go.
	fPort->Close();
	if (fTopView != nullptr) {
		// fTopView stays set while the detach calls run, so hooks that ask the window for views
		// still get answers. It is cleared before the delete, after which FindView by point
		// returns null.
		BView* top = fTopView;
		top->DetachTree();
		top->CallAllDetached();
		top->kit_Detach();
		fTopView = nullptr;
		delete top;
	}
}

// Hooks ----------------------------------------------------------------------------------------

bool BWindow::QuitRequested()
{
	return true;
}

void BWindow::Quit()
{
	// In the Be API BLooper::Quit destroys the looper, so closing the port and reading fFlags have
	// to come before it.
	fPort->Close();
	if ((fFlags & B_QUIT_ON_WINDOW_CLOSE) != 0)
		be_app_messenger.SendMessage(B_QUIT_REQUESTED);
	BLooper::Quit();
}

void BWindow::FrameMoved(BPoint) {}
void BWindow::FrameResized(float, float) {}
void BWindow::WindowActivated(bool) {}
void BWindow::kit_ScaleChanged() {}

void BWindow::MessageReceived(BMessage* message)
{
	BLooper::MessageReceived(message);
}

void BWindow::DispatchMessage(BMessage* message, BHandler* target)
{
	// A message without a target counts as the window's own. The cases below return without
	// calling the base class, so these messages do not arrive at the window's MessageReceived by
	// the usual path.
	bool toWindow = target == nullptr || target == this;
	if (toWindow) {
		switch (message->what) {
			case B_MOUSE_DOWN: HandleMouseDown(message); return;
			case B_MOUSE_UP: HandleMouseUp(message); return;
			case B_MOUSE_MOVED: HandleMouseMoved(message); return;
			case B_MOUSE_WHEEL_CHANGED: HandleWheel(message); return;
			case B_KEY_DOWN: HandleKeyDown(message); return;
			case B_KEY_UP: HandleKeyUp(message); return;
			case B_WINDOW_ACTIVATED: HandleActivated(message); return;
			case kit::kMsgActivateWindow:
				if (!IsHidden())
					Activate();
				return;
			case kit::kMsgFrameChanged: HandleFrame(message); return;
			case kit::kMsgDropped: HandleDrop(message); return;
			case kit::kMsgScaleChanged: HandleScale(message); return;
			// The message only wakes the thread: clearing the flag lets RequestUpdate post again,
			// and the drawing itself follows in kit_BeforeWait or kit_AfterDispatch.
			case kit::kMsgWindowUpdate: fPort->fUpdateQueued = false; return;
			case kit::kMsgIdleProbe:
				// Drawn before the reply goes out, so that the sender finds the pending updates
				// painted when the answer arrives.
				Flush();
				message->SendReply(B_NO_REPLY);
				return;
			case kit::accessibility::kMsgPublish: kit_AccessibleChanged(); return;
			default: break;
		}
	}
	if (message->what == kit::accessibility::kMsgPerformAction) {
		// Sent by token to a view; a view that has left this window does nothing.
		auto* view = dynamic_cast<BView*>(target);
		if (view != nullptr && view->Window() == this)
			kit::accessibility::PerformAction(view, message);
		return;
	}
	BLooper::DispatchMessage(message, target);
}

namespace {

// A window draws once its queue is empty, so that a burst of messages paints once; a queue
// that stays busy still paints when drawing has waited this long (microseconds).
constexpr bigtime_t kMostDrawingDelay = 1000000 / 30;

}  // namespace

void BWindow::kit_AfterDispatch()
{
	// Bounds the wait under a steady stream of messages. The first turn that leaves something
	// pending only notes the time; a later one flushes when 33333 microseconds have passed, so a
	// turn 20000 later does nothing and one at 34000 draws. Flush sets fDirtySince back to 0.
	if (!fPort->HasPending())
		return;
	bigtime_t now = system_time();
	if (fDirtySince == 0)
		fDirtySince = now;
	else if (now - fDirtySince >= kMostDrawingDelay)
		Flush();
}

void BWindow::kit_BeforeWait()
{
	Flush();
	if (!fAccessibleChanged)
		return;
	// Cleared before the snapshot is taken, so that a change noted in the meantime is kept for the
	// next wait. However many changes a burst of messages brings, they lead to one Publish.
	fAccessibleChanged = false;
	if (auto bridge = kit::accessibility::CurrentBridge())
		bridge->Publish(kit::accessibility::TakeSnapshot(*this));
}

// Input ----------------------------------------------------------------------------------------

bool BWindow::IsPlainMove(const BMessage* message)
{
	// Null is allowed because the caller passes the head of a queue that may be empty. A move that
	// enters or leaves the window is not plain and so is never dropped; one without a transit
	// counts as inside.
	if (message == nullptr || message->what != B_MOUSE_MOVED)
		return false;
	int32 transit = kit::kTransitInside;
	message->FindInt32("transit", &transit);
	return transit == kit::kTransitInside || transit == kit::kTransitOutside;
}

bool BWindow::TakePointer(BMessage* message, BPoint* where, int32* buttons)
{
	// Without a position nothing is stored and the caller drops the event. Otherwise the position
	// and buttons are kept for HandleWheel and kit_SetMouseCapture, which have no pointer message
	// to read them from.
	if (message->FindPoint("where", where) != B_OK)
		return false;
	*buttons = 0;
	message->FindInt32("buttons", buttons);
	fMousePosition = *where;
	fMouseButtons = uint32(*buttons);
	return true;
}

void BWindow::HandleMouseDown(BMessage* message)
{
	BPoint where;
	int32 buttons;
	if (!TakePointer(message, &where, &buttons))
		return;
	// A press while another view tracks the pointer starts over with the view under it.
	fCaptureView = nullptr;
	// The stored state is complete before the hook runs: a view that asks for the capture in
	// MouseDown gets it only because TakePointer has already recorded the held button.
	BView* view = FindView(where);
	fMouseView = view;
	if (view != nullptr)
		view->MouseDown(view->kit_ConvertFromWindow(where));
}

void BWindow::HandleMouseUp(BMessage* message)
{
	BPoint where;
	int32 buttons;
	if (!TakePointer(message, &where, &buttons))
		return;
	// The receiver is chosen before the capture ends, so the capturing view gets its release even
	// when the pointer is elsewhere. With two buttons held, letting go of one keeps the capture,
	// as buttons is not yet 0.
	BView* view = fCaptureView != nullptr ? fCaptureView : FindView(where);
	if (buttons == 0)
		fCaptureView = nullptr;
	if (view != nullptr)
		view->MouseUp(view->kit_ConvertFromWindow(where));
}

void BWindow::HandleMouseMoved(BMessage* message)
{
	int32 transit = kit::kTransitInside;
	message->FindInt32("transit", &transit);
	// A move is skipped only if the next message in the queue is a plain move with the same
	// buttons. Any other message in between, such as a release, keeps the move before it, so the
	// order of events holds.
	if (IsPlainMove(message) && IsPlainMove(MessageQueue()->FindMessage(int32(0)))) {
		// The pointer has moved on already: only the newest of consecutive moves counts.
		int32 buttons = -1, nextButtons = -1;
		message->FindInt32("buttons", &buttons);
		MessageQueue()->FindMessage(int32(0))->FindInt32("buttons", &nextButtons);
		if (buttons == nextButtons)
			return;
	}
	BPoint where;
	int32 buttons;
	if (!TakePointer(message, &where, &buttons))
		return;

	if (fCaptureView != nullptr) {
		BView* view = fCaptureView;
		// The transit comes from the last and the present state: going from inside to outside
		// gives B_EXITED_VIEW once, and further moves outside give B_OUTSIDE_VIEW until the
		// pointer returns with B_ENTERED_VIEW.
		bool inside = view->kit_VisibleInWindow().Contains(where);
		uint32 viewTransit = inside ? (fCaptureInside ? B_INSIDE_VIEW : B_ENTERED_VIEW)
									: (fCaptureInside ? B_EXITED_VIEW : B_OUTSIDE_VIEW);
		fCaptureInside = inside;
		// After the release the view under the pointer is told that it entered.
		fMouseView = inside ? view : nullptr;
		view->MouseMoved(view->kit_ConvertFromWindow(where), viewTransit, nullptr);
		return;
	}

	BView* view = transit == kit::kTransitExited ? nullptr : FindView(where);
	if (view != fMouseView) {
		BView* old = fMouseView;
		// Stored before the old view's hook is called, so that kit_ViewDetached can clear it if
		// that hook removes the new view.
		fMouseView = view;
		if (old != nullptr) {
			uint64 generation = fDetachGeneration;
			old->MouseMoved(old->kit_ConvertFromWindow(where), B_EXITED_VIEW, nullptr);
			// The hook may have removed views: find the one under the pointer again.
			if (generation != fDetachGeneration) {
				view = transit == kit::kTransitExited ? nullptr : FindView(where);
				fMouseView = view;
			}
		}
		if (view != nullptr)
			view->MouseMoved(view->kit_ConvertFromWindow(where), B_ENTERED_VIEW, nullptr);
	} else if (view != nullptr) {
		view->MouseMoved(view->kit_ConvertFromWindow(where), B_INSIDE_VIEW, nullptr);
	}
}

void BWindow::HandleWheel(BMessage* message)
{
	// To the view under the pointer, from where it climbs like any message it leaves.
	BView* view = FindView(fMousePosition);
	if (view != nullptr)
		view->MessageReceived(message);
	else
		MessageReceived(message);
}

const char* BWindow::KeyBytes(BMessage* message)
{
	const char* bytes = nullptr;
	// Missing and empty strings both become null, so callers may read the first byte without
	// checking. The bytes belong to the message and last only as long as it does.
	if (message->FindString("bytes", &bytes) != B_OK || bytes == nullptr || bytes[0] == '\0')
		return nullptr;
	return bytes;
}

void BWindow::HandleKeyDown(BMessage* message)
{
	const char* bytes = KeyBytes(message);
	if (bytes == nullptr)
		return;
	int32 modifiers = 0;
	message->FindInt32("modifiers", &modifiers);
	// The desktop's own shortcuts: Ctrl+W closes the window as its close button does,
	// Ctrl+Q asks the application to quit.
	if ((modifiers & (B_CONTROL_KEY | B_COMMAND_KEY | B_OPTION_KEY)) == B_CONTROL_KEY) {
		// Shift and the lock keys are not in the mask above, so they do not prevent these
		// shortcuts. In a window that cannot be closed, Ctrl+W goes on to the focused view like
		// any other key.
		int32 raw = 0;
		message->FindInt32("raw_char", &raw);
		if (raw == 'w' && (Flags() & B_NOT_CLOSABLE) == 0) {
			PostMessage(B_QUIT_REQUESTED);
			return;
		}
		if (raw == 'q') {
			be_app_messenger.SendMessage(B_QUIT_REQUESTED);
			return;
		}
	}
	// The test of the second byte makes sure that Tab is the whole string. Tab with Ctrl, Command
	// or Option is not navigation and is left to the focused view.
	if (bytes[0] == B_TAB && bytes[1] == '\0'
		&& (modifiers & (B_COMMAND_KEY | B_CONTROL_KEY | B_OPTION_KEY)) == 0) {
		MoveFocus((modifiers & B_SHIFT_KEY) == 0);
		return;
	}
	// Return presses the default button, unless the keyboard is on a button of its own.
	if (bytes[0] == B_ENTER && bytes[1] == '\0' && fDefaultButton != nullptr
		&& fDefaultButton->IsEnabled() && !fDefaultButton->IsHidden()
		&& dynamic_cast<BButton*>(fFocus) == nullptr) {
		fDefaultButton->KeyDown(bytes, 1);
		return;
	}
	if (fFocus != nullptr)
		fFocus->KeyDown(bytes, int32(std::strlen(bytes)));
}

void BWindow::HandleKeyUp(BMessage* message)
{
	const char* bytes = KeyBytes(message);
	if (bytes == nullptr)
		return;
	// Releases skip the shortcut and Tab handling and go to whichever view has the focus now:
	// after a Tab that moved it, that is the newly focused view.
	if (fFocus != nullptr)
		fFocus->KeyUp(bytes, int32(std::strlen(bytes)));
}

void BWindow::kit_MoveFocus(bool forward)
{
	MoveFocus(forward);
}

void BWindow::MoveFocus(bool forward)
{
	std::vector<BView*> views;
	CollectNavigable(fTopView, fFocus, views);
	if (views.empty())
		return;
	int32 count = int32(views.size());
	int32 current = -1;
	for (int32 i = 0; i < count; i++) {
		if (views[size_t(i)] == fFocus)
			current = i;
	}
	// With no focused view in the list, current is -1: forward gives 0 and backward the last one.
	// Of three views, forward from 2 wraps to 0 and backward from 0 wraps to 2.
	int32 next = forward ? (current + 1) % count : (current <= 0 ? count - 1 : current - 1);
	views[size_t(next)]->MakeFocus(true);
}

void BWindow::HandleDrop(BMessage* message)
{
	BPoint where, screen;
	message->FindPoint("where", &where);
	message->FindPoint("screen", &screen);
	// The display's message carries paths, but views expect a B_SIMPLE_DATA message with refs.
	// Paths that give no ref are left out, and if none remains no view is told. The new message
	// lives on the stack, so it is valid only during the MessageReceived call.
	BMessage drop(B_SIMPLE_DATA);
	const char* path = nullptr;
	for (int32 i = 0; message->FindString("path", i, &path) == B_OK; i++) {
		entry_ref ref;
		if (get_ref_for_path(path, &ref) == B_OK)
			drop.AddRef("refs", &ref);
	}
	if (!drop.HasRef("refs"))
		return;
	BView* view = FindView(where);
	if (view == nullptr)
		view = fTopView;
	drop.SetDropped(screen, view->kit_ConvertFromWindow(where));
	view->MessageReceived(&drop);
}

void BWindow::HandleFrame(BMessage* message)
{
	BRect frame;
	if (message->FindRect("frame", &frame) != B_OK || !frame.IsValid())
		return;
	// MoveTo and ResizeTo write fFrame before they ask the display, so a report that merely
	// confirms them finds no difference and calls no hook.
	if (frame.LeftTop() != fFrame.LeftTop()) {
		fFrame.OffsetTo(frame.LeftTop());
		kit_AccessibleChanged();
		FrameMoved(frame.LeftTop());
	}
	// A fixed window keeps the size the program gave it.
	bool fixed = (fFlags & B_NOT_RESIZABLE) != 0;
	if (!fixed && (frame.Width() != fFrame.Width() || frame.Height() != fFrame.Height()))
		SetFrameSize(frame.Width(), frame.Height());
}

void BWindow::HandleScale(BMessage* message)
{
	kit::DisplayScale scale;
	if (message->FindInt32("scale", &scale.scale) != B_OK)
		return;
	message->FindDouble("fraction", &scale.fraction);
	const bool pixels = fPort->SetScale(scale);
	// The text size is the process's, and the display's latest word on it counts: of
	// several changes in a row, each window ends at the last one whatever the order in
	// which the windows heard of them.
	kit::SetTextScale(fPort->Display().Scale(fPort->Handle()).textScale);
	// Compared with the scale this window was laid out for, not with the previous global one:
	// another window may have set the new text scale already, and this one must still lay itself
	// out.
	const bool text = fPort->LaidOutTextScale() != kit::TextScale();
	if (fTopView != nullptr && (pixels || text)) {
		// The views were laid out for texts of another size, or loaded pictures for
		// another scale: they and then the window lay themselves out again, and all of
		// it is drawn once at the end of this turn.
		fPort->SetLaidOutTextScale(kit::TextScale());
		TellScaleChanged(fTopView);
		kit_ScaleChanged();
	}
	// Every pixel is drawn again at the new scale.
	if (fTopView != nullptr)
		fTopView->Invalidate();
}

void BWindow::HandleActivated(BMessage* message)
{
	bool active = false;
	message->FindBool("active", &active);
	// A repeated report changes nothing, so the hooks run only on a real change. fActive is set
	// first, and the window hears of it before its views.
	if (active == fActive)
		return;
	fActive = active;
	kit_AccessibleChanged();
	WindowActivated(active);
	if (fTopView != nullptr)
		TellActivated(fTopView, active);
}

// Showing --------------------------------------------------------------------------------------

void BWindow::Show()
{
	kit::accessibility::StartFor(be_app);
	kit_AccessibleChanged();
	// The level counts hides, and the window is hidden while it is above 0. After two calls of
	// Hide on a shown window it is 2, so the first Show only lowers it to 1 and the second one
	// brings the window back.
	if (--fShowLevel == 0) {
		fPort->Display().Show(fPort->Handle());
		fTopView->Invalidate();
	}
	// The looper starts with the first Show even if the level is still above 0, so a window that
	// stays hidden handles messages too.
	if (!fStarted) {
		fStarted = true;
		Run();
	}
}

void BWindow::Hide()
{
	kit_AccessibleChanged();
	if (fShowLevel++ == 0)
		fPort->Display().Hide(fPort->Handle());
}

bool BWindow::IsHidden() const
{
	return fShowLevel > 0;
}

void BWindow::Activate(bool active)
{
	if (active)
		fPort->Display().Activate(fPort->Handle());
}

// Geometry -------------------------------------------------------------------------------------

void BWindow::MoveTo(BPoint where)
{
	// Infinite and NaN coordinates have no whole pixel to convert to, so the call is ignored.
	if (!std::isfinite(where.x) || !std::isfinite(where.y))
		return;
	fFrame.OffsetTo(float(Whole(where.x)), float(Whole(where.y)));
	kit_AccessibleChanged();
	fPort->Display().MoveTo(fPort->Handle(), Whole(where.x), Whole(where.y));
}

void BWindow::ResizeTo(float width, float height)
{
	// A size that is negative or not finite becomes 0, the smallest frame, which is one pixel. A
	// width of 99.6 becomes 100 and asks the display for 101 pixels.
	width = std::isfinite(width) ? std::max(0.0f, float(Whole(width))) : 0;
	height = std::isfinite(height) ? std::max(0.0f, float(Whole(height))) : 0;
	if (width == fFrame.Width() && height == fFrame.Height())
		return;
	SetFrameSize(width, height);
	fPort->Display().ResizeTo(fPort->Handle(), Whole(width) + 1, Whole(height) + 1);
}

void BWindow::SetFrameSize(float width, float height)
{
	// Shared by ResizeTo and HandleFrame. The buffer and the view tree have the new size before
	// FrameResized runs, so the hook sees the finished layout.
	fFrame.right = fFrame.left + width;
	fFrame.bottom = fFrame.top + height;
	fPort->ResizeBuffer(Whole(width) + 1, Whole(height) + 1);
	fTopView->SetFrame(Bounds());
	fTopView->Invalidate();
	FrameResized(width, height);
}

void BWindow::SetSizeLimits(float minWidth, float maxWidth, float minHeight, float maxHeight)
{
	fPort->Display().SetSizeLimits(fPort->Handle(), Whole(minWidth) + 1, Whole(maxWidth) + 1,
		Whole(minHeight) + 1, Whole(maxHeight) + 1);
}

BRect BWindow::kit_WorkArea() const
{
	// Turns a count of pixels back into inclusive edges: an area at 0 that is 1920 wide ends at
	// 1919.
	const kit::IntRect area = fPort->Display().WorkArea(fPort->Handle());
	return BRect(float(area.x), float(area.y), float(area.x + area.width - 1),
		float(area.y + area.height - 1));
}

void BWindow::SetTitle(const char* title)
{
	fTitle = title != nullptr ? title : "";
	kit_AccessibleChanged();
	SetName(fTitle.c_str());
	fPort->Display().SetTitle(fPort->Handle(), fTitle);
}

status_t BWindow::AddToSubset(BWindow* window)
{
	if (window == nullptr || window == this)
		return B_BAD_VALUE;
	return fPort->Display().SetTransientFor(fPort->Handle(), window->fPort->Handle());
}

// Views ------------------------------------------------------------------------------------------

void BWindow::AddChild(BView* child, BView* before)
{
	fTopView->AddChild(child, before);
}

bool BWindow::RemoveChild(BView* child)
{
	return fTopView->RemoveChild(child);
}

int32 BWindow::CountChildren() const
{
	return fTopView->CountChildren();
}

BView* BWindow::ChildAt(int32 index) const
{
	return fTopView->ChildAt(index);
}

BView* BWindow::FindView(const char* name) const
{
	return fTopView->FindView(name);
}

BView* BWindow::FindView(BPoint point) const
{
	return fTopView != nullptr ? fTopView->kit_ViewAt(point) : nullptr;
}

void BWindow::SetDefaultButton(BButton* button)
{
	fDefaultButton = button;
}

// Every change of the focus passes here, by the views' MakeFocus.
void BWindow::kit_SetFocus(BView* view, bool focus)
{
	kit_AccessibleChanged();
	if (!focus) {
		if (fFocus == view) {
			fFocus = nullptr;
			kit_FocusChanged(nullptr);
		}
		return;
	}
	if (fFocus == view || view->Window() != this)
		return;
	if (BView* old = fFocus) {
		// MakeFocus(false) comes back into this method and clears fFocus by the branch above; the
		// line after it makes that certain even if an override does not pass the call on.
		old->MakeFocus(false);
		fFocus = nullptr;
	}
	// Checked again because the old view's hook may have taken the new view out of the window. The
	// focus then stays empty.
	if (view->Window() == this) {
		fFocus = view;
		kit_FocusChanged(view);
	}
}

void BWindow::kit_FocusChanged(BView*) {}

void BWindow::kit_SetMouseCapture(BView* view, uint32 mask)
{
	// A capture needs a held button, since the release is what ends it in HandleMouseUp. A call
	// without the pointer bit, or with no button down, gives up the capture if this view has it.
	if ((mask & B_POINTER_EVENTS) != 0 && fMouseButtons != 0) {
		fCaptureView = view;
		fCaptureInside = view->kit_VisibleInWindow().Contains(fMousePosition);
	} else if (fCaptureView == view) {
		fCaptureView = nullptr;
	}
}

void BWindow::kit_ViewDetached(BView* view)
{
	kit_AccessibleChanged();
	// HandleMouseMoved compares this count before and after a hook to learn whether the view it
	// had found may be gone.
	fDetachGeneration++;
	if (fFocus == view)
		kit_SetFocus(view, false);
	if (fMouseView == view)
		fMouseView = nullptr;
	if (fCaptureView == view)
		fCaptureView = nullptr;
	if (fDefaultButton != nullptr && static_cast<BView*>(fDefaultButton) == view)
		fDefaultButton = nullptr;
}

// Drawing ----------------------------------------------------------------------------------------

void BWindow::kit_Invalidate(BRect windowRect)
{
	// Whatever a screen reader sees (texts, states, places) also shows on the screen.
	kit_AccessibleChanged();
	fPort->AddInvalid(kit::PixelRect(windowRect));
	RequestUpdate();
}

void BWindow::kit_DrewDirectly()
{
	// No region is added, because nothing needs painting again; a turn is enough, as Flush
	// presents even when the dirty region is empty.
	RequestUpdate();
}

void BWindow::RequestUpdate()
{
	// On the window's own thread the end of the turn draws; elsewhere ask for a turn.
	if (find_thread(nullptr) == Thread())
		return;
	// The exchange is atomic, so of several threads asking at once only one posts. The flag falls
	// again when DispatchMessage takes the update message.
	if (!fPort->fUpdateQueued.exchange(true))
		PostMessage(kit::kMsgWindowUpdate);
}

bool BWindow::NeedsUpdate() const
{
	return fPort->HasPending();
}

void BWindow::UpdateIfNeeded()
{
	Flush();
}

void BWindow::DrawTree(BView* view, const cairo_region_t* dirty)
{
	if (view->fHidden > 0 || view->Window() != this)
		return;
	// The part of the dirty region that belongs to this view. If it is empty the view itself is
	// skipped, but its children are still visited.
	kit::RegionPtr region = kit::WindowPort::ViewRegion(*view, dirty);
	if (!cairo_region_is_empty(region.get())) {
		kit::ViewPainter painter(fPort->Buffer(), *view, view->kit_ConvertToWindow(B_ORIGIN),
			region.get());
		if (view->ViewColor() != B_TRANSPARENT_COLOR)
			painter.FillClip(view->ViewColor());
		if ((view->Flags() & B_WILL_DRAW) != 0) {
			cairo_rectangle_int_t box;
			cairo_region_get_extents(region.get(), &box);
			BPoint origin = view->kit_ConvertToWindow(B_ORIGIN);
			// Draw gets the bounding box in the view's coordinates with inclusive edges: a box at
			// x 30 with width 20 in a view whose origin is 10 gives 20 to 39.
			BRect update(box.x - origin.x, box.y - origin.y, box.x + box.width - 1 - origin.x,
				box.y + box.height - 1 - origin.y);
			view->kit_SetPainter(&painter);
			view->Draw(update);
			// The painter is a local object, so the view must not keep the pointer after Draw.
			view->kit_SetPainter(nullptr);
		}
	}
	// Children are painted after their parent and in list order, so later ones cover earlier ones.
	// Draw may change the list, hence the copy and the lookup in the live one.
	std::vector<BView*> children = view->kit_Children();
	for (BView* child : children) {
		const auto& now = view->kit_Children();
		if (std::find(now.begin(), now.end(), child) != now.end())
			DrawTree(child, dirty);
	}
}

void BWindow::Flush()
{
	// A Draw hook that calls UpdateIfNeeded ends here instead of starting a second walk inside the
	// first.
	if (fDrawing || fPort->Buffer() == nullptr)
		return;
	fDrawing = true;
	fDirtySince = 0;
	// Taken before drawing, so what a Draw hook invalidates goes to the port and not into the
	// region now being painted.
	kit::RegionPtr dirty = fPort->TakeInvalid();
	if (!cairo_region_is_empty(dirty.get()) && fTopView != nullptr)
		DrawTree(fTopView, dirty.get());
	fDrawing = false;
	fPort->Present(dirty.get());
}
