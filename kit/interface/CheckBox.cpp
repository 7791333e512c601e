/*
 * Supplies the toggle and the drawing of a check box, leaving tracking, keys and label layout to
 * BControl.
 */
#include "kit/interface/CheckBox.h"

BCheckBox::BCheckBox(BRect frame, const char* name, const char* label, BMessage* message,
	uint32 resizingMode, uint32 flags)
	: BControl(frame, name, label, message, resizingMode, flags)
{
}

BCheckBox::~BCheckBox() = default;

void BCheckBox::ActivateControl()
{
	// The value changes before Invoke(), which copies it into the message. A nonzero value counts
	// as on, so 2 toggles to off.
	SetValue(Value() == B_CONTROL_OFF ? B_CONTROL_ON : B_CONTROL_OFF);
	Invoke();
}

void BCheckBox::Draw(BRect)
{
	BRect box = kit_MarkFrame();
	SetHighColor(FillColor());
	FillRect(box);
	SetHighColor(BorderColor());
	StrokeRect(box);

	if (Value() != B_CONTROL_OFF) {
		SetHighColor(kit_MarkColor());
		SetPenSize(2);
		StrokeLine(BPoint(box.left + 3, box.top + 6), BPoint(box.left + 5, box.top + 9));
		StrokeLine(BPoint(box.left + 5, box.top + 9), BPoint(box.left + 9, box.top + 3));
		// The label's focus underline needs the thin pen again.
		SetPenSize(1);
	}
	kit_DrawMarkLabel(box);
}

void BCheckBox::GetPreferredSize(float* width, float* height)
{
	kit_GetMarkPreferredSize(width, height);
}
