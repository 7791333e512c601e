// Shared fixture of the controls' tests: a window on the headless display that keeps a copy
// of every message its controls send it.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "kit/app/Message.h"
#include "kit/interface/View.h"
#include "kit/interface/Window.h"
#include "kit/interface/testing/InterfaceTesting.h"

namespace kit::testing {

/// Messages whose what code is one of the tests' own reach the window and are kept.
inline constexpr uint32 kTestMessage = FourCC("tsT1");
inline constexpr uint32 kOtherTestMessage = FourCC("tsT2");

/// The int32 field of a message, or fallback.
inline int32 Int32Of(const BMessage& message, const char* name, int32 fallback = -1)
{
	int32 value = fallback;
	return message.FindInt32(name, &value) == B_OK ? value : fallback;
}

class RecordingWindow : public BWindow {
public:
	explicit RecordingWindow(BRect frame, const char* title = "controls")
		: BWindow(frame, title, B_TITLED_WINDOW, B_NOT_RESIZABLE | B_ASYNCHRONOUS_CONTROLS)
	{
	}

	void MessageReceived(BMessage* message) override
	{
		if (message->what == kTestMessage || message->what == kOtherTestMessage) {
			std::lock_guard<std::mutex> hold(fLock);
			fReceived.push_back(*message);
			return;
		}
		BWindow::MessageReceived(message);
	}

	/// What arrived so far; a control's message, queued while the window handled the
	/// input, is waited for too.
	std::vector<BMessage> Received()
	{
		WaitIdle(this);
		std::lock_guard<std::mutex> hold(fLock);
		return fReceived;
	}

private:
	std::mutex fLock;
	std::vector<BMessage> fReceived;
};

/// Makes a shown window with a panel-coloured background view; TearDown quits it.
class ControlsTest : public ::testing::Test {
protected:
	static void SetUpTestSuite() { UseHeadlessDisplay(); }

	void SetUp() override
	{
		fWindow = new RecordingWindow(BRect(100, 100, 419, 299));
		fBackground = new BView(fWindow->Bounds(), "background", B_FOLLOW_ALL, B_WILL_DRAW);
		fBackground->SetViewColor(ui_color(B_PANEL_BACKGROUND_COLOR));
		fWindow->AddChild(fBackground);
		fWindow->Show();
	}

	void TearDown() override
	{
		if (fWindow != nullptr && fWindow->Lock())
			fWindow->Quit();
	}

	/// Adds view to the background (with the window locked) and waits until it is drawn.
	template <typename V>
	V* Add(V* view)
	{
		fWindow->Lock();
		fBackground->AddChild(view);
		fWindow->Unlock();
		WaitIdle(fWindow);
		return view;
	}

	/// A point of view in window coordinates.
	BPoint Inside(BView* view, float dx = 0, float dy = 0)
	{
		fWindow->Lock();
		BRect frame = view->Frame();
		BPoint where = view->Parent()->kit_ConvertToWindow(
			BPoint(frame.left + frame.Width() / 2 + dx, frame.top + frame.Height() / 2 + dy));
		fWindow->Unlock();
		return where;
	}

	/// Writes a picture of the window for a person to look at.
	void SaveScreenshot(const std::string& name)
	{
		const char* source = getenv("KIT_BINARY_DIR");
		std::string folder = std::string(source != nullptr ? source : ".") + "/test-output/";
		SavePng(fWindow, folder + name + ".png");
	}

	RecordingWindow* fWindow = nullptr;
	BView* fBackground = nullptr;
};

}  // namespace kit::testing
