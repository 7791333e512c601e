/*
 * Draws a push button and keeps its default flag in step with the window's default-button pointer.
 * The flag may be set before there is a window; attaching then claims the pointer, and detaching
 * or destruction gives it up so that the window keeps no stale button.
 */
#include "kit/interface/Button.h"

#include <algorithm>
#include <cmath>

#include "kit/interface/Window.h"

namespace {

constexpr float kMinWidth = 75;
constexpr float kLabelMargin = 10;
constexpr float kVerticalMargin = 10;
constexpr float kRadius = 3;

}  // namespace

BButton::BButton(BRect frame, const char* name, const char* label, BMessage* message,
	uint32 resizingMode, uint32 flags)
	: BControl(frame, name, label, message, resizingMode, flags)
{
}

BButton::~BButton()
{
	if (Window() != nullptr && Window()->DefaultButton() == this)
		Window()->SetDefaultButton(nullptr);
}

void BButton::MakeDefault(bool flag)
{
	if (flag == fDefault)
		return;
	fDefault = flag;
	if (BWindow* window = Window()) {
		BButton* old = window->DefaultButton();
		if (flag) {
			// The old button drops its flag, empties the window's pointer and redraws without
			// emphasis before this one takes over.
			if (old != nullptr && old != this)
				old->MakeDefault(false);
			window->SetDefaultButton(this);
		} else if (old == this) {
			window->SetDefaultButton(nullptr);
		}
	}
	Invalidate();
}

void BButton::AttachedToWindow()
{
	BControl::AttachedToWindow();
	if (fDefault) {
		BButton* old = Window()->DefaultButton();
		if (old != nullptr && old != this)
			old->MakeDefault(false);
		Window()->SetDefaultButton(this);
	}
}

void BButton::DetachedFromWindow()
{
	// fDefault stays set, so a button attached again becomes the default again.
	if (Window()->DefaultButton() == this)
		Window()->SetDefaultButton(nullptr);
	BControl::DetachedFromWindow();
}

void BButton::Draw(BRect)
{
	BRect bounds = Bounds();
	SetDrawingMode(B_OP_COPY);

	SetHighColor(BorderColor());
	FillRoundRect(bounds, kRadius, kRadius);
	// The border is what this smaller fill leaves uncovered: 2 wide for the default button,
	// otherwise 1.
	BRect inner = bounds.InsetByCopy(fDefault ? 2 : 1, fDefault ? 2 : 1);
	SetHighColor(FillColor());
	FillRoundRect(inner, kRadius - 1, kRadius - 1);

	if (IsFocusShown()) {
		SetHighColor(ui_color(B_NAVIGATION_BASE_COLOR));
		StrokeRoundRect(inner.InsetByCopy(1, 1), kRadius - 1, kRadius - 1);
	}

	const char* label = Label();
	if (label == nullptr || label[0] == '\0')
		return;
	font_height height;
	GetFontHeight(&height);
	// Width() is one less than the pixels covered: 74 means 75, so a label 40 wide starts at
	// floor(35 / 2) = 17.
	float x = std::floor((bounds.Width() + 1 - StringWidth(label)) / 2);
	float y =
		std::floor((bounds.Height() + 1 - (height.ascent + height.descent)) / 2 + height.ascent);
	if (IsPressed())
		y += 1;
	SetHighColor(LabelColor());
	DrawString(label, BPoint(x, y));
}

void BButton::GetPreferredSize(float* width, float* height)
{
	font_height metrics;
	GetFontHeight(&metrics);
	const char* label = Label() != nullptr ? Label() : "";
	// A label 40 wide needs 60 and gets 75; one 80 wide gets 100.
	if (width != nullptr)
		*width = std::max(kMinWidth, std::ceil(StringWidth(label)) + 2 * kLabelMargin);
	if (height != nullptr)
		*height = std::ceil(metrics.ascent + metrics.descent + metrics.leading) + kVerticalMargin;
}
