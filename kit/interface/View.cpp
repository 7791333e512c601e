/*
 * Keeps the tree of views, their attachment to a window, their frames in parent coordinates and
 * their drawing state. Changes of frame or visibility end in Invalidate, which clips the area to
 * what can be seen and hands it to the window. Drawing calls go through WithPainter, either to the
 * painter of the Draw in progress or straight to the window's port. Attaching and detaching walk
 * the tree to call the hooks, and a resize travels down as SetFrame and ParentResized call each
 * other.
 */
#include "kit/interface/View.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "kit/app/Message.h"
#include "kit/interface/Bitmap.h"
#include "kit/interface/ViewPainter.h"
#include "kit/interface/Window.h"
#include "kit/interface/WindowPort.h"

namespace {

// Paints through the Draw in progress, or straight into the window's buffer.
template <typename Paint>
void WithPainter(const BView& view, Paint&& paint)
{
	if (kit::ViewPainter* painter = view.kit_Painter()) {
		paint(*painter);
		return;
	}
	// Without a window or port, paint is not called at all; DrawString relies on this to notice
	// that nothing was painted.
	BWindow* window = view.Window();
	if (window == nullptr || window->kit_Port() == nullptr)
		return;
	window->kit_Port()->PaintDirect(view, paint);
	window->kit_DrewDirectly();
}

// How far one edge moves when the parent grows by delta. For a delta of 20 the far rule gives 20,
// the centre rule 10 and any other rule 0, which holds the edge still.
float EdgeShift(uint32 rule, float delta)
{
	switch (rule) {
		case kit::kFollowFar: return delta;
		case kit::kFollowCenter: return delta / 2;
		default: return 0;
	}
}

}  // namespace

BView::BView(BRect frame, const char* name, uint32 resizingMode, uint32 flags)
	: BHandler(name), fFrame(frame), fResizingMode(resizingMode), fFlags(flags)
{
}

BView::~BView()
{
	// RemoveSelf runs the detach hooks, but the derived part of this view is already destroyed, so
	// BView's own empty hooks run for it; children still get their overrides. A view with a window
	// and no parent only detaches, without hooks.
	if (fParent != nullptr)
		RemoveSelf();
	else if (fWindow != nullptr)
		kit_Detach();
	std::vector<BView*> children;
	// A view owns its children and deletes them. The list is emptied and each parent link cut
	// first, so that a child's destructor does not call RemoveSelf and change the list being
	// walked.
	children.swap(fChildren);
	for (BView* child : children) {
		child->fParent = nullptr;
		child->SetNextHandler(nullptr);
		delete child;
	}
}

// Hooks ------------------------------------------------------------------------------------

void BView::AttachedToWindow() {}
void BView::AllAttached() {}
void BView::DetachedFromWindow() {}
void BView::AllDetached() {}
void BView::Draw(BRect) {}
void BView::FrameResized(float, float) {}
void BView::FrameMoved(BPoint) {}
void BView::MouseDown(BPoint) {}
void BView::MouseUp(BPoint) {}
void BView::MouseMoved(BPoint, uint32, const BMessage*) {}
void BView::WindowActivated(bool) {}
void BView::Pulse() {}
void BView::kit_ScaleChanged() {}

void BView::KeyDown(const char* bytes, int32 numBytes)
{
	// A key that no override handles climbs from parent to parent and is dropped where there is
	// none.
	if (fParent != nullptr)
		fParent->KeyDown(bytes, numBytes);
}

void BView::KeyUp(const char* bytes, int32 numBytes)
{
	if (fParent != nullptr)
		fParent->KeyUp(bytes, numBytes);
}

void BView::MakeFocus(bool focus)
{
	// The window holds the focus, so a call before the view is attached has no effect.
	if (fWindow != nullptr)
		fWindow->kit_SetFocus(this, focus);
}

void BView::MessageReceived(BMessage* message)
{
	BHandler::MessageReceived(message);
}

void BView::GetPreferredSize(float* width, float* height)
{
	if (width != nullptr)
		*width = fFrame.Width();
	if (height != nullptr)
		*height = fFrame.Height();
}

void BView::ResizeToPreferred()
{
	// Starting from the current size keeps a dimension that an override leaves unset.
	float width = fFrame.Width(), height = fFrame.Height();
	GetPreferredSize(&width, &height);
	ResizeTo(width, height);
}

void BView::Show()
{
	// Hides are counted: two calls of Hide need two of Show. A Show too many is ignored and does
	// not take the count below 0.
	if (fHidden > 0 && --fHidden == 0 && fParent != nullptr)
		fParent->Invalidate(fFrame);
}

void BView::Hide()
{
	if (fHidden++ == 0 && fParent != nullptr) {
		// The parent is asked to redraw, since this view's own Invalidate returns at once now that
		// it is hidden.
		fParent->Invalidate(fFrame);
		// A hidden view keeps neither the focus nor the pointer, nor do its children.
		if (fWindow != nullptr) {
			std::vector<BView*> pending{this};
			while (!pending.empty()) {
				BView* view = pending.back();
				pending.pop_back();
				// Only the window's hold on the view is dropped; unlike in kit_Detach, it stays a
				// handler and keeps its fWindow.
				fWindow->kit_ViewDetached(view);
				pending.insert(pending.end(), view->fChildren.begin(), view->fChildren.end());
			}
		}
	}
}

// The tree ----------------------------------------------------------------------------------

void BView::AddChild(BView* child, BView* before)
{
	// A child that still has a parent or window is refused without notice and must be removed from
	// there first.
	if (child == nullptr || child == this || child->fParent != nullptr || child->fWindow != nullptr)
		return;
	auto at = std::find(fChildren.begin(), fChildren.end(), before);
	// A before that is not a child of this view is not found, so the child goes last, as with
	// null.
	fChildren.insert(before != nullptr ? at : fChildren.end(), child);
	child->fParent = this;
	child->SetNextHandler(this);
	if (fWindow != nullptr) {
		// The parent link and the list are set by now, so the hooks see the child in its place.
		// AllAttached runs only after the walk has given the subtree its window.
		child->AttachTree(fWindow);
		child->CallAllAttached();
		child->Invalidate();
	}
}

bool BView::RemoveChild(BView* child)
{
	if (child == nullptr || child->fParent != this)
		return false;
	if (fWindow != nullptr) {
		// The order matters: the area is invalidated and both rounds of hooks run while the child
		// still has its window, and kit_Detach clears that last.
		Invalidate(child->fFrame);
		child->DetachTree();
		child->CallAllDetached();
		child->kit_Detach();
	}
	// The hooks may have changed the list: look the child up again.
	auto at = std::find(fChildren.begin(), fChildren.end(), child);
	if (at != fChildren.end())
		fChildren.erase(at);
	// The child is not deleted; from here on it belongs to the caller.
	child->fParent = nullptr;
	child->SetNextHandler(nullptr);
	return true;
}

bool BView::RemoveSelf()
{
	return fParent != nullptr && fParent->RemoveChild(this);
}

BView* BView::ChildAt(int32 index) const
{
	if (index < 0 || index >= CountChildren())
		return nullptr;
	return fChildren[size_t(index)];
}

BView* BView::FindView(const char* name) const
{
	if (name == nullptr)
		return nullptr;
	// Depth first, without testing this view itself: a child's whole subtree is searched before
	// the next child, so of two views with one name the first in that order is found.
	for (BView* child : fChildren) {
		if (child->Name() != nullptr && std::strcmp(child->Name(), name) == 0)
			return child;
		if (BView* found = child->FindView(name))
			return found;
	}
	return nullptr;
}

BView* BView::Parent() const
{
	// The window's top view is not shown to the program as a parent.
	if (fParent != nullptr && fWindow != nullptr && fParent == fWindow->kit_TopView())
		return nullptr;
	return fParent;
}

BView* BView::NextSibling() const
{
	if (fParent == nullptr)
		return nullptr;
	auto& list = fParent->fChildren;
	auto at = std::find(list.begin(), list.end(), this);
	return at == list.end() || at + 1 == list.end() ? nullptr : *(at + 1);
}

BView* BView::PreviousSibling() const
{
	if (fParent == nullptr)
		return nullptr;
	auto& list = fParent->fChildren;
	auto at = std::find(list.begin(), list.end(), this);
	return at == list.end() || at == list.begin() ? nullptr : *(at - 1);
}

bool BView::IsHidden() const
{
	// One hidden ancestor is enough, even when this view's own count is 0.
	for (const BView* view = this; view != nullptr; view = view->fParent) {
		if (view->fHidden > 0)
			return true;
	}
	return false;
}

bool BView::IsFocus() const
{
	return fWindow != nullptr && fWindow->CurrentFocus() == this;
}

template <typename Step>
void BView::ForEachRemainingChild(Step step)
{
	// A hook may add or remove children: walk a copy, skipping those that left.
	std::vector<BView*> children = fChildren;
	for (BView* child : children) {
		// Only pointers are compared here, so a child that a hook has deleted is skipped without
		// being touched.
		if (std::find(fChildren.begin(), fChildren.end(), child) != fChildren.end())
			step(child);
	}
}

void BView::AttachTree(BWindow* window)
{
	// Set before the hook, so that AttachedToWindow can use the window and children added there
	// are attached at once by AddChild.
	fWindow = window;
	window->AddHandler(this);
	SetNextHandler(fParent != nullptr ? static_cast<BHandler*>(fParent) : window);
	AttachedToWindow();
	ForEachRemainingChild([window](BView* child) {
		// A child that the hook added has its window already and must not be attached a second
		// time.
		if (child->fWindow == nullptr)
			child->AttachTree(window);
	});
}

void BView::CallAllAttached()
{
	// Children come first, so a view's AllAttached finds those below it done.
	ForEachRemainingChild([](BView* child) { child->CallAllAttached(); });
	AllAttached();
}

void BView::DetachTree()
{
	// Parents come before children here, and fWindow stays set throughout, so the hooks can still
	// reach the window.
	DetachedFromWindow();
	ForEachRemainingChild([](BView* child) { child->DetachTree(); });
}

void BView::CallAllDetached()
{
	ForEachRemainingChild([](BView* child) { child->CallAllDetached(); });
	AllDetached();
}

void BView::kit_Attach(BWindow* window)
{
	AttachTree(window);
	CallAllAttached();
}

void BView::kit_Detach()
{
	// Leaves the window quietly: the hooks have run (or the window is going away).
	for (BView* child : fChildren)
		child->kit_Detach();
	// The test makes a second call harmless: a view that has already left has nothing to undo.
	if (fWindow != nullptr) {
		fWindow->kit_ViewDetached(this);
		fWindow->RemoveHandler(this);
		fWindow = nullptr;
	}
	// Links inside the removed subtree stay whole; RemoveChild then clears the one at its root.
	SetNextHandler(fParent);
}

// Geometry --------------------------------------------------------------------------------

void BView::SetFrame(BRect frame)
{
	BRect old = fFrame;
	if (old == frame)
		return;
	fFrame = frame;
	float dx = frame.Width() - old.Width(), dy = frame.Height() - old.Height();
	bool moved = frame.LeftTop() != old.LeftTop();
	bool resized = dx != 0 || dy != 0;
	// A plain move needs nothing from the children, as their frames are relative to this view.
	if (resized) {
		std::vector<BView*> children = fChildren;
		for (BView* child : children)
			child->ParentResized(dx, dy);
	}
	// Without a window the children have still been laid out; only redrawing and the frame hooks
	// are left out.
	if (fWindow == nullptr)
		return;
	if (fParent != nullptr) {
		// Both places lie in the parent: the old one must show what was behind, the new one the
		// view.
		fParent->Invalidate(old);
		fParent->Invalidate(frame);
	} else {
		Invalidate();
	}
	// The hooks run last and only for views that asked by flag, so they see the final frame and
	// children already resized.
	if ((fFlags & B_FRAME_EVENTS) != 0) {
		if (moved)
			FrameMoved(frame.LeftTop());
		if (resized)
			FrameResized(frame.Width(), frame.Height());
	}
}

void BView::ParentResized(float dx, float dy)
{
	uint32 mode = fResizingMode;
	BRect frame = fFrame;
	// The mode holds four bits for each edge: left, top, right, bottom, from bit 12 down. If the
	// parent widens by 20, a view from 10 to 109 with only its right edge on the far rule becomes
	// 10 to 129; with both edges on it, 30 to 129.
	frame.left += EdgeShift((mode >> 12) & 0xf, dx);
	frame.top += EdgeShift((mode >> 8) & 0xf, dy);
	frame.right += EdgeShift((mode >> 4) & 0xf, dx);
	frame.bottom += EdgeShift(mode & 0xf, dy);
	SetFrame(frame);
}

void BView::MoveTo(BPoint where)
{
	SetFrame(fFrame.OffsetToCopy(where.x, where.y));
}

void BView::ResizeTo(float width, float height)
{
	// Negative, infinite and NaN sizes all become 0, so such a value never reaches the frame.
	width = std::isfinite(width) ? std::max(0.0f, width) : 0;
	height = std::isfinite(height) ? std::max(0.0f, height) : 0;
	SetFrame(BRect(fFrame.left, fFrame.top, fFrame.left + width, fFrame.top + height));
}

BPoint BView::kit_ConvertToWindow(BPoint p) const
{
	// Adds up the corners from this view to the root: a point 1, 1 in a view at 10, 10 whose
	// parent sits at 5, 20 becomes 16, 31.
	for (const BView* view = this; view != nullptr; view = view->fParent)
		p += view->fFrame.LeftTop();
	return p;
}

BPoint BView::kit_ConvertFromWindow(BPoint p) const
{
	// Coordinates differ only by an offset, so taking away the converted origin is enough to go
	// back.
	return p - kit_ConvertToWindow(B_ORIGIN);
}

BRect BView::kit_ConvertToWindow(BRect r) const
{
	BPoint origin = kit_ConvertToWindow(B_ORIGIN);
	return r.OffsetByCopy(origin.x, origin.y);
}

BPoint BView::ConvertToScreen(BPoint p) const
{
	p = kit_ConvertToWindow(p);
	// A view without a window gets the point in the coordinates of its topmost ancestor.
	return fWindow != nullptr ? fWindow->ConvertToScreen(p) : p;
}

BRect BView::ConvertToScreen(BRect r) const
{
	BPoint origin = ConvertToScreen(B_ORIGIN);
	return r.OffsetByCopy(origin.x, origin.y);
}

BPoint BView::ConvertFromScreen(BPoint p) const
{
	return p - ConvertToScreen(B_ORIGIN);
}

BRect BView::ConvertFromScreen(BRect r) const
{
	BPoint origin = ConvertToScreen(B_ORIGIN);
	return r.OffsetByCopy(-origin.x, -origin.y);
}

BRect BView::kit_VisibleInWindow() const
{
	// The result may be an invalid rectangle when an ancestor cuts the view off entirely;
	// Invalidate tests for that.
	BRect visible = kit_ConvertToWindow(Bounds());
	for (const BView* view = fParent; view != nullptr; view = view->fParent)
		visible = visible & view->kit_ConvertToWindow(view->Bounds());
	return visible;
}

BView* BView::kit_ViewAt(BPoint pointInParent)
{
	// A view that is hidden or missed rules out its whole subtree, so a child that sticks out of
	// its parent cannot be hit there.
	if (fHidden > 0 || !fFrame.Contains(pointInParent))
		return nullptr;
	BPoint local = pointInParent - fFrame.LeftTop();
	// Later children lie on top.
	for (auto it = fChildren.rbegin(); it != fChildren.rend(); ++it) {
		if (BView* hit = (*it)->kit_ViewAt(local))
			return hit;
	}
	return this;
}

// State ------------------------------------------------------------------------------------

void BView::SetFont(const BFont* font, uint32 mask)
{
	if (font == nullptr)
		return;
	// Only a mask with every bit of B_FONT_ALL copies the whole font; others take over single
	// parts. Nothing is redrawn here, so a caller that changes the font of a shown view has to
	// invalidate it.
	if ((mask & B_FONT_ALL) == B_FONT_ALL) {
		fFont = *font;
		return;
	}
	if ((mask & B_FONT_FAMILY_AND_STYLE) != 0) {
		font_family family;
		font_style style;
		font->GetFamilyAndStyle(&family, &style);
		fFont.SetFamilyAndStyle(family, nullptr);
		fFont.SetFace(font->Face());
	}
	if ((mask & B_FONT_SIZE) != 0)
		fFont.SetSize(font->Size());
	if ((mask & B_FONT_FACE) != 0)
		fFont.SetFace(font->Face());
}

void BView::SetMouseEventMask(uint32 mask, uint32)
{
	if (fWindow != nullptr)
		fWindow->kit_SetMouseCapture(this, mask);
}

void BView::GetMouse(BPoint* location, uint32* buttons, bool)
{
	if (fWindow == nullptr) {
		if (location != nullptr)
			*location = B_ORIGIN;
		if (buttons != nullptr)
			*buttons = 0;
		return;
	}
	// Gives the position and buttons the window last recorded; the third argument is not used.
	if (location != nullptr)
		*location = kit_ConvertFromWindow(fWindow->kit_LastMousePosition());
	if (buttons != nullptr)
		*buttons = fWindow->kit_LastMouseButtons();
}

// Drawing -------------------------------------------------------------------------------------

void BView::FillRect(BRect rect, const pattern& p)
{
	WithPainter(*this, [&](kit::ViewPainter& painter) { painter.FillRect(rect, p); });
}

void BView::StrokeRect(BRect rect, const pattern& p)
{
	WithPainter(*this, [&](kit::ViewPainter& painter) { painter.StrokeRect(rect, p); });
}

void BView::FillTriangle(BPoint p1, BPoint p2, BPoint p3, const pattern& p)
{
	WithPainter(*this, [&](kit::ViewPainter& painter) { painter.FillTriangle(p1, p2, p3, p); });
}

void BView::StrokeTriangle(BPoint p1, BPoint p2, BPoint p3, const pattern& p)
{
	// The sides go straight to the painter, so the pen stays where it was, unlike with StrokeLine.
	WithPainter(*this, [&](kit::ViewPainter& painter) {
		painter.StrokeLine(p1, p2, p);
		painter.StrokeLine(p2, p3, p);
		painter.StrokeLine(p3, p1, p);
	});
}

void BView::StrokeLine(BPoint start, BPoint end, const pattern& p)
{
	WithPainter(*this, [&](kit::ViewPainter& painter) { painter.StrokeLine(start, end, p); });
	// The pen moves even when nothing was painted, so a chain of lines given only by their ends
	// keeps its course.
	fPenLocation = end;
}

void BView::StrokeLine(BPoint end, const pattern& p)
{
	StrokeLine(fPenLocation, end, p);
}

void BView::FillEllipse(BRect rect, const pattern& p)
{
	WithPainter(*this, [&](kit::ViewPainter& painter) { painter.FillEllipse(rect, p); });
}

void BView::StrokeEllipse(BRect rect, const pattern& p)
{
	WithPainter(*this, [&](kit::ViewPainter& painter) { painter.StrokeEllipse(rect, p); });
}

void BView::FillRoundRect(BRect rect, float xRadius, float yRadius, const pattern& p)
{
	WithPainter(*this,
		[&](kit::ViewPainter& painter) { painter.FillRoundRect(rect, xRadius, yRadius, p); });
}

void BView::StrokeRoundRect(BRect rect, float xRadius, float yRadius, const pattern& p)
{
	WithPainter(*this,
		[&](kit::ViewPainter& painter) { painter.StrokeRoundRect(rect, xRadius, yRadius, p); });
}

void BView::DrawString(const char* text, BPoint point)
{
	DrawString(text, -1, point);
}

void BView::DrawString(const char* text, int32 length, BPoint point)
{
	if (text == nullptr)
		return;
	float advance = 0;
	bool painted = false;
	WithPainter(*this, [&](kit::ViewPainter& painter) {
		advance = painter.DrawString(text, length, point);
		painted = true;
	});
	// With no painter the width comes from the font, so the pen still moves past the text: from x
	// 10 by an advance of 42 to 52.
	if (!painted)
		advance = fFont.StringWidth(text, length);
	fPenLocation = BPoint(point.x + advance, point.y);
}

void BView::DrawString(const char* text)
{
	DrawString(text, -1, fPenLocation);
}

void BView::DrawBitmap(const BBitmap* bitmap, BPoint where)
{
	if (bitmap == nullptr || !bitmap->IsValid())
		return;
	BRect bounds = bitmap->Bounds();
	// Source and destination have the same size, so only the place changes.
	DrawBitmap(bitmap, bounds, bounds.OffsetToCopy(where.x, where.y));
}

void BView::DrawBitmap(const BBitmap* bitmap, BRect dest)
{
	if (bitmap == nullptr || !bitmap->IsValid())
		return;
	DrawBitmap(bitmap, bitmap->Bounds(), dest);
}

void BView::DrawBitmap(const BBitmap* bitmap, BRect source, BRect dest)
{
	if (bitmap == nullptr || !bitmap->IsValid())
		return;
	WithPainter(*this,
		[&](kit::ViewPainter& painter) { painter.DrawBitmap(*bitmap, source, dest); });
}

void BView::Invalidate()
{
	Invalidate(Bounds());
}

void BView::Invalidate(BRect rect)
{
	if (fWindow == nullptr || IsHidden())
		return;
	// Clipped to the view first, then to its ancestors: columns 90 to 150 of a view 100 wide at
	// window column 10 become 100 to 109. An area wholly out of sight is not passed on.
	BRect visible = kit_ConvertToWindow(rect & Bounds()) & kit_VisibleInWindow();
	if (visible.IsValid())
		fWindow->kit_Invalidate(visible);
}

void BView::Flush() const
{
	if (fWindow != nullptr)
		fWindow->UpdateIfNeeded();
}

void BView::Sync() const
{
	Flush();
}
