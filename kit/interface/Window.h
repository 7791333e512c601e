// A window: a looper with its own thread that holds a tree of views, draws them into a
// buffer of its own and shows that buffer through the display.
//
// Frame() is the content area in screen coordinates with inclusive edges: a window made
// with BRect(100, 100, 399, 299) has 300 x 200 pixels of content. Input from the display
// arrives as messages (B_MOUSE_DOWN, B_MOUSE_UP, B_MOUSE_MOVED, B_KEY_DOWN, ...) that
// DispatchMessage routes to the views: presses, releases and moves to the view under the
// pointer (or to the view that captured it), B_MOUSE_WHEEL_CHANGED to the MessageReceived
// of the view under the pointer, keys to the focus view. Tab and Shift+Tab
// move the focus among the shown B_NAVIGABLE views in tree order, skipping disabled
// controls and stopping once in each group of radio buttons; Return presses the default
// button unless the focus is on a button. Invalidated areas are drawn and shown once at
// the end of each loop turn.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "kit/app/Looper.h"
#include "kit/interface/InterfaceDefs.h"
#include "kit/support/Rect.h"

class BButton;
class BView;

typedef struct _cairo_region cairo_region_t;

namespace kit {
class WindowPort;
namespace accessibility {
struct WindowSnapshot;
}
}  // namespace kit

enum window_look {
	B_BORDERED_WINDOW_LOOK = 20,
	B_NO_BORDER_WINDOW_LOOK = 19,
	B_TITLED_WINDOW_LOOK = 1,
	B_DOCUMENT_WINDOW_LOOK = 11,
	B_MODAL_WINDOW_LOOK = 3,
	B_FLOATING_WINDOW_LOOK = 7,
};

enum window_feel {
	B_NORMAL_WINDOW_FEEL = 0,
	B_MODAL_SUBSET_WINDOW_FEEL = 2,
	B_MODAL_APP_WINDOW_FEEL = 1,
	B_MODAL_ALL_WINDOW_FEEL = 3,
	B_FLOATING_SUBSET_WINDOW_FEEL = 5,
	B_FLOATING_APP_WINDOW_FEEL = 4,
	B_FLOATING_ALL_WINDOW_FEEL = 6,
};

/// The look and feel in one: B_TITLED_WINDOW is titled and normal, B_MODAL_WINDOW modal.
enum window_type {
	B_UNTYPED_WINDOW = 0,
	B_TITLED_WINDOW = 1,
	B_MODAL_WINDOW = 3,
	B_DOCUMENT_WINDOW = 11,
	B_BORDERED_WINDOW = 20,
	B_FLOATING_WINDOW = 21,
};

enum : uint32 {
	B_NOT_MOVABLE = 0x00000001,
	B_NOT_CLOSABLE = 0x00000020,
	B_NOT_ZOOMABLE = 0x00000040,
	B_NOT_MINIMIZABLE = 0x00004000,
	B_NOT_RESIZABLE = 0x00000002,
	B_NOT_H_RESIZABLE = 0x00000004,
	B_NOT_V_RESIZABLE = 0x00000008,
	B_AVOID_FRONT = 0x00000080,
	B_AVOID_FOCUS = 0x00002000,
	B_WILL_ACCEPT_FIRST_CLICK = 0x00000010,
	B_OUTLINE_RESIZE = 0x00001000,
	B_NO_WORKSPACE_ACTIVATION = 0x00000100,
	B_NOT_ANCHORED_ON_ACTIVATE = 0x00020000,
	B_ASYNCHRONOUS_CONTROLS = 0x00080000,
	B_QUIT_ON_WINDOW_CLOSE = 0x00100000,
};

enum : uint32 {
	B_CURRENT_WORKSPACE = 0,
	B_ALL_WORKSPACES = 0xffffffff,
};

class BWindow : public BLooper {
public:
	/// A hidden window whose content area is frame (screen coordinates). The looper's
	/// thread starts with the first Show.
	BWindow(BRect frame, const char* title, window_look look, window_feel feel, uint32 flags,
		uint32 workspace = B_CURRENT_WORKSPACE);
	BWindow(BRect frame, const char* title, window_type type, uint32 flags,
		uint32 workspace = B_CURRENT_WORKSPACE);
	/// Detaches and deletes the views and closes the window on the display.
	~BWindow() override;

	BWindow(const BWindow&) = delete;
	BWindow& operator=(const BWindow&) = delete;

	// Hooks -------------------------------------------------------------------------------
	/// Routes the display's input to the views (see the header comment); everything else
	/// goes to BLooper's dispatching.
	void DispatchMessage(BMessage* message, BHandler* target) override;
	void MessageReceived(BMessage* message) override;
	/// True by default.
	bool QuitRequested() override;
	/// Closes and deletes the window (with the window locked). From the window's own
	/// thread it does not return.
	void Quit() override;
	/// After the display moved the window (by the user or the window manager).
	virtual void FrameMoved(BPoint newPosition);
	/// After the window's size changed, by the program or the user.
	virtual void FrameResized(float newWidth, float newHeight);
	virtual void WindowActivated(bool active);
	/// After the window's scale or the desktop's text size changed, once every view has
	/// heard of it (BView::kit_ScaleChanged): a window that sizes itself to its views
	/// does so again. The default does nothing. The whole window is drawn afresh after.
	virtual void kit_ScaleChanged();

	// Showing -----------------------------------------------------------------------
	/// Shows the window; Show and Hide nest. The first Show starts the thread (Run).
	virtual void Show();
	virtual void Hide();
	bool IsHidden() const;
	/// Brings the window to the front with the keyboard focus (or takes it away).
	void Activate(bool active = true);
	bool IsActive() const { return fActive; }

	// Geometry ----------------------------------------------------------------------
	/// The content area in screen coordinates, as the display last reported it.
	BRect Frame() const { return fFrame; }
	/// (0, 0, width, height) of the content area.
	BRect Bounds() const { return BRect(0, 0, fFrame.Width(), fFrame.Height()); }
	/// Puts the content area's left-top corner at where.
	void MoveTo(BPoint where);
	void MoveTo(float x, float y) { MoveTo(BPoint(x, y)); }
	void MoveBy(float dx, float dy) { MoveTo(fFrame.left + dx, fFrame.top + dy); }
	/// New Bounds (0, 0, width, height); the views follow their resizing modes.
	void ResizeTo(float width, float height);
	void ResizeBy(float dx, float dy) { ResizeTo(fFrame.Width() + dx, fFrame.Height() + dy); }
	void SetSizeLimits(float minWidth, float maxWidth, float minHeight, float maxHeight);
	/// Where the content area may lie on the window's screen (screen coordinates): the
	/// work area left free of panels, less the window manager's frame. Asks the display.
	BRect kit_WorkArea() const;
	BPoint ConvertToScreen(BPoint p) const { return p + fFrame.LeftTop(); }
	BPoint ConvertFromScreen(BPoint p) const { return p - fFrame.LeftTop(); }

	const char* Title() const { return fTitle.c_str(); }
	void SetTitle(const char* title);
	window_look Look() const { return fLook; }
	window_feel Feel() const { return fFeel; }
	uint32 Flags() const { return fFlags; }
	uint32 Workspaces() const { return fWorkspaces; }

	// Views -------------------------------------------------------------------------
	/// The top view holds the window's children; it covers the content area and follows
	/// its size.
	void AddChild(BView* child, BView* before = nullptr);
	bool RemoveChild(BView* child);
	int32 CountChildren() const;
	/// Null past the last child.
	BView* ChildAt(int32 index) const;
	/// The first view of that name in the window; null when none.
	BView* FindView(const char* name) const;
	/// The deepest shown view containing point (window coordinates); null outside.
	BView* FindView(BPoint point) const;
	BView* CurrentFocus() const { return fFocus; }
	/// Remembered for the controls (Enter presses the default button).
	void SetDefaultButton(BButton* button);
	BButton* DefaultButton() const { return fDefaultButton; }
	/// Shows this window as a dialog of window (it stays above it).
	status_t AddToSubset(BWindow* window);

	// Drawing -------------------------------------------------------------------------
	/// Draws and shows what was invalidated, now.
	void UpdateIfNeeded();
	bool NeedsUpdate() const;

	// Accessibility -----------------------------------------------------------------
	/// Describes the window to screen readers: its role and name (the title by default);
	/// the kit fills in the rest. Window locked.
	virtual void kit_DescribeAccessible(kit::accessibility::WindowSnapshot* window) const;
	/// Something screen readers see changed; it is published when the loop next waits.
	void kit_AccessibleChanged() { fAccessibleChanged = true; }

	// Kit internals -----------------------------------------------------------------
	BView* kit_TopView() const { return fTopView; }
	kit::WindowPort* kit_Port() const { return fPort.get(); }
	/// Called by views.
	void kit_Invalidate(BRect windowRect);
	void kit_DrewDirectly();
	void kit_SetFocus(BView* view, bool focus);
	/// Moves the focus as Tab (forward) or Shift+Tab does.
	void kit_MoveFocus(bool forward);
	void kit_SetMouseCapture(BView* view, uint32 mask);
	void kit_ViewDetached(BView* view);
	BPoint kit_LastMousePosition() const { return fMousePosition; }
	uint32 kit_LastMouseButtons() const { return fMouseButtons; }

protected:
	/// After each message: draws the invalidated views and presents the changes.
	void kit_AfterDispatch() override;
	/// Before the loop sleeps: publishes what screen readers see, if it changed.
	void kit_BeforeWait() override;
	/// After the focus went to focus (null: to no view), whatever moved it.
	virtual void kit_FocusChanged(BView* focus);

private:
	void Init(BRect frame, const char* title, window_look look, window_feel feel, uint32 flags,
		uint32 workspace);
	void Flush();
	void RequestUpdate();
	// Reads a pointer event's "where" (false without one) and "buttons", and keeps both.
	/// A pointer move within or outside the window (not its entering or leaving).
	static bool IsPlainMove(const BMessage* message);
	void HandleScale(BMessage* message);
	bool TakePointer(BMessage* message, BPoint* where, int32* buttons);
	// A key event's "bytes", or null when it has none.
	static const char* KeyBytes(BMessage* message);
	void HandleMouseDown(BMessage* message);
	void HandleMouseUp(BMessage* message);
	void HandleMouseMoved(BMessage* message);
	void HandleWheel(BMessage* message);
	void HandleKeyDown(BMessage* message);
	void HandleKeyUp(BMessage* message);
	void HandleDrop(BMessage* message);
	void HandleFrame(BMessage* message);
	void HandleActivated(BMessage* message);
	void MoveFocus(bool forward);
	void SetFrameSize(float width, float height);
	void DrawTree(BView* view, const cairo_region_t* dirty);

	std::string fTitle;
	window_look fLook = B_TITLED_WINDOW_LOOK;
	window_feel fFeel = B_NORMAL_WINDOW_FEEL;
	uint32 fFlags = 0;
	uint32 fWorkspaces = B_CURRENT_WORKSPACE;
	BRect fFrame;
	int32 fShowLevel = 1;  // hidden while > 0
	bool fStarted = false;
	bool fActive = false;

	BView* fTopView = nullptr;
	BView* fFocus = nullptr;
	BView* fMouseView = nullptr;  // the view the pointer was last over
	BView* fCaptureView = nullptr;  // the view that takes the pointer while a button is down
	BButton* fDefaultButton = nullptr;
	bool fCaptureInside = false;
	uint64 fDetachGeneration = 0;
	BPoint fMousePosition;
	uint32 fMouseButtons = 0;
	bool fDrawing = false;
	bigtime_t fDirtySince = 0;  // when a turn first left drawing pending, 0 for none
	bool fAccessibleChanged = true;

	std::unique_ptr<kit::WindowPort> fPort;
};
