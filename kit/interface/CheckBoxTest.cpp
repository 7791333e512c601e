/*
 * Checks check boxes and radio buttons together, since both are a mark with a label. Clicks, keys
 * and direct SetValue() calls are applied to a live window, then values and received messages are
 * compared. The difference to keep is that user input sends a message while a value set from code
 * does not. The radio tests use two parent views to show where a group ends.
 */
#include "kit/interface/CheckBox.h"

#include <cmath>

#include "kit/interface/ControlsTestSupport.h"
#include "kit/interface/RadioButton.h"

namespace kit::testing {
namespace {

using CheckBoxTest = ControlsTest;

float LabelHeight()
{
	font_height height;
	be_plain_font->GetHeight(&height);
	return std::ceil(height.ascent + height.descent + height.leading);
}

TEST_F(CheckBoxTest, PreferredSizeIsBoxGapAndLabelALittleHigherThanTheLabel)
{
	const char* label = "Close window after compression";
	BCheckBox check(BRect(0, 0, 0, 0), "", label, nullptr);
	BRadioButton radio(BRect(0, 0, 0, 0), "", label, nullptr);
	// By BControl's measure the check box is this width plus 20: 1 before the mark, 12 for it, a
	// gap of 6 and 1 at the end. The limits of 12 and 24 leave some room around that.
	float labelWidth = std::ceil(be_plain_font->StringWidth(label));
	for (BView* view : {static_cast<BView*>(&check), static_cast<BView*>(&radio)}) {
		float width = 0, height = 0;
		view->GetPreferredSize(&width, &height);
		EXPECT_GT(width, labelWidth + 12);
		EXPECT_LE(width, labelWidth + 24);
		EXPECT_GT(height, LabelHeight());
		EXPECT_LE(height, LabelHeight() + 4);
	}
	float checkWidth = 0, radioWidth = 0;
	// Either result pointer may be null when the caller wants just one size.
	check.GetPreferredSize(&checkWidth, nullptr);
	radio.GetPreferredSize(&radioWidth, nullptr);
	EXPECT_EQ(checkWidth, radioWidth);
}

TEST_F(CheckBoxTest, ClickAndSpaceToggleAndSendTheNewValue)
{
	auto* check = new BCheckBox(BRect(20, 20, 20, 20), "", "Option", new BMessage(kTestMessage));
	check->ResizeToPreferred();
	Add(check);
	// Column 28 is chosen to hit the tick. The view starts at x 20 and its box at 21, so 28 is 7
	// into the box, where the rising stroke from (5, 9) to (9, 3) passes height 6, the middle row.
	rgb_color off = PixelAt(fWindow, 28, int32(Inside(check).y));

	Click(fWindow, Inside(check));
	EXPECT_EQ(check->Value(), B_CONTROL_ON);
	// The mark shows in the box.
	EXPECT_NE(PixelAt(fWindow, 28, int32(Inside(check).y)), off);
	fWindow->Lock();
	check->MakeFocus(true);
	fWindow->Unlock();
	Key(fWindow, " ");
	EXPECT_EQ(check->Value(), B_CONTROL_OFF);

	std::vector<BMessage> received = fWindow->Received();
	ASSERT_EQ(received.size(), 2u);
	EXPECT_EQ(Int32Of(received[0], "be:value"), B_CONTROL_ON);
	// The messages carry the value after each toggle, so the click reports on and the key reports
	// off.
	EXPECT_EQ(Int32Of(received[1], "be:value"), B_CONTROL_OFF);
}

TEST_F(CheckBoxTest, SetValueFromCodeSendsNothing)
{
	auto* check =
		Add(new BCheckBox(BRect(20, 20, 150, 40), "", "Option", new BMessage(kTestMessage)));
	fWindow->Lock();
	check->SetValue(B_CONTROL_ON);
	fWindow->Unlock();
	// A message sent by mistake would be queued, so the check must come after the window has gone
	// idle.
	WaitIdle(fWindow);
	EXPECT_TRUE(fWindow->Received().empty());
}

// Sets up three radio buttons in one parent and a lone one, already on, in another. Both groups
// are complete before they are added to the window, which then owns them.
class RadioButtonTest : public ControlsTest {
protected:
	void SetUp() override
	{
		ControlsTest::SetUp();
		fGroup = new BView(BRect(10, 10, 200, 120), "group", B_FOLLOW_NONE, B_WILL_DRAW);
		fOther = new BView(BRect(210, 10, 310, 120), "other", B_FOLLOW_NONE, B_WILL_DRAW);
		for (int32 i = 0; i < 3; i++) {
			auto* message = new BMessage(kTestMessage);
			// The index travels with the message, so a test can tell which button sent it.
			message->AddInt32("index", i);
			fRadios[i] = new BRadioButton(BRect(4, 4 + 24 * i, 4, 4 + 24 * i), "",
				("Choice " + std::to_string(i)).c_str(), message);
			fRadios[i]->ResizeToPreferred();
			fGroup->AddChild(fRadios[i]);
		}
		// It has no message, so it cannot add to the received ones.
		fLone = new BRadioButton(BRect(4, 4, 90, 24), "", "Elsewhere", nullptr);
		fOther->AddChild(fLone);
		fWindow->Lock();
		fLone->SetValue(B_CONTROL_ON);
		fWindow->Unlock();
		Add(fGroup);
		Add(fOther);
	}

	std::vector<int32> Values()
	{
		// The lock is held across the loop, so the three values show one state and not a change
		// half done.
		fWindow->Lock();
		std::vector<int32> values;
		for (BRadioButton* radio : fRadios)
			values.push_back(radio->Value());
		fWindow->Unlock();
		return values;
	}

	BView* fGroup = nullptr;
	BView* fOther = nullptr;
	BRadioButton* fRadios[3] = {};
	BRadioButton* fLone = nullptr;
};

TEST_F(RadioButtonTest, TurningOneOnTurnsOffItsSiblingsOnly)
{
	Click(fWindow, Inside(fRadios[1]));
	EXPECT_EQ(Values(), (std::vector<int32>{0, 1, 0}));

	fWindow->Lock();
	// Set from code: the siblings turn off as with a click, but no message follows.
	fRadios[2]->SetValue(B_CONTROL_ON);
	fWindow->Unlock();
	EXPECT_EQ(Values(), (std::vector<int32>{0, 0, 1}));

	fWindow->Lock();
	fRadios[0]->MakeFocus(true);
	fWindow->Unlock();
	Key(fWindow, std::string(1, char(B_ENTER)));
	EXPECT_EQ(Values(), (std::vector<int32>{1, 0, 0}));
	// Radio buttons of another parent are another group.
	EXPECT_EQ(fLone->Value(), B_CONTROL_ON);

	std::vector<BMessage> received = fWindow->Received();
	// Three changes but two messages: the click on 1 and Enter on 0. Neither the change from code
	// nor the siblings turned off on the way report anything.
	ASSERT_EQ(received.size(), 2u);
	EXPECT_EQ(Int32Of(received[0], "index"), 1);
	EXPECT_EQ(Int32Of(received[1], "index"), 0);
	EXPECT_EQ(Int32Of(received[1], "be:value"), B_CONTROL_ON);
}

TEST_F(RadioButtonTest, ClickOnTheChosenOneKeepsItOnAndSendsAgain)
{
	Click(fWindow, Inside(fRadios[2]));
	Click(fWindow, Inside(fRadios[2]));
	// A second click does not toggle, unlike a check box, yet it still sends its message.
	EXPECT_EQ(Values(), (std::vector<int32>{0, 0, 1}));
	EXPECT_EQ(fWindow->Received().size(), 2u);
	SaveScreenshot("radio-buttons");
}

}  // namespace
}  // namespace kit::testing
