// The base of the views that take a click or a key and send a message: a view and an
// invoker with a label, a value and an enabled state.
#pragma once

#include <string>

#include "kit/app/Invoker.h"
#include "kit/interface/View.h"

enum : int32 {
	B_CONTROL_OFF = 0,
	B_CONTROL_ON = 1,
};

class BControl : public BView, public BInvoker {
public:
	/// A control of frame, name, label (null for none) and message (owned; null for
	/// none). Until a target is set, the control's window is its target.
	BControl(BRect frame, const char* name, const char* label, BMessage* message,
		uint32 resizingMode, uint32 flags);
	~BControl() override;

	virtual void SetLabel(const char* label);
	/// The label, or null when there is none.
	const char* Label() const { return fHasLabel ? fLabel.c_str() : nullptr; }
	/// Sets the value and redraws when it changed.
	virtual void SetValue(int32 value);
	int32 Value() const { return fValue; }
	/// A disabled control looks disabled and ignores clicks and keys; one that had the
	/// focus hands it to the next control.
	virtual void SetEnabled(bool enabled);
	bool IsEnabled() const { return fEnabled; }

	/// Sends a copy of message (or of the control's own) with "be:value" (int32) added,
	/// and "when" and "source" as every invoker adds them.
	status_t Invoke(BMessage* message = nullptr) override;

	/// Takes the parent's view colour; the window becomes the target if none was set.
	void AttachedToWindow() override;
	void DetachedFromWindow() override;
	/// Redraws, to show or hide the focus mark.
	void MakeFocus(bool focus = true) override;
	void WindowActivated(bool active) override;
	/// Space and Enter act as a click on a focused, enabled control; other keys go on.
	void KeyDown(const char* bytes, int32 numBytes) override;
	/// A press starts tracking: the control looks pressed while the pointer stays on it,
	/// and a release on it acts.
	void MouseDown(BPoint where) override;
	void MouseMoved(BPoint where, uint32 transit, const BMessage* dragMessage) override;
	void MouseUp(BPoint where) override;

	/// Named by the label, enabled and focusable as the control is, with a "click" action
	/// that acts as a click does.
	void kit_DescribeAccessible(kit::accessibility::Node* node) const override;
	void kit_PerformAccessibleAction(int32 index) override;

protected:
	/// Invocations name the control itself as their "source".
	const void* kit_InvokeSource() const override;
	/// What a completed click, Space or Enter does; by default Invoke().
	virtual void ActivateControl();
	/// True while a press on the control is held with the pointer on it.
	bool IsPressed() const { return fTracking && fPointerInside; }
	/// True while the focus mark should show.
	bool IsFocusShown() const;
	/// The label's colour: the control text colour, faded when disabled.
	rgb_color LabelColor() const;
	/// Colours for a control's body.
	rgb_color BorderColor() const;
	rgb_color FillColor() const;

	// The look shared by the controls drawn as a mark with a label to its right.
	/// The mark's square: at the left, centred in the height.
	BRect kit_MarkFrame() const;
	/// The colour of what shows the mark on: faded when disabled.
	rgb_color kit_MarkColor() const;
	/// Draws the label to the right of mark, underlined while the focus shows.
	void kit_DrawMarkLabel(BRect mark);
	/// The mark, a gap and the label wide; a little higher than the label.
	void kit_GetMarkPreferredSize(float* width, float* height);

private:
	std::string fLabel;
	bool fHasLabel = false;
	int32 fValue = B_CONTROL_OFF;
	bool fEnabled = true;
	bool fTracking = false;
	bool fPointerInside = false;
};
