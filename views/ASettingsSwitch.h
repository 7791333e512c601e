// The strip at the top of the main window: a disclosure triangle and a label that show
// and hide the settings panel under it.
#pragma once

#include "kit/support/Rect.h"
#include "views/AView.h"

class ASettingsView;

class ASettingsSwitch : public AView {
public:
	/// Collapsed, sized to the "Show settings" label.
	ASettingsSwitch();
	/// Deletes the panel if it is shown.
	~ASettingsSwitch() override;

	/// Shows a fresh panel built from the window's settings record, or hides and deletes
	/// the shown one, then asks the window to lay itself out. Hiding the last thing in the
	/// window closes it: on the window's thread this call then does not return.
	void Invoke();

	/// The stripe and the triangle.
	void Draw(BRect updateRect) override;
	/// Fills the triangle of fArrowState in the current high colour.
	void DrawArrow();
	/// A press inside fArrowRect shows the pressed triangle.
	void MouseDown(BPoint where) override;
	/// A release inside fArrowRect toggles, wherever the press began.
	void MouseUp(BPoint where) override;
	/// Leaving fArrowRect while pressed shows the resting triangle again.
	void MouseMoved(BPoint where, uint32 transit, const BMessage* dragMessage) override;
	/// Space or Return toggles, as a click on the triangle does.
	void KeyDown(const char* bytes, int32 numBytes) override;
	/// The triangle shows the keyboard in the navigation colour.
	void MakeFocus(bool focus = true) override;
	/// Keeps the shown panel at least as large as the switch.
	void FrameResized(float width, float height) override;
	/// Screen readers see a toggle button named by the label, expanded while the panel
	/// shows, with a "click" that toggles; the panel follows it as its sibling.
	void kit_DescribeAccessible(kit::accessibility::Node* node) const override;
	void kit_PerformAccessibleAction(int32 index) override;
	/// Measures the label again and, with the panel shown, grows by the panel's new
	/// preferred size.
	void kit_ScaleChanged() override;

	bool fExpanded = false;
	/// 0 collapsed, 1 pressed, 2 expanded.
	int32 fArrowState = 0;
	int32 fArrowCenter = 0;
	BRect fArrowRect;
	ASettingsView* fSettingsView = nullptr;

private:
	void MeasureLabel();
	void SizeToLabel();
	void SetArrowState(int32 state);
};
