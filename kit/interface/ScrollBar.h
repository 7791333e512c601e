// A vertical scroll bar: a trough with a thumb whose size shows how much of the whole is
// in sight and whose place shows which part. A press above or below the thumb moves by a
// page, dragging the thumb moves with the pointer.
#pragma once

#include "kit/app/Message.h"
#include "kit/app/Messenger.h"
#include "kit/interface/View.h"

/// Sent to the bar's target when its value changed by the user: "value" (float).
inline constexpr uint32 B_VALUE_CHANGED = FourCC("_VCH");

/// The width of a vertical bar.
inline constexpr float B_V_SCROLL_BAR_WIDTH = 14;

class BScrollBar : public BView {
public:
	/// A bar of frame and name whose value runs from min to max, starting at min; its
	/// changes are sent to target (a handler in a looper, may be null).
	BScrollBar(BRect frame, const char* name, BHandler* target, float min, float max);
	~BScrollBar() override;

	/// Clamped to the range; redraws. ValueChanged is not called.
	void SetValue(float value);
	float Value() const { return fValue; }
	void SetRange(float min, float max);
	void GetRange(float* min, float* max) const;
	/// The part of the whole in sight, 0 to 1: the thumb's share of the trough.
	void SetProportion(float proportion);
	float Proportion() const { return fProportion; }
	/// How far a press beside the thumb moves (the big step).
	void SetSteps(float smallStep, float bigStep);
	void SetTarget(BHandler* target);

	/// After the user changed the value: sends B_VALUE_CHANGED to the target.
	virtual void ValueChanged(float newValue);

	void Draw(BRect updateRect) override;
	void MouseDown(BPoint where) override;
	void MouseMoved(BPoint where, uint32 transit, const BMessage* dragMessage) override;
	void MouseUp(BPoint where) override;

	/// The thumb's rectangle in the bar's coordinates.
	BRect kit_ThumbFrame() const;

private:
	void ChangeByUser(float value);
	float ValueAt(float thumbTop) const;

	float fMin = 0;
	float fMax = 0;
	float fValue = 0;
	float fProportion = 1;
	float fSmallStep = 1;
	float fBigStep = 10;
	BMessenger fTarget;
	bool fDragging = false;
	float fGrab = 0;  // where in the thumb the drag took hold
};
