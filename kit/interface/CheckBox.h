// A check box: a small box with a label to its right; a click toggles its value.
#pragma once

#include "kit/interface/Control.h"

class BCheckBox : public BControl {
public:
	/// A check box of frame, name, label and message (owned), off at first.
	BCheckBox(BRect frame, const char* name, const char* label, BMessage* message,
		uint32 resizingMode = B_FOLLOW_LEFT | B_FOLLOW_TOP,
		uint32 flags = B_WILL_DRAW | B_NAVIGABLE);
	~BCheckBox() override;

	void Draw(BRect updateRect) override;
	/// The box, a gap and the label wide; a little higher than the label.
	void GetPreferredSize(float* width, float* height) override;
	/// Screen readers see a check box, checked while the value is on.
	void kit_DescribeAccessible(kit::accessibility::Node* node) const override;

protected:
	/// Toggles the value, then invokes.
	void ActivateControl() override;
};
