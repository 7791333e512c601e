/*
 * Holds a value, a text and an indeterminate flag, and draws them as a bar with a line of text
 * beneath. The setters change this state and invalidate the view, and Draw works the picture out
 * anew from the fields. SetTo and Reset end the indeterminate state, and AdvancePulse does nothing
 * outside it; the block moves only when a caller pulses it.
 */
#include "kit/interface/StatusBar.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr float kRadius = 2;
// The indeterminate block: a quarter of the bar, crossing it in this many steps.
constexpr float kBlockShare = 0.25f;
constexpr int32 kPulseSteps = 12;

}  // namespace

BStatusBar::BStatusBar(BRect frame, const char* name, uint32 resizingMode, uint32 flags)
	: BView(frame, name, resizingMode, flags)
{
}

BStatusBar::~BStatusBar() = default;

void BStatusBar::SetMaxValue(float max)
{
	// A maximum of 0 or less is ignored, as Draw divides by fMax and SetTo clamps to it.
	if (max <= 0 || max == fMax)
		return;
	fMax = max;
	fValue = std::min(fValue, fMax);
	Invalidate();
}

void BStatusBar::SetTo(float value, const char* text)
{
	value = std::clamp(value, 0.0f, fMax);
	// Compared before the fields are overwritten, or no difference would be left to see.
	const bool changed = value != fValue || fIndeterminate || (text != nullptr && fText != text);
	fValue = value;
	fIndeterminate = false;
	if (text != nullptr)
		fText = text;
	if (changed)
		Invalidate();
}

void BStatusBar::Reset()
{
	fValue = 0;
	fText.clear();
	fIndeterminate = false;
	fPulseStep = 0;
	Invalidate();
}

void BStatusBar::SetText(const char* text)
{
	const std::string next = text != nullptr ? text : "";
	if (next == fText)
		return;
	fText = next;
	Invalidate();
}

void BStatusBar::SetIndeterminate(bool indeterminate)
{
	if (indeterminate == fIndeterminate)
		return;
	fIndeterminate = indeterminate;
	fPulseStep = 0;
	Invalidate();
}

void BStatusBar::AdvancePulse()
{
	if (!fIndeterminate)
		return;
	// The cycle has 24 steps, 0 to 23. Step 23 is drawn as 1 and the next is 0, so neither end is
	// shown twice in a row.
	fPulseStep = (fPulseStep + 1) % (2 * kPulseSteps);
	Invalidate();
}

void BStatusBar::SetBarHeight(float height)
{
	fBarHeight = std::max(1.0f, height);
	Invalidate();
}

void BStatusBar::AttachedToWindow()
{
	BView::AttachedToWindow();
	// Parent() is null for a view placed right in the window, which then keeps its own colours.
	if (BView* parent = Parent()) {
		SetViewColor(parent->ViewColor());
		SetLowColor(parent->ViewColor());
	}
}

void BStatusBar::Draw(BRect)
{
	const BRect bounds = Bounds();
	const BRect bar(0, 0, bounds.right, fBarHeight - 1);
	SetDrawingMode(B_OP_COPY);
	SetHighColor(tint_color(ViewColor(), B_DARKEN_2_TINT));
	FillRoundRect(bar, kRadius, kRadius);
	SetHighColor(ui_color(B_NAVIGATION_BASE_COLOR));
	const float width = bar.Width() + 1;
	if (fIndeterminate) {
		// To and fro: steps 0..kPulseSteps go right, the rest come back.
		const int32 step = fPulseStep <= kPulseSteps ? fPulseStep : 2 * kPulseSteps - fPulseStep;
		const float block = std::max(4.0f, std::floor(width * kBlockShare));
		// In a bar 100 wide the block is 25, and step 2 puts it at floor(75 * 2 / 12) = 12.
		const float left = std::floor((width - block) * float(step) / float(kPulseSteps));
		FillRoundRect(BRect(left, 0, left + block - 1, bar.bottom), kRadius, kRadius);
	} else if (fValue > 0) {
		// 500 of 1000 in a width of 100 fills columns 0 to 49; a share under half a pixel draws
		// nothing.
		const float filled = std::round(width * fValue / fMax);
		if (filled >= 1)
			FillRoundRect(BRect(0, 0, filled - 1, bar.bottom), kRadius, kRadius);
	}
	if (fText.empty())
		return;
	font_height height;
	GetFontHeight(&height);
	SetDrawingMode(B_OP_OVER);
	SetHighColor(ui_color(B_PANEL_TEXT_COLOR));
	DrawString(fText.c_str(), BPoint(0, std::ceil(fBarHeight + kTextGap + height.ascent)));
}

void BStatusBar::GetPreferredSize(float* width, float* height)
{
	font_height metrics;
	GetFontHeight(&metrics);
	if (width != nullptr)
		*width = Bounds().Width();
	if (height != nullptr)
		*height = std::ceil(fBarHeight + kTextGap + metrics.ascent + metrics.descent);
}
