#include "kit/interface/RadioButton.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr float kDot = 12;
constexpr float kGap = 6;

}  // namespace

BRadioButton::BRadioButton(BRect frame, const char* name, const char* label,
	BMessage* message, uint32 resizingMode, uint32 flags)
	: BControl(frame, name, label, message, resizingMode, flags)
{
}

BRadioButton::~BRadioButton() = default;

void BRadioButton::SetValue(int32 value)
{
	value = value != B_CONTROL_OFF ? B_CONTROL_ON : B_CONTROL_OFF;
	BControl::SetValue(value);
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
	BRect bounds = Bounds();
	font_height height;
	GetFontHeight(&height);
	float top = std::floor((bounds.Height() - kDot) / 2);
	BRect circle(1, top, 1 + kDot, top + kDot);

	SetHighColor(BorderColor());
	FillEllipse(circle);
	SetHighColor(FillColor());
	FillEllipse(circle.InsetByCopy(1, 1));
	if (Value() != B_CONTROL_OFF) {
		SetHighColor(IsEnabled() ? ui_color(B_CONTROL_MARK_COLOR)
			: tint_color(ui_color(B_CONTROL_MARK_COLOR), B_DISABLED_MARK_TINT));
		FillEllipse(circle.InsetByCopy(3.5, 3.5));
	}

	const char* label = Label();
	if (label == nullptr || label[0] == '\0')
		return;
	float x = circle.right + kGap;
	float y = std::floor((bounds.Height() + 1 - (height.ascent + height.descent)) / 2
		+ height.ascent);
	SetHighColor(LabelColor());
	DrawString(label, BPoint(x, y));
	if (IsFocusShown()) {
		SetHighColor(ui_color(B_NAVIGATION_BASE_COLOR));
		float underline = std::min(bounds.bottom, y + std::ceil(height.descent));
		StrokeLine(BPoint(x, underline), BPoint(x + std::ceil(StringWidth(label)) - 1, underline));
	}
}

void BRadioButton::GetPreferredSize(float* width, float* height)
{
	font_height metrics;
	GetFontHeight(&metrics);
	const char* label = Label() != nullptr ? Label() : "";
	if (width != nullptr)
		*width = 1 + kDot + kGap + std::ceil(StringWidth(label)) + 1;
	if (height != nullptr)
		*height = std::max(kDot + 2,
			std::ceil(metrics.ascent + metrics.descent + metrics.leading) + 2);
}
