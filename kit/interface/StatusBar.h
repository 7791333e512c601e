// A bar that shows how far some work has come, with a short line of text under it.
#pragma once

#include <string>

#include "kit/interface/View.h"

/// The bar fills from the left as CurrentValue goes from 0 to MaxValue; while the end is
/// not known (SetIndeterminate) a block moves to and fro instead, a step each
/// AdvancePulse. The text is drawn under the bar in the view's font, clipped to the view.
/// An accessible progress bar reads 0 as its minimum, MaxValue as its maximum and
/// CurrentValue as its value (none while indeterminate).
class BStatusBar : public BView {
public:
	BStatusBar(BRect frame, const char* name, uint32 resizingMode = B_FOLLOW_LEFT | B_FOLLOW_TOP,
		uint32 flags = B_WILL_DRAW);
	~BStatusBar() override;

	/// The value of a full bar; 100 unless set. Values above it are taken as it.
	void SetMaxValue(float max);
	float MaxValue() const { return fMax; }
	/// The value and the text (null leaves the text); ends an indeterminate state. Redraws
	/// when anything changed.
	void SetTo(float value, const char* text = nullptr);
	float CurrentValue() const { return fValue; }
	/// Back to 0, no text, not indeterminate.
	void Reset();

	void SetText(const char* text);
	const char* Text() const { return fText.c_str(); }

	void SetIndeterminate(bool indeterminate);
	bool IsIndeterminate() const { return fIndeterminate; }
	/// Moves the indeterminate block one step.
	void AdvancePulse();

	/// The bar's own height at the top of the view; the text goes below it.
	void SetBarHeight(float height);
	float BarHeight() const { return fBarHeight; }

	/// Takes the parent's view colour, as the controls do.
	void AttachedToWindow() override;
	void Draw(BRect updateRect) override;
	/// Its current width; as high as the bar, a gap and a line of text.
	void GetPreferredSize(float* width, float* height) override;
	/// Screen readers see a progress bar with its value, its text as the description.
	void kit_DescribeAccessible(kit::accessibility::Node* node) const override;

	static constexpr float kDefaultBarHeight = 8;
	static constexpr float kTextGap = 2;

private:
	float fMax = 100;
	float fValue = 0;
	std::string fText;
	bool fIndeterminate = false;
	int32 fPulseStep = 0;
	float fBarHeight = kDefaultBarHeight;
};
