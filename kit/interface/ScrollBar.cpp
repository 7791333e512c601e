/*
 * Keeps a value within a range and turns presses and drags on a vertical trough into changes of
 * it. A user's change goes through ChangeByUser, which clamps, stores, redraws and then calls the
 * ValueChanged hook; SetValue and SetRange store and redraw without that hook. Drawing, hit
 * testing and dragging take the thumb's place from kit_ThumbFrame, so they agree on where it is.
 */
#include "kit/interface/ScrollBar.h"

#include <algorithm>
#include <cmath>

#include "kit/app/Message.h"

namespace {

constexpr float kMinThumb = 16;
constexpr float kRadius = 3;

}  // namespace

BScrollBar::BScrollBar(BRect frame, const char* name, BHandler* target, float min, float max)
	: BView(frame, name, B_FOLLOW_RIGHT | B_FOLLOW_TOP_BOTTOM, B_WILL_DRAW | B_FRAME_EVENTS),
	  fMin(min),
	  fMax(std::max(min, max)),
	  fValue(min)
{
	SetViewColor(tint_color(ui_color(B_PANEL_BACKGROUND_COLOR), B_DARKEN_1_TINT));
	SetTarget(target);
}

BScrollBar::~BScrollBar() = default;

void BScrollBar::SetTarget(BHandler* target)
{
	fTarget = target != nullptr ? BMessenger(target) : BMessenger();
}

void BScrollBar::SetValue(float value)
{
	value = std::clamp(value, fMin, fMax);
	if (value == fValue)
		return;
	fValue = value;
	Invalidate();
}

void BScrollBar::SetRange(float min, float max)
{
	fMin = min;
	// A max below min shrinks the range to min alone; std::clamp needs its low bound not to exceed
	// its high one.
	fMax = std::max(min, max);
	fValue = std::clamp(fValue, fMin, fMax);
	Invalidate();
}

void BScrollBar::GetRange(float* min, float* max) const
{
	if (min != nullptr)
		*min = fMin;
	if (max != nullptr)
		*max = fMax;
}

void BScrollBar::SetProportion(float proportion)
{
	fProportion = std::clamp(proportion, 0.0f, 1.0f);
	Invalidate();
}

void BScrollBar::SetSteps(float smallStep, float bigStep)
{
	fSmallStep = smallStep;
	fBigStep = bigStep;
}

void BScrollBar::ValueChanged(float newValue)
{
	if (!fTarget.IsValid())
		return;
	BMessage message(B_VALUE_CHANGED);
	message.AddFloat("value", newValue);
	message.AddPointer("source", this);
	fTarget.SendMessage(&message);
}

BRect BScrollBar::kit_ThumbFrame() const
{
	const BRect bounds = Bounds();
	const float track = bounds.Height() + 1;
	// With 200 rows, proportion 0.25 and value 50 of 0 to 100, the thumb is 50 high, its top
	// floor(150 * 0.5) = 75 and its bottom 124. Only a trough shorter than kMinThumb gives a
	// smaller thumb than that.
	const float thumb = std::min(track, std::max(kMinThumb, std::floor(track * fProportion)));
	const float share = fMax > fMin ? (fValue - fMin) / (fMax - fMin) : 0;
	const float top = std::floor((track - thumb) * share);
	return BRect(1, top, bounds.right - 1, top + thumb - 1);
}

float BScrollBar::ValueAt(float thumbTop) const
{
	const BRect thumb = kit_ThumbFrame();
	// The inverse of kit_ThumbFrame: top 75 of 150 free rows gives 50 again. A thumb that fills
	// the trough leaves no room to divide by.
	const float room = Bounds().Height() + 1 - (thumb.Height() + 1);
	if (room <= 0)
		return fMin;
	return fMin + (fMax - fMin) * std::clamp(thumbTop / room, 0.0f, 1.0f);
}

void BScrollBar::Draw(BRect)
{
	const BRect thumb = kit_ThumbFrame();
	SetHighColor(ui_color(B_CONTROL_BORDER_COLOR));
	FillRoundRect(thumb, kRadius, kRadius);
	SetHighColor(fDragging ? tint_color(ui_color(B_CONTROL_BACKGROUND_COLOR), B_DARKEN_2_TINT)
						   : ui_color(B_CONTROL_BACKGROUND_COLOR));
	FillRoundRect(thumb.InsetByCopy(1, 1), kRadius - 1, kRadius - 1);
}

void BScrollBar::ChangeByUser(float value)
{
	value = std::clamp(value, fMin, fMax);
	// Dragging on past an end clamps to the same value, so the target hears of it once.
	if (value == fValue)
		return;
	fValue = value;
	Invalidate();
	ValueChanged(value);
}

void BScrollBar::MouseDown(BPoint where)
{
	const BRect thumb = kit_ThumbFrame();
	if (where.y < thumb.top) {
		ChangeByUser(fValue - fBigStep);
	} else if (where.y > thumb.bottom) {
		ChangeByUser(fValue + fBigStep);
	} else {
		fDragging = true;
		// Keeps the thumb from jumping to the pointer: a press at 80 on a thumb at 75 stores 5,
		// and a move to 95 then asks for top 90.
		fGrab = where.y - thumb.top;
		SetMouseEventMask(B_POINTER_EVENTS);
		Invalidate();
	}
}

void BScrollBar::MouseMoved(BPoint where, uint32, const BMessage*)
{
	if (fDragging)
		ChangeByUser(ValueAt(where.y - fGrab));
}

void BScrollBar::MouseUp(BPoint)
{
	if (!fDragging)
		return;
	fDragging = false;
	Invalidate();
}
