/*
 * Keeps one choice among the radio buttons of a parent. The group is not stored: setting a value
 * and handling an arrow key each find it among the parent's children. An arrow key moves the focus
 * and then activates the new button, which clears the others before its message is sent.
 */
#include "kit/interface/RadioButton.h"

#include <vector>

#include "kit/display/InputDefs.h"

BRadioButton::BRadioButton(BRect frame, const char* name, const char* label, BMessage* message,
	uint32 resizingMode, uint32 flags)
	: BControl(frame, name, label, message, resizingMode, flags)
{
}

BRadioButton::~BRadioButton() = default;

void BRadioButton::SetValue(int32 value)
{
	value = value != B_CONTROL_OFF ? B_CONTROL_ON : B_CONTROL_OFF;
	BControl::SetValue(value);
	// This also ends the recursion: a sibling turned off below returns here without walking the
	// group again.
	if (value == B_CONTROL_OFF || Parent() == nullptr)
		return;
	for (int32 i = 0; BView* sibling = Parent()->ChildAt(i); i++) {
		auto* radio = dynamic_cast<BRadioButton*>(sibling);
		if (radio != nullptr && radio != this && radio->Value() != B_CONTROL_OFF)
			radio->SetValue(B_CONTROL_OFF);
	}
}

void BRadioButton::ActivateControl()
{
	if (Value() == B_CONTROL_OFF)
		SetValue(B_CONTROL_ON);
	Invoke();
}

void BRadioButton::Draw(BRect)
{
	BRect circle = kit_MarkFrame();
	SetHighColor(BorderColor());
	FillEllipse(circle);
	SetHighColor(FillColor());
	FillEllipse(circle.InsetByCopy(1, 1));
	if (Value() != B_CONTROL_OFF) {
		SetHighColor(kit_MarkColor());
		FillEllipse(circle.InsetByCopy(3.5, 3.5));
	}
	kit_DrawMarkLabel(circle);
}

void BRadioButton::GetPreferredSize(float* width, float* height)
{
	kit_GetMarkPreferredSize(width, height);
}

void BRadioButton::KeyDown(const char* bytes, int32 numBytes)
{
	int32 step = 0;
	if (numBytes == 1 && (bytes[0] == B_UP_ARROW || bytes[0] == B_LEFT_ARROW))
		step = -1;
	else if (numBytes == 1 && (bytes[0] == B_DOWN_ARROW || bytes[0] == B_RIGHT_ARROW))
		step = 1;
	if (step == 0 || Parent() == nullptr) {
		BControl::KeyDown(bytes, numBytes);
		return;
	}
	std::vector<BRadioButton*> group;
	int32 self = -1;
	for (BView* sibling : Parent()->kit_Children()) {
		auto* radio = dynamic_cast<BRadioButton*>(sibling);
		// This button counts even when disabled, since the step starts from its place; if hidden,
		// it leaves self at -1 and nothing moves.
		if (radio == nullptr || radio->IsHidden() || (radio != this && !radio->IsEnabled()))
			continue;
		if (radio == this)
			self = int32(group.size());
		group.push_back(radio);
	}
	if (self < 0 || group.size() < 2)
		return;
	const int32 count = int32(group.size());
	// Adding count keeps the remainder from going negative: from 0 up in a group of 3, (0 - 1 + 3)
	// % 3 is 2.
	BRadioButton* next = group[size_t((self + step + count) % count)];
	next->MakeFocus(true);
	next->ActivateControl();
}
