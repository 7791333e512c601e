#include "kit/interface/CheckBox.h"

#include <algorithm>
#include <cmath>

namespace {

// The box covers kBox + 1 pixels each way; the label starts kGap after it.
constexpr float kBox = 12;
constexpr float kGap = 6;

}  // namespace

BCheckBox::BCheckBox(BRect frame, const char* name, const char* label, BMessage* message,
	uint32 resizingMode, uint32 flags)
	: BControl(frame, name, label, message, resizingMode, flags)
{
}

BCheckBox::~BCheckBox() = default;

void BCheckBox::ActivateControl()
{
	SetValue(Value() == B_CONTROL_OFF ? B_CONTROL_ON : B_CONTROL_OFF);
	Invoke();
}

void BCheckBox::Draw(BRect)
{
	BRect bounds = Bounds();
	font_height height;
	GetFontHeight(&height);
	float boxTop = std::floor((bounds.Height() - kBox) / 2);
	BRect box(1, boxTop, 1 + kBox, boxTop + kBox);

	SetHighColor(FillColor());
	FillRect(box);
	SetHighColor(BorderColor());
	StrokeRect(box);

	if (Value() != B_CONTROL_OFF) {
		SetHighColor(IsEnabled() ? ui_color(B_CONTROL_MARK_COLOR)
			: tint_color(ui_color(B_CONTROL_MARK_COLOR), B_DISABLED_MARK_TINT));
		SetPenSize(2);
		StrokeLine(BPoint(box.left + 3, box.top + 6), BPoint(box.left + 5, box.top + 9));
		StrokeLine(BPoint(box.left + 5, box.top + 9), BPoint(box.left + 9, box.top + 3));
		SetPenSize(1);
	}

	const char* label = Label();
	if (label == nullptr || label[0] == '\0')
		return;
	float x = box.right + kGap;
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

void BCheckBox::GetPreferredSize(float* width, float* height)
{
	font_height metrics;
	GetFontHeight(&metrics);
	const char* label = Label() != nullptr ? Label() : "";
	float labelWidth = std::ceil(StringWidth(label));
	if (width != nullptr)
		*width = 1 + kBox + kGap + labelWidth + 1;
	if (height != nullptr)
		*height = std::max(kBox + 2,
			std::ceil(metrics.ascent + metrics.descent + metrics.leading) + 2);
}
