// A push button: a press and a release on it send its message.
#pragma once

#include "kit/interface/Control.h"

class BButton : public BControl {
public:
	/// A button of frame, name, label and message (owned).
	BButton(BRect frame, const char* name, const char* label, BMessage* message,
		uint32 resizingMode = B_FOLLOW_LEFT | B_FOLLOW_TOP,
		uint32 flags = B_WILL_DRAW | B_NAVIGABLE);
	~BButton() override;

	/// Makes the button the window's default one (drawn emphasised; Enter presses it), or
	/// takes that away. Only one button of a window is default.
	virtual void MakeDefault(bool flag);
	bool IsDefault() const { return fDefault; }

	void AttachedToWindow() override;
	void DetachedFromWindow() override;
	void Draw(BRect updateRect) override;
	/// At least 75 wide (the label and a margin each side), the font's height plus 10 high.
	void GetPreferredSize(float* width, float* height) override;
	/// Screen readers see a push button.
	void kit_DescribeAccessible(kit::accessibility::Node* node) const override;

private:
	bool fDefault = false;
};
