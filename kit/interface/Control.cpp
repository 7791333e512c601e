/*
 * Holds the state and behaviour common to controls: value, label, enabling, focus and press
 * tracking. Mouse and key input both end in ActivateControl(), which subclasses override to change
 * the value before Invoke() reports it. State changes only request a redraw; the colour helpers
 * then read the enabled and pressed state while drawing. The mark helpers at the end share one
 * layout, so measuring and drawing must stay in step.
 */
#include "kit/interface/Control.h"

#include <algorithm>
#include <cmath>

#include "kit/app/Message.h"
#include "kit/interface/Window.h"

namespace {

// The mark covers kMarkSize + 1 pixels each way; the label starts kMarkGap after it.
constexpr float kMarkSize = 12;
constexpr float kMarkGap = 6;

}  // namespace

BControl::BControl(BRect frame, const char* name, const char* label, BMessage* message,
	uint32 resizingMode, uint32 flags)
	: BView(frame, name, resizingMode, flags),
	  BInvoker(message, nullptr),
	  fLabel(label != nullptr ? label : ""),
	  fHasLabel(label != nullptr)
{
	SetViewColor(ui_color(B_PANEL_BACKGROUND_COLOR));
	SetLowColor(ViewColor());
	SetHighColor(ui_color(B_CONTROL_TEXT_COLOR));
}

BControl::~BControl() = default;

void BControl::SetLabel(const char* label)
{
	fHasLabel = label != nullptr;
	fLabel = label != nullptr ? label : "";
	Invalidate();
}

void BControl::SetValue(int32 value)
{
	// Setting the same value costs no redraw. No message is sent from here; that is left to
	// ActivateControl().
	if (value == fValue)
		return;
	fValue = value;
	Invalidate();
}

void BControl::SetEnabled(bool enabled)
{
	if (enabled == fEnabled)
		return;
	fEnabled = enabled;
	// Ends a press in progress, so its release will not act even if the control is enabled again
	// by then.
	if (!enabled)
		fTracking = false;
	Invalidate();
	// A disabled control shows no focus: the keyboard goes on to the next control.
	if (!enabled && IsFocus()) {
		Window()->kit_MoveFocus(true);
		// When the move leaves the focus here, it is dropped outright.
		if (IsFocus())
			MakeFocus(false);
	}
}

status_t BControl::Invoke(BMessage* message)
{
	BMessage* base = message != nullptr ? message : Message();
	if (base == nullptr)
		return B_BAD_VALUE;
	// The value goes into a copy because AddInt32() appends: adding to the control's own message
	// would leave it with two values after two clicks.
	BMessage copy(*base);
	copy.AddInt32("be:value", fValue);
	return BInvoker::Invoke(&copy);
}

void BControl::AttachedToWindow()
{
	if (Parent() != nullptr) {
		SetViewColor(Parent()->ViewColor());
		SetLowColor(Parent()->ViewColor());
	}
	// Both are asked because a messenger can be valid without a local handler to point to; such a
	// target must not be replaced by the window.
	if (Target() == nullptr && !Messenger().IsValid())
		SetTarget(Window());
	BView::AttachedToWindow();
}

void BControl::DetachedFromWindow()
{
	fTracking = false;
	BView::DetachedFromWindow();
}

void BControl::MakeFocus(bool focus)
{
	bool was = IsFocus();
	BView::MakeFocus(focus);
	// Compares the real state before and after, not the argument, so a call that changes nothing
	// draws nothing.
	if (was != IsFocus())
		Invalidate();
}

void BControl::WindowActivated(bool active)
{
	if (IsFocus())
		Invalidate();
	BView::WindowActivated(active);
}

void BControl::KeyDown(const char* bytes, int32 numBytes)
{
	if (numBytes == 1 && (bytes[0] == B_SPACE || bytes[0] == B_ENTER)) {
		if (fEnabled)
			ActivateControl();
		// A disabled control swallows these two keys too; they do not reach the base class.
		return;
	}
	BView::KeyDown(bytes, numBytes);
}

void BControl::MouseDown(BPoint where)
{
	if (!fEnabled)
		return;
	// Without this the release outside the view would not arrive, and the control would go on
	// tracking.
	SetMouseEventMask(B_POINTER_EVENTS);
	fTracking = true;
	fPointerInside = Bounds().Contains(where);
	Invalidate();
}

void BControl::MouseMoved(BPoint where, uint32 transit, const BMessage* dragMessage)
{
	if (!fTracking) {
		BView::MouseMoved(where, transit, dragMessage);
		return;
	}
	bool inside = Bounds().Contains(where);
	// Redraws only when the pointer crosses the edge, not on every move.
	if (inside != fPointerInside) {
		fPointerInside = inside;
		Invalidate();
	}
}

void BControl::MouseUp(BPoint where)
{
	if (!fTracking) {
		BView::MouseUp(where);
		return;
	}
	// Tracking ends before the action, so whatever that does finds the control no longer pressed.
	// The release point itself decides, even if no move came before it.
	fTracking = false;
	Invalidate();
	if (fEnabled && Bounds().Contains(where))
		ActivateControl();
}

const void* BControl::kit_InvokeSource() const
{
	// The view and invoker bases lie at different addresses, so the pointer is taken from the
	// whole control.
	return static_cast<const BControl*>(this);
}

void BControl::ActivateControl()
{
	Invoke();
}

bool BControl::IsFocusShown() const
{
	return IsFocus() && fEnabled;
}

rgb_color BControl::LabelColor() const
{
	rgb_color text = ui_color(B_CONTROL_TEXT_COLOR);
	if (fEnabled)
		return text;
	// Halfway toward the background reads as unavailable without vanishing.
	rgb_color back = ViewColor();
	// One third text and two thirds background: text 0 on 216 gives 144.
	return make_color(uint8((text.red + back.red * 2) / 3),
		uint8((text.green + back.green * 2) / 3), uint8((text.blue + back.blue * 2) / 3));
}

rgb_color BControl::BorderColor() const
{
	rgb_color border = ui_color(B_CONTROL_BORDER_COLOR);
	return fEnabled ? border : tint_color(ViewColor(), B_DARKEN_1_TINT);
}

rgb_color BControl::FillColor() const
{
	rgb_color fill = ui_color(B_CONTROL_BACKGROUND_COLOR);
	if (!fEnabled)
		return tint_color(ViewColor(), B_LIGHTEN_1_TINT);
	return IsPressed() ? tint_color(fill, B_DARKEN_2_TINT) : fill;
}

BRect BControl::kit_MarkFrame() const
{
	// Rounded down to whole pixels: a height of 21 gives 4.5, so the mark runs from 4 to 16.
	float top = std::floor((Bounds().Height() - kMarkSize) / 2);
	return BRect(1, top, 1 + kMarkSize, top + kMarkSize);
}

rgb_color BControl::kit_MarkColor() const
{
	rgb_color mark = ui_color(B_CONTROL_MARK_COLOR);
	return fEnabled ? mark : tint_color(mark, B_DISABLED_MARK_TINT);
}

void BControl::kit_DrawMarkLabel(BRect mark)
{
	const char* label = Label();
	if (label == nullptr || label[0] == '\0')
		return;
	BRect bounds = Bounds();
	font_height height;
	GetFontHeight(&height);
	float x = mark.right + kMarkGap;
	// Centres ascent plus descent and finds the baseline. A height of 20 spans 21 rows; with
	// ascent 9 and descent 3 that is 4.5 + 9, so 13.
	float y =
		std::floor((bounds.Height() + 1 - (height.ascent + height.descent)) / 2 + height.ascent);
	SetHighColor(LabelColor());
	DrawString(label, BPoint(x, y));
	if (IsFocusShown()) {
		SetHighColor(ui_color(B_NAVIGATION_BASE_COLOR));
		// Held inside the view, so the focus still shows when the control is too low for the
		// descent.
		float underline = std::min(bounds.bottom, y + std::ceil(height.descent));
		StrokeLine(BPoint(x, underline), BPoint(x + std::ceil(StringWidth(label)) - 1, underline));
	}
}

void BControl::kit_GetMarkPreferredSize(float* width, float* height)
{
	font_height metrics;
	GetFontHeight(&metrics);
	const char* label = Label() != nullptr ? Label() : "";
	if (width != nullptr)
		*width = 1 + kMarkSize + kMarkGap + std::ceil(StringWidth(label)) + 1;
	if (height != nullptr)
		*height = std::max(kMarkSize + 2,
			std::ceil(metrics.ascent + metrics.descent + metrics.leading) + 2);
}
