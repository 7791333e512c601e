/*
 * Draws boxes in a test window and reads single pixels back to check where the frame line runs,
 * how the label interrupts it, and that removing the border repaints it away.
 */
#include "kit/interface/Box.h"

#include <cmath>

#include "kit/interface/ControlsTestSupport.h"
#include "kit/interface/RadioButton.h"

namespace kit::testing {
namespace {

using BoxTest = ControlsTest;

TEST_F(BoxTest, LabelSitsOnTheTopLineAtHalfItsHeight)
{
	BFont bold(be_plain_font);
	bold.SetFace(B_BOLD_FACE);
	auto* box = new BBox(BRect(20, 20, 300, 120), nullptr);
	EXPECT_EQ(box->Label(), nullptr);
	box->SetLabel("Select default compression format");
	box->SetFont(&bold, B_FONT_ALL);
	box->AddChild(new BRadioButton(BRect(8, 16, 200, 36), "", "ZIP", nullptr));
	Add(box);
	EXPECT_STREQ(box->Label(), "Select default compression format");

	font_height height;
	bold.GetHeight(&height);
	// The box starts at y = 20, and its top line lies half the bold label's height below that.
	int32 line = 20 + int32(std::floor((height.ascent + height.descent) / 2));
	rgb_color panel = ui_color(B_PANEL_BACKGROUND_COLOR);
	rgb_color shadow = tint_color(panel, B_DARKEN_2_TINT);
	// The line left of the label and right of it; the label breaks it.
	EXPECT_EQ(PixelAt(fWindow, 22, line), shadow);
	EXPECT_EQ(PixelAt(fWindow, 297, line), shadow);
	EXPECT_EQ(PixelAt(fWindow, 20, line + 40), shadow);
	// The box's left edge at 20, the indent of 6 before the label's strip, then the text width.
	int32 labelEnd = 20 + 6 + int32(std::ceil(bold.StringWidth(box->Label())));
	int lineUnderLabel = 0;
	for (int32 x = 30; x < labelEnd; x++)
		lineUnderLabel += PixelAt(fWindow, x, line) == shadow;
	// Label pixels may happen to match the shadow colour, so some hits are allowed; an unbroken
	// line would match at every x.
	EXPECT_LT(lineUnderLabel, (labelEnd - 30) / 4);
	// Nothing above the line but the label.
	EXPECT_EQ(PixelAt(fWindow, 297, line - 2), panel);
	SaveScreenshot("box");
}

TEST_F(BoxTest, WithoutLabelTheFrameStartsAtTheTop)
{
	auto* box =
		Add(new BBox(BRect(20, 20, 120, 80), "plain", B_FOLLOW_NONE, B_WILL_DRAW, B_PLAIN_BORDER));
	EXPECT_EQ(box->kit_TopLine(), 0);
	EXPECT_EQ(PixelAt(fWindow, 60, 20),
		tint_color(ui_color(B_PANEL_BACKGROUND_COLOR), B_DARKEN_2_TINT));
	fWindow->Lock();
	box->SetBorder(B_NO_BORDER);
	fWindow->Unlock();
	// The redraw must finish before the pixel is read.
	WaitIdle(fWindow);
	EXPECT_EQ(PixelAt(fWindow, 60, 20), ui_color(B_PANEL_BACKGROUND_COLOR));
}

}  // namespace
}  // namespace kit::testing
