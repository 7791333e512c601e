// The keyboard among controls: Tab over what can be used, one stop per radio group, the
// arrow keys within the group, Return for the default button.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kit/interface/Button.h"
#include "kit/interface/CheckBox.h"
#include "kit/interface/ControlsTestSupport.h"
#include "kit/interface/RadioButton.h"

namespace kit::testing {
namespace {

// Builds a window with three radio buttons in a group, a check box, a disabled button and a
// default button. The radio buttons send kTestMessage with their index, the others that send use
// kOtherTestMessage, so a test can tell from the message who acted.
class KeyboardNavigationTest : public ControlsTest {
protected:
	void SetUp() override
	{
		ControlsTest::SetUp();
		fGroup = new BView(BRect(10, 10, 200, 80), "group", B_FOLLOW_NONE, B_WILL_DRAW);
		for (int32 i = 0; i < 3; i++) {
			auto* message = new BMessage(kTestMessage);
			message->AddInt32("index", i);
			fRadios.push_back(new BRadioButton(BRect(0, i * 20, 150, i * 20 + 18),
				("radio" + std::to_string(i)).c_str(), "choice", message));
			fGroup->AddChild(fRadios.back());
		}
		// The middle button is on, so that a Tab stop at the chosen button differs from a stop at
		// the first.
		fRadios[1]->SetValue(B_CONTROL_ON);
		fCheck = new BCheckBox(BRect(10, 90, 150, 108), "check", "check",
			new BMessage(kOtherTestMessage));
		fDisabled = new BButton(BRect(10, 120, 90, 144), "disabled", "Off", nullptr);
		fDisabled->SetEnabled(false);
		fDefault = new BButton(BRect(100, 120, 180, 144), "default", "Accept",
			new BMessage(kOtherTestMessage));
		Add(fGroup);
		Add(fCheck);
		Add(fDisabled);
		Add(fDefault);
		fWindow->Lock();
		// Follows Add(), when the button already belongs to the window whose default it becomes.
		fDefault->MakeDefault(true);
		fWindow->Unlock();
	}

	std::string Focus()
	{
		// Keys sent before must be handled first, or the old focus would be read. The name is
		// copied under the lock, so it stays valid after it.
		WaitIdle(fWindow);
		fWindow->Lock();
		BView* focus = fWindow->CurrentFocus();
		std::string name = focus != nullptr ? focus->Name() : "none";
		fWindow->Unlock();
		return name;
	}

	BView* fGroup = nullptr;
	std::vector<BRadioButton*> fRadios;
	BCheckBox* fCheck = nullptr;
	BButton* fDisabled = nullptr;
	BButton* fDefault = nullptr;
};

TEST_F(KeyboardNavigationTest, TabStopsOncePerGroupAndPassesDisabledControlsBy)
{
	std::vector<std::string> stops;
	// There are three stops; the fourth Tab shows the round trip back to radio1.
	for (int i = 0; i < 4; i++) {
		Key(fWindow, "\t");
		stops.push_back(Focus());
	}
	EXPECT_EQ(stops, (std::vector<std::string>{"radio1", "check", "default", "radio1"}));
	Key(fWindow, "\t", B_SHIFT_KEY);
	EXPECT_EQ(Focus(), "default");

	// The focused control that becomes disabled hands the keyboard on.
	fWindow->Lock();
	// The Shift+Tab above left the focus on this button, and the next stop after it is radio1
	// again.
	fDefault->SetEnabled(false);
	fWindow->Unlock();
	EXPECT_EQ(Focus(), "radio1");
}

TEST_F(KeyboardNavigationTest, ArrowKeysMoveAmongTheRadioButtonsAndChoose)
{
	Key(fWindow, "\t");
	ASSERT_EQ(Focus(), "radio1");
	const struct {
		const char* key;
		const char* focus;
	} steps[] = {
		{"\x1f", "radio2"},  // down
		{"\x1f", "radio0"},  // round at the end
		{"\x1e", "radio2"},  // up, round at the start
		{"\x1c", "radio1"},  // left
		{"\x1d", "radio2"},  // right
	};
	// From radio1 the focus goes 2, 0, 2, 1, 2, so both ends are crossed and the last choice is
	// radio2.
	for (const auto& step : steps) {
		Key(fWindow, step.key);
		EXPECT_EQ(Focus(), step.focus);
	}
	fWindow->Lock();
	EXPECT_EQ(fRadios[2]->Value(), B_CONTROL_ON);
	EXPECT_EQ(fRadios[1]->Value(), B_CONTROL_OFF);
	fWindow->Unlock();
	const std::vector<BMessage> received = fWindow->Received();
	// Five arrow keys give five messages, which also shows that the Tab at the start sent none.
	ASSERT_EQ(received.size(), 5u) << "each move chooses, as a click does";
	EXPECT_EQ(Int32Of(received.back(), "index"), 2);
}

TEST_F(KeyboardNavigationTest, ReturnPressesTheDefaultButtonUnlessAButtonHasTheKeyboard)
{
	Key(fWindow, "\t");
	Key(fWindow, "\n");  // on a radio button: the default button
	std::vector<BMessage> received = fWindow->Received();
	ASSERT_EQ(received.size(), 1u);
	EXPECT_EQ(received[0].what, kOtherTestMessage);
	void* source = nullptr;
	EXPECT_EQ(received[0].FindPointer("source", &source), B_OK);
	// The check box sends the same message code, so only the source tells them apart. The cast to
	// BControl* comes first because a pointer to another base could have another address as void*.
	EXPECT_EQ(source, static_cast<void*>(static_cast<BControl*>(fDefault)));

	fWindow->Lock();
	// The focus is still on radio1, which is already on; Return sends its message all the same.
	fDefault->SetEnabled(false);
	fWindow->Unlock();
	Key(fWindow, "\n");  // a disabled default button: the focused control acts
	received = fWindow->Received();
	ASSERT_EQ(received.size(), 2u);
	EXPECT_EQ(received[1].what, kTestMessage);
}

}  // namespace
}  // namespace kit::testing
