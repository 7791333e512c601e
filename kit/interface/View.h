// A rectangular area of a window that draws itself and takes input; views form a tree
// under the window's top view.
//
// Coordinates: a view's Frame is in its parent's coordinates, its Bounds in its own
// (left-top 0, 0); edges are inclusive. Drawing uses whole pixels: FillRect(BRect(0, 0,
// 32, 9)) fills x 0 to 32, 33 pixels. Every call that touches a view in a window needs
// the window locked; hooks run on the window's thread with it locked.
#pragma once

#include <string>
#include <vector>

#include "kit/app/Handler.h"
#include "kit/interface/Font.h"
#include "kit/interface/GraphicsDefs.h"
#include "kit/interface/InterfaceDefs.h"
#include "kit/support/Rect.h"

class BBitmap;
class BMessage;
class BWindow;
typedef struct _cairo cairo_t;

namespace kit {
class ViewPainter;
namespace accessibility {
struct Node;
}
}  // namespace kit

class BView : public BHandler {
public:
	/// A view of frame (in its future parent's coordinates), name, resizing mode
	/// (B_FOLLOW_*) and flags (B_WILL_DRAW, B_FRAME_EVENTS, B_NAVIGABLE...). View colour
	/// white, high colour black, low colour white, the plain font, pen size 1, B_OP_COPY.
	BView(BRect frame, const char* name, uint32 resizingMode, uint32 flags);
	/// Deletes the children. A view still in a window or a parent is removed first.
	~BView() override;

	BView(const BView&) = delete;
	BView& operator=(const BView&) = delete;

	// Hooks -------------------------------------------------------------------------------
	/// Called when the view (or an ancestor) joined a window; children follow their parent.
	virtual void AttachedToWindow();
	/// Called after AttachedToWindow has run for the view and all of its children.
	virtual void AllAttached();
	/// Called when the view (or an ancestor) leaves its window, the view before its
	/// children; the view is still in the window during the call.
	virtual void DetachedFromWindow();
	/// Called after DetachedFromWindow has run for the view and all of its children.
	virtual void AllDetached();
	/// Draws the part updateRect (in the view's coordinates) of the view. The background
	/// has been filled with the view colour; drawing is clipped to the view's visible part.
	virtual void Draw(BRect updateRect);
	/// After a resize by the program or by the window's size, with B_FRAME_EVENTS only.
	virtual void FrameResized(float newWidth, float newHeight);
	/// After a move, with B_FRAME_EVENTS only; the new left-top in the parent.
	virtual void FrameMoved(BPoint newPosition);
	virtual void MouseDown(BPoint where);
	virtual void MouseUp(BPoint where);
	/// transit: B_ENTERED_VIEW, B_INSIDE_VIEW, B_EXITED_VIEW or B_OUTSIDE_VIEW (the last
	/// only while the view captures the pointer); dragMessage is null.
	virtual void MouseMoved(BPoint where, uint32 transit, const BMessage* dragMessage);
	/// Keys go to the focus view. The default passes the key to the parent view.
	virtual void KeyDown(const char* bytes, int32 numBytes);
	virtual void KeyUp(const char* bytes, int32 numBytes);
	/// Gives (true) or takes (false) the window's focus; an override calls this one.
	virtual void MakeFocus(bool focus = true);
	virtual void WindowActivated(bool active);
	virtual void Pulse();
	/// After the window's scale or the desktop's text size changed while the view was in
	/// a window: its fonts may measure differently, and pictures are drawn with more or
	/// fewer pixels. A view that placed its children or set its preferred size from what
	/// its texts measured does so again, and one that loaded a picture for the old scale
	/// loads it again; the default does nothing. Children hear it before their parent,
	/// the window (BWindow::kit_ScaleChanged) last.
	virtual void kit_ScaleChanged();
	/// Unhandled messages go to the parent view, the top view's to the window.
	void MessageReceived(BMessage* message) override;
	/// The view's preferred size; by default its current size (Bounds width, height).
	virtual void GetPreferredSize(float* width, float* height);
	/// ResizeTo the preferred size.
	virtual void ResizeToPreferred();
	/// Shows or hides the view and its children (hidden views draw and catch nothing).
	virtual void Show();
	virtual void Hide();

	// The tree ------------------------------------------------------------------------
	/// Adds child (which must have no parent) before `before`, or at the end; a view in
	/// a window attaches the child and its children to it.
	void AddChild(BView* child, BView* before = nullptr);
	/// Takes child out of this view (detaching it from the window); false when it is not
	/// a child of this view. The caller owns it afterwards.
	bool RemoveChild(BView* child);
	/// Removes the view from its parent; false when it has none.
	bool RemoveSelf();
	int32 CountChildren() const { return (int32)fChildren.size(); }
	/// The index-th child, null past the last (or for a negative index).
	BView* ChildAt(int32 index) const;
	/// The first view named name in this view's subtree, itself excluded; null if none.
	BView* FindView(const char* name) const;
	BView* Parent() const;
	BView* NextSibling() const;
	BView* PreviousSibling() const;
	BWindow* Window() const { return fWindow; }
	bool IsHidden() const;
	bool IsFocus() const;

	// Geometry ------------------------------------------------------------------------
	BRect Frame() const { return fFrame; }
	BRect Bounds() const { return BRect(0, 0, fFrame.Width(), fFrame.Height()); }
	void MoveTo(BPoint where);
	void MoveTo(float x, float y) { MoveTo(BPoint(x, y)); }
	void MoveBy(float dx, float dy) { MoveTo(fFrame.left + dx, fFrame.top + dy); }
	/// New Bounds (0, 0, width, height); children follow their resizing modes.
	void ResizeTo(float width, float height);
	void ResizeBy(float dx, float dy) { ResizeTo(fFrame.Width() + dx, fFrame.Height() + dy); }
	BPoint ConvertToParent(BPoint p) const { return p + fFrame.LeftTop(); }
	BRect ConvertToParent(BRect r) const { return r.OffsetByCopy(fFrame.left, fFrame.top); }
	BPoint ConvertFromParent(BPoint p) const { return p - fFrame.LeftTop(); }
	BRect ConvertFromParent(BRect r) const { return r.OffsetByCopy(-fFrame.left, -fFrame.top); }
	/// To and from the window's content coordinates.
	BPoint kit_ConvertToWindow(BPoint p) const;
	BPoint kit_ConvertFromWindow(BPoint p) const;
	BRect kit_ConvertToWindow(BRect r) const;
	/// To and from screen coordinates (the window's frame; without a window, the parent
	/// chain only).
	BPoint ConvertToScreen(BPoint p) const;
	BRect ConvertToScreen(BRect r) const;
	BPoint ConvertFromScreen(BPoint p) const;
	BRect ConvertFromScreen(BRect r) const;

	uint32 ResizingMode() const { return fResizingMode; }
	void SetResizingMode(uint32 mode) { fResizingMode = mode; }
	uint32 Flags() const { return fFlags; }
	void SetFlags(uint32 flags) { fFlags = flags; }

	// State -------------------------------------------------------------------------
	/// B_TRANSPARENT_COLOR as view colour: the background is not filled.
	void SetViewColor(rgb_color color) { fViewColor = color; }
	void SetViewColor(uint8 r, uint8 g, uint8 b, uint8 a = 255)
	{
		SetViewColor(make_color(r, g, b, a));
	}
	rgb_color ViewColor() const { return fViewColor; }
	void SetHighColor(rgb_color color) { fHighColor = color; }
	void SetHighColor(uint8 r, uint8 g, uint8 b, uint8 a = 255)
	{
		SetHighColor(make_color(r, g, b, a));
	}
	rgb_color HighColor() const { return fHighColor; }
	void SetLowColor(rgb_color color) { fLowColor = color; }
	void SetLowColor(uint8 r, uint8 g, uint8 b, uint8 a = 255)
	{
		SetLowColor(make_color(r, g, b, a));
	}
	rgb_color LowColor() const { return fLowColor; }
	void SetDrawingMode(drawing_mode mode) { fDrawingMode = mode; }
	drawing_mode DrawingMode() const { return fDrawingMode; }
	/// Copies the properties of font named by mask (B_FONT_ALL, B_FONT_SIZE, ...).
	void SetFont(const BFont* font, uint32 mask = B_FONT_ALL);
	void GetFont(BFont* font) const { *font = fFont; }
	void SetFontSize(float size) { fFont.SetSize(size); }
	float StringWidth(const char* text) const { return fFont.StringWidth(text); }
	void GetFontHeight(font_height* height) const { fFont.GetHeight(height); }
	void SetPenSize(float size) { fPenSize = size > 0 ? size : 0; }
	float PenSize() const { return fPenSize; }
	void MovePenTo(BPoint p) { fPenLocation = p; }
	void MovePenTo(float x, float y) { fPenLocation = BPoint(x, y); }
	void MovePenBy(float dx, float dy) { fPenLocation += BPoint(dx, dy); }
	BPoint PenLocation() const { return fPenLocation; }

	/// While a button is down (call it from MouseDown), B_POINTER_EVENTS makes this view
	/// receive every MouseMoved and the MouseUp wherever the pointer is.
	void SetMouseEventMask(uint32 mask, uint32 options = 0);
	/// The pointer's last known place in this view's coordinates and its buttons.
	void GetMouse(BPoint* location, uint32* buttons, bool checkMessageQueue = true);

	// Drawing -----------------------------------------------------------------------
	// Inside Draw the primitives paint the update; elsewhere on a window thread with the
	// window locked they paint into the window's buffer at once, shown at the end of the
	// loop turn. Without a window they do nothing.
	void FillRect(BRect rect, const pattern& p = B_SOLID_HIGH);
	void StrokeRect(BRect rect, const pattern& p = B_SOLID_HIGH);
	/// Filled with its edges and corners included.
	void FillTriangle(BPoint p1, BPoint p2, BPoint p3, const pattern& p = B_SOLID_HIGH);
	void StrokeTriangle(BPoint p1, BPoint p2, BPoint p3, const pattern& p = B_SOLID_HIGH);
	/// From start to end, both included, pen size wide; the pen moves to end.
	void StrokeLine(BPoint start, BPoint end, const pattern& p = B_SOLID_HIGH);
	void StrokeLine(BPoint end, const pattern& p = B_SOLID_HIGH);
	/// Antialiased shapes inside rect.
	void FillEllipse(BRect rect, const pattern& p = B_SOLID_HIGH);
	void StrokeEllipse(BRect rect, const pattern& p = B_SOLID_HIGH);
	void FillRoundRect(BRect rect, float xRadius, float yRadius, const pattern& p = B_SOLID_HIGH);
	void StrokeRoundRect(BRect rect, float xRadius, float yRadius, const pattern& p = B_SOLID_HIGH);
	/// Text with its baseline's left end at point (or the pen), in the high colour and
	/// the view's font, antialiased; the pen moves to the end. Any bytes are accepted:
	/// what is not UTF-8 is drawn as replacement characters.
	void DrawString(const char* text, BPoint point);
	void DrawString(const char* text, int32 length, BPoint point);
	void DrawString(const char* text);
	/// The bitmap's left-top at where, or scaled into dest. CMAP8 index 255 and alpha 0
	/// show what is beneath in B_OP_OVER (and B_OP_ALPHA); B_OP_COPY paints index 255 in
	/// the low colour.
	void DrawBitmap(const BBitmap* bitmap, BPoint where);
	void DrawBitmap(const BBitmap* bitmap, BRect dest);
	void DrawBitmap(const BBitmap* bitmap, BRect source, BRect dest);
	void DrawBitmap(const BBitmap* bitmap) { DrawBitmap(bitmap, fPenLocation); }

	/// Marks the whole view (or rect, in the view's coordinates) for redrawing at the end
	/// of the window's loop turn.
	void Invalidate();
	void Invalidate(BRect rect);
	/// Draws at once what is pending in the window.
	void Flush() const;
	void Sync() const;

	// Accessibility -----------------------------------------------------------------
	/// Describes the view to screen readers: its role, name, states and actions (node
	/// holds the view's token and bounds already). The default is a plain container.
	/// Called on the window's thread with the window locked.
	virtual void kit_DescribeAccessible(kit::accessibility::Node* node) const;
	/// Performs the index-th action the description names, as a screen reader asked;
	/// the default does nothing.
	virtual void kit_PerformAccessibleAction(int32 index);

	// Kit internals -----------------------------------------------------------------
	/// The painter of the Draw in progress, if any (set by the window).
	kit::ViewPainter* kit_Painter() const { return fPainter; }
	void kit_SetPainter(kit::ViewPainter* painter) { fPainter = painter; }
	/// Attaches or detaches this subtree (called by the window for its top view).
	void kit_Attach(BWindow* window);
	void kit_Detach();
	/// The view's visible area in window coordinates (clipped by every ancestor).
	BRect kit_VisibleInWindow() const;
	/// The deepest shown view of this subtree containing p (in this view's parent's
	/// coordinates); null when p is outside.
	BView* kit_ViewAt(BPoint pointInParent);
	const std::vector<BView*>& kit_Children() const { return fChildren; }

private:
	friend class BWindow;
	friend class kit::ViewPainter;

	void AttachTree(BWindow* window);
	void CallAllAttached();
	void DetachTree();
	void CallAllDetached();
	/// Calls step(child) for each child, skipping those that an earlier step removed.
	template <typename Step>
	void ForEachRemainingChild(Step step);
	void ParentResized(float dx, float dy);
	void SetFrame(BRect frame);

	BRect fFrame;
	uint32 fResizingMode;
	uint32 fFlags;
	BView* fParent = nullptr;
	BWindow* fWindow = nullptr;
	std::vector<BView*> fChildren;
	int32 fHidden = 0;

	rgb_color fViewColor{255, 255, 255, 255};
	rgb_color fHighColor{0, 0, 0, 255};
	rgb_color fLowColor{255, 255, 255, 255};
	drawing_mode fDrawingMode = B_OP_COPY;
	BFont fFont;
	float fPenSize = 1;
	BPoint fPenLocation;
	uint32 fEventMask = 0;

	kit::ViewPainter* fPainter = nullptr;
};
