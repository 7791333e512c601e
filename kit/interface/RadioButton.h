// A radio button: one choice of a group; turning one on turns off the radio buttons
// beside it (the other radio buttons of the same parent view).
#pragma once

#include "kit/interface/Control.h"

class BRadioButton : public BControl {
public:
	/// A radio button of frame, name, label and message (owned), off at first.
	BRadioButton(BRect frame, const char* name, const char* label, BMessage* message,
		uint32 resizingMode = B_FOLLOW_LEFT | B_FOLLOW_TOP,
		uint32 flags = B_WILL_DRAW | B_NAVIGABLE);
	~BRadioButton() override;

	/// Any value but 0 turns the button on, and turns its siblings off.
	void SetValue(int32 value) override;

	void Draw(BRect updateRect) override;
	/// The same metrics as a check box.
	void GetPreferredSize(float* width, float* height) override;
	/// Screen readers see a radio button, one of the set its siblings make.
	void kit_DescribeAccessible(kit::accessibility::Node* node) const override;
	/// The arrow keys move to the previous (up, left) or next (down, right) radio button
	/// of the group, round at the ends, and choose it, as a click would.
	void KeyDown(const char* bytes, int32 numBytes) override;

protected:
	/// Turns the button on (if it was not) and invokes: every click sends the message,
	/// also on a button that is already on.
	void ActivateControl() override;
};
