/*
 * Drives buttons with synthetic mouse and key input, then judges them by the messages the window
 * received, by pixels read back and by focus or default state. Apart from the size test, a test
 * adds its buttons to the fixture's window and acts from the test thread. So direct changes to a
 * view are made with the window locked, and pixels are read after the redraw has settled. Received
 * messages pile up within a test, so a later count includes the earlier ones.
 */
#include "kit/interface/Button.h"

#include <algorithm>
#include <cmath>

#include "kit/interface/ControlsTestSupport.h"
#include "kit/kernel/OS.h"

namespace kit::testing {
namespace {

using ButtonTest = ControlsTest;

BButton* MakeButton(const char* label, BPoint at = BPoint(20, 20))
{
	// The frame starts with no extent at the given point; ResizeToPreferred() then gives it its
	// real size, so tests depend on the button's own measure.
	auto* button =
		new BButton(BRect(at.x, at.y, at.x, at.y), "", label, new BMessage(kTestMessage));
	button->ResizeToPreferred();
	return button;
}

float FontHeight()
{
	font_height height;
	be_plain_font->GetHeight(&height);
	// Rounded up once, after adding the three parts; rounding each part could come out larger.
	return std::ceil(height.ascent + height.descent + height.leading);
}

TEST_F(ButtonTest, PreferredSizeAsTheDesktopKnowsIt)
{
	const std::string longLabel = "Compress everything that is selected now";
	// The expected width is the label's plus 20, but at least 75: a label 40 wide would give 60
	// and so gets 75, one of 90 gives 110.
	struct Case {
		const char* label;
		float width;
	} cases[] = {
		{"OK", 75},
		{"Stop", 75},
		{"Keep going", std::max(75.0f, std::ceil(be_plain_font->StringWidth("Keep going")) + 20)},
		{longLabel.c_str(), std::ceil(be_plain_font->StringWidth(longLabel.c_str())) + 20},
	};
	for (const Case& c : cases) {
		BButton button(BRect(0, 0, 0, 0), "", c.label, nullptr);
		float width = 0, height = 0;
		button.GetPreferredSize(&width, &height);
		EXPECT_EQ(width, c.width) << c.label;
		EXPECT_EQ(height, FontHeight() + 10) << c.label;
		// The bounds hold the font to a line height of 12 to 16, since 10 is added to it. A font
		// of another size fails here even when the formula above holds.
		EXPECT_GE(height, 22) << c.label;
		EXPECT_LE(height, 26) << c.label;
	}
}

TEST_F(ButtonTest, ClickSendsMessageWithValueWhenAndSource)
{
	BButton* button = Add(MakeButton("Stop"));
	// Taken before the click, so that the message's "when" cannot be earlier.
	bigtime_t before = system_time();
	Click(fWindow, Inside(button));

	std::vector<BMessage> received = fWindow->Received();
	ASSERT_EQ(received.size(), 1u);
	int32 value = -1;
	EXPECT_EQ(received[0].FindInt32("be:value", &value), B_OK);
	EXPECT_EQ(value, B_CONTROL_OFF);
	int64 when = 0;
	EXPECT_EQ(received[0].FindInt64("when", &when), B_OK);
	EXPECT_GE(when, before);
	void* source = nullptr;
	EXPECT_EQ(received[0].FindPointer("source", &source), B_OK);
	EXPECT_EQ(source, static_cast<void*>(button));
}

TEST_F(ButtonTest, OnlyAPressAndReleaseOnTheButtonInvoke)
{
	BButton* button = Add(MakeButton("OK"));
	BPoint inside = Inside(button);
	// The point lies 60 below the centre, well past the bottom edge of a button at most 26 high.
	BPoint outside = Inside(button, 0, 60);
	// The probe sits 30 left of the centre. With a 75 wide button at x 20 the centre is 57.5, so
	// column 27 is read, inside the left edge. The same pixel is compared before, during and after
	// the press.
	rgb_color rest = PixelAt(fWindow, int32(inside.x - 30), int32(inside.y));

	// Pressed look while held inside, gone when the pointer leaves; no message.
	MouseDown(fWindow, inside);
	EXPECT_NE(PixelAt(fWindow, int32(inside.x - 30), int32(inside.y)), rest);
	MouseMoved(fWindow, outside, kPrimaryButton);
	EXPECT_EQ(PixelAt(fWindow, int32(inside.x - 30), int32(inside.y)), rest);
	MouseUp(fWindow, outside);
	EXPECT_TRUE(fWindow->Received().empty());

	// A press that began elsewhere does not turn into a click on the button.
	MouseDown(fWindow, outside);
	MouseMoved(fWindow, inside, kPrimaryButton);
	MouseUp(fWindow, inside);
	EXPECT_TRUE(fWindow->Received().empty());

	// Leaving and coming back before the release still counts.
	MouseDown(fWindow, inside);
	MouseMoved(fWindow, outside, kPrimaryButton);
	MouseMoved(fWindow, inside, kPrimaryButton);
	MouseUp(fWindow, inside);
	// The two earlier gestures sent nothing, so the one message must come from this last one.
	EXPECT_EQ(fWindow->Received().size(), 1u);
}

TEST_F(ButtonTest, DisabledButtonIgnoresClicksAndKeys)
{
	BButton* button = Add(MakeButton("OK"));
	BPoint inside = Inside(button);
	fWindow->Lock();
	// The focus is given first, so disabling has to cope with a control that holds it. The keys
	// that follow must have no effect wherever the focus went.
	button->MakeFocus(true);
	button->SetEnabled(false);
	fWindow->Unlock();
	Click(fWindow, inside);
	Key(fWindow, " ");
	Key(fWindow, std::string(1, char(B_ENTER)));
	EXPECT_TRUE(fWindow->Received().empty());
	EXPECT_FALSE(button->IsEnabled());

	fWindow->Lock();
	button->SetEnabled(true);
	fWindow->Unlock();
	Click(fWindow, inside);
	// The same point clicks again once enabled, which shows that the silence above came from the
	// disabled state and not from a missed target.
	EXPECT_EQ(fWindow->Received().size(), 1u);
}

TEST_F(ButtonTest, SpaceAndEnterPressTheFocusedButton)
{
	BButton* first = Add(MakeButton("First", BPoint(20, 20)));
	BButton* second = Add(MakeButton("Second", BPoint(120, 20)));
	// A different code replaces the one from MakeButton(), so the order of the two messages tells
	// which button sent which.
	second->SetMessage(new BMessage(kOtherTestMessage));

	// Tab gives the focus to the first navigable view, then to the next.
	Key(fWindow, "\t");
	EXPECT_TRUE(first->IsFocus());
	Key(fWindow, " ");
	Key(fWindow, "\t");
	EXPECT_TRUE(second->IsFocus());
	Key(fWindow, std::string(1, char(B_ENTER)));
	// A key other than Space and Enter must add no third message; the exact count below checks it.
	Key(fWindow, "x");

	std::vector<BMessage> received = fWindow->Received();
	ASSERT_EQ(received.size(), 2u);
	EXPECT_EQ(received[0].what, kTestMessage);
	EXPECT_EQ(received[1].what, kOtherTestMessage);
}

TEST_F(ButtonTest, FocusShowsInTheNavigationColour)
{
	BButton* button = Add(MakeButton("OK"));
	auto countNavigation = [&] {
		// One picture is taken for the whole scan, so the counted pixels belong to the same
		// moment. The scan covers 75 by 25 pixels around the centre, about the whole button.
		RetainedBuffer::Image image = Pixels(fWindow);
		BPoint origin = Inside(button);
		int count = 0;
		for (int y = -12; y <= 12; y++) {
			for (int x = -37; x <= 37; x++) {
				if (PixelAt(image, int32(origin.x) + x, int32(origin.y) + y)
					== ui_color(B_NAVIGATION_BASE_COLOR))
					count++;
			}
		}
		return count;
	};
	EXPECT_EQ(countNavigation(), 0);
	fWindow->Lock();
	button->MakeFocus(true);
	fWindow->Unlock();
	// The focus change only asks for a redraw, so the count must wait until it has been drawn.
	WaitIdle(fWindow);
	EXPECT_GT(countNavigation(), 40);
	fWindow->Lock();
	button->MakeFocus(false);
	fWindow->Unlock();
	WaitIdle(fWindow);
	EXPECT_EQ(countNavigation(), 0);
}

TEST_F(ButtonTest, OneDefaultButtonPerWindow)
{
	BButton* first = Add(MakeButton("First", BPoint(20, 20)));
	BButton* second = Add(MakeButton("Second", BPoint(120, 20)));
	fWindow->Lock();
	first->MakeDefault(true);
	EXPECT_EQ(fWindow->DefaultButton(), first);
	second->MakeDefault(true);
	EXPECT_EQ(fWindow->DefaultButton(), second);
	EXPECT_FALSE(first->IsDefault());
	second->RemoveSelf();
	EXPECT_EQ(fWindow->DefaultButton(), nullptr);
	fWindow->Unlock();
	// RemoveSelf() took the button out of the window's view tree, which would otherwise delete it,
	// so the test must.
	delete second;
}

}  // namespace
}  // namespace kit::testing
