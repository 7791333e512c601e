#include "kit/interface/Control.h"

#include "kit/app/Message.h"
#include "kit/interface/Window.h"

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
	if (!enabled)
		fTracking = false;
	Invalidate();
}

status_t BControl::Invoke(BMessage* message)
{
	BMessage* base = message != nullptr ? message : Message();
	if (base == nullptr)
		return B_BAD_VALUE;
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
		return;
	}
	BView::KeyDown(bytes, numBytes);
}

void BControl::MouseDown(BPoint where)
{
	if (!fEnabled)
		return;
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
	fTracking = false;
	Invalidate();
	if (fEnabled && Bounds().Contains(where))
		ActivateControl();
}

const void* BControl::kit_InvokeSource() const
{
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
	return make_color(uint8((text.red + back.red * 2) / 3), uint8((text.green + back.green * 2) / 3),
		uint8((text.blue + back.blue * 2) / 3));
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
