// Every control and an alert in real windows on the X server, saved as pictures under
// test-output/ for a person to look at.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <future>

#include "kit/app/Message.h"
#include "kit/app/Messenger.h"
#include "kit/display/Display.h"
#include "kit/interface/Alert.h"
#include "kit/interface/Box.h"
#include "kit/interface/Button.h"
#include "kit/interface/CheckBox.h"
#include "kit/interface/RadioButton.h"
#include "kit/interface/StringView.h"
#include "kit/interface/Window.h"
#include "kit/interface/testing/InterfaceTesting.h"

namespace {

using namespace std::chrono_literals;

// Returns a path under the binary folder, or under the current one when the variable is unset. The
// folder is created on demand, and one that already exists is no error.
std::string OutputPath(const std::string& name)
{
	const char* binary = getenv("KIT_BINARY_DIR");
	std::string folder = std::string(binary != nullptr ? binary : ".") + "/test-output";
	std::filesystem::create_directories(folder);
	return folder + "/" + name;
}

class ControlsScreenshotTest : public testing::Test {
protected:
	void SetUp() override
	{
		// Skipping in SetUp() keeps the test body from running, so no window is attempted without
		// a display.
		if (getenv("DISPLAY") == nullptr)
			GTEST_SKIP() << "needs an X server";
	}
};

// Returns the view it was given, so a new control can be sized and passed to AddChild() in one
// expression.
template <typename V>
V* Sized(V* view)
{
	view->ResizeToPreferred();
	return view;
}

TEST_F(ControlsScreenshotTest, EveryControlInAWindow)
{
	auto* window =
		new BWindow(BRect(80, 80, 479, 339), "Controls", B_TITLED_WINDOW, B_NOT_RESIZABLE);
	auto* panel = new BView(window->Bounds(), "panel", B_FOLLOW_ALL, B_WILL_DRAW);
	panel->SetViewColor(ui_color(B_PANEL_BACKGROUND_COLOR));
	window->AddChild(panel);

	BFont title(be_plain_font);
	title.SetSize(title.Size() + 5);
	title.SetFace(B_BOLD_FACE);
	auto* heading = Sized(new BStringView(BRect(16, 10, 16, 10), "", "Archiver Settings"));
	heading->SetFont(&title, B_FONT_ALL);
	// Measured a second time because Sized() used the plain font; the larger bold title needs more
	// room than that.
	heading->ResizeToPreferred();
	panel->AddChild(heading);

	BFont bold(be_plain_font);
	bold.SetFace(B_BOLD_FACE);
	auto* box = new BBox(BRect(16, 40, 380, 130));
	box->SetLabel("Select default compression format");
	box->SetFont(&bold, B_FONT_ALL);
	const char* rules[] = {"ZIP compressed file [maximum compression]", "Tar archive",
		"Disabled choice"};
	for (int i = 0; i < 3; i++) {
		// The rows are 22 apart, at 20, 42 and 64 inside the box.
		auto* radio = Sized(new BRadioButton(BRect(8, 20 + 22 * i, 8, 20 + 22 * i), "", rules[i],
			new BMessage(FourCC("tsRd"))));
		box->AddChild(radio);
		// Switched on after it joined the box, its group. The first row shows the chosen look and
		// the last the disabled one.
		if (i == 0)
			radio->SetValue(B_CONTROL_ON);
		if (i == 2)
			radio->SetEnabled(false);
	}
	panel->AddChild(box);

	auto* check = Sized(new BCheckBox(BRect(16, 140, 16, 140), "", "Close window after compression",
		new BMessage(FourCC("tsCk"))));
	check->SetValue(B_CONTROL_ON);
	panel->AddChild(check);
	panel->AddChild(Sized(new BCheckBox(BRect(16, 164, 16, 164), "", "An unchecked option",
		new BMessage(FourCC("tsCk")))));

	auto* stop =
		Sized(new BButton(BRect(16, 210, 16, 210), "", "Stop", new BMessage(FourCC("tsSt"))));
	auto* accept =
		Sized(new BButton(BRect(100, 210, 100, 210), "", "Accept", new BMessage(FourCC("tsAc"))));
	auto* disabled =
		Sized(new BButton(BRect(184, 210, 184, 210), "", "Disabled", new BMessage(FourCC("tsDs"))));
	auto* focused =
		Sized(new BButton(BRect(268, 210, 268, 210), "", "Focused", new BMessage(FourCC("tsFc"))));
	disabled->SetEnabled(false);
	panel->AddChild(stop);
	panel->AddChild(accept);
	panel->AddChild(disabled);
	panel->AddChild(focused);
	// Default button and focus belong to the window, so both are set after the buttons are in it.
	// They go to different buttons so that the picture shows each look by itself.
	accept->MakeDefault(true);
	focused->MakeFocus(true);
	window->Show();

	// The picture is taken only once the window has finished drawing.
	ASSERT_TRUE(kit::testing::WaitIdle(window));
	EXPECT_EQ(kit::Display::Get().SaveScreenshot(kit::testing::HandleOf(window),
				  OutputPath("controls-x11.png")),
		B_OK);
	// Quit() needs the window locked and destroys it, so the pointer must not be used afterwards.
	window->Lock();
	window->Quit();
}

// Tells the test when Go has shown it.
class ShownAlert : public BAlert {
public:
	// Keeps a reference, so the promise must outlive the alert.
	ShownAlert(std::promise<BAlert*>& shown)
		: BAlert("", "Are You sure You want to stop creating this archve?", "Stop", "Keep going",
			nullptr, B_WIDTH_AS_USUAL, B_STOP_ALERT),
		  fShown(shown)
	{
	}

	void Show() override
	{
		BAlert::Show();
		// Fulfilled after the base class has shown the alert, so the waiting test finds a real
		// window. A promise takes one value; a second Show() would throw.
		fShown.set_value(this);
	}

private:
	std::promise<BAlert*>& fShown;
};

TEST_F(ControlsScreenshotTest, StopQuestion)
{
	std::promise<BAlert*> shown;
	std::future<BAlert*> shownAlert = shown.get_future();
	// Go() blocks until the alert is answered, so it needs its own thread. The async policy
	// matters: a deferred call would not start before get(), and the wait for the alert would time
	// out.
	std::future<int32> answer =
		std::async(std::launch::async, [&shown] { return (new ShownAlert(shown))->Go(); });
	ASSERT_EQ(shownAlert.wait_for(10s), std::future_status::ready);
	BAlert* alert = shownAlert.get();
	// Handle and messenger are taken while the alert is still waiting. Once it is answered Go()
	// ends its life, and the pointer is not used after that.
	kit::WindowHandle window = kit::testing::HandleOf(alert);
	BMessenger messenger(alert);
	ASSERT_TRUE(kit::testing::WaitIdle(alert));
	EXPECT_EQ(kit::Display::Get().SaveScreenshot(window, OutputPath("alert-x11.png")), B_OK);

	// The close button answers as Escape does.
	messenger.SendMessage(B_QUIT_REQUESTED);
	ASSERT_EQ(answer.wait_for(10s), std::future_status::ready);
	// Buttons count from 0, so 1 is "Keep going": closing the window does not stop the work.
	EXPECT_EQ(answer.get(), 1);
}

}  // namespace
