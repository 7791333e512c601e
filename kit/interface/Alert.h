// A modal question: a small window with a picture, a text and up to three buttons.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "kit/interface/AlertIcons.h"
#include "kit/interface/Window.h"

class BButton;
class BInvoker;

/// How wide an alert's buttons are: each as its own preferred size (at least the usual
/// button width), all as wide as the widest, or each just as wide as its label needs.
enum button_width {
	B_WIDTH_AS_USUAL,
	B_WIDTH_FIXED,
	B_WIDTH_FROM_WIDEST,
	B_WIDTH_FROM_LABEL,
};

namespace kit {
struct AlertAnswer;
}

class BAlert : public BWindow {
public:
	/// An alert with a title, a text (wrapped to the alert's width) and buttons button0
	/// (left) to the last one given (right). The last button is the default one and has
	/// the focus. A null button0 gives one "OK" button.
	BAlert(const char* title, const char* text, const char* button0, const char* button1 = nullptr,
		const char* button2 = nullptr, button_width width = B_WIDTH_AS_USUAL,
		alert_type type = B_INFO_ALERT);
	~BAlert() override;

	/// Shows the alert (as a dialog of the calling thread's window, or of a window the
	/// calling thread holds locked, centred on it; otherwise centred on the screen) and waits until a button is chosen; returns its index. The
	/// alert then quits and deletes itself. The calling window's thread waits without
	/// running its loop; the display keeps its picture on the screen. Enter and Space
	/// press the focused button, Escape (or the close button) chooses the last one when
	/// there are several, Tab, Shift+Tab and the arrow keys move among the buttons.
	/// Call it on the thread that made the alert: a window stays locked by its maker
	/// until it runs.
	int32 Go();
	/// Shows the alert and returns at once; the choice is sent later through invoker (owned,
	/// may be null) with "which" (int32) added to a copy of its message.
	status_t Go(BInvoker* invoker);

	/// The index-th button, null past the last.
	BButton* ButtonAt(int32 index) const;
	int32 CountButtons() const { return (int32)fButtons.size(); }
	const char* Text() const { return fText.c_str(); }
	alert_type Type() const { return fType; }

	void DispatchMessage(BMessage* message, BHandler* target) override;
	void MessageReceived(BMessage* message) override;
	/// The close button chooses as Escape does; the alert then quits.
	bool QuitRequested() override;
	/// Screen readers see an alert named by its text.
	void kit_DescribeAccessible(kit::accessibility::WindowSnapshot* window) const override;
	/// Wraps the text and places the buttons again as they measure now, keeping the
	/// alert's centre where it was.
	void kit_ScaleChanged() override;

private:
	/// Adds the background with the buttons and arranges them; the last button becomes
	/// the default one with the focus.
	void Layout();
	/// Sizes the alert to its text and buttons as they measure now.
	void Arrange();
	void Place();
	/// Records the choice and wakes Go; later choices are ignored.
	void Deliver(int32 index);
	void MoveButtonFocus(int32 step);

	std::string fText;
	alert_type fType;
	button_width fButtonWidth;
	BView* fBackground = nullptr;
	std::vector<BButton*> fButtons;
	std::shared_ptr<kit::AlertAnswer> fAnswer;
	std::unique_ptr<BInvoker> fInvoker;
};
