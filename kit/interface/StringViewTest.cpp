#include "kit/interface/StringView.h"

#include <cmath>

#include "kit/interface/ControlsTestSupport.h"

namespace kit::testing {
namespace {

using StringViewTest = ControlsTest;

// Pixels of the view's area that differ from the colour.
int CountOther(BWindow* window, BRect area, rgb_color color)
{
	RetainedBuffer::Image image = Pixels(window);
	int count = 0;
	for (int32 y = int32(area.top); y <= int32(area.bottom); y++) {
		for (int32 x = int32(area.left); x <= int32(area.right); x++) {
			if (PixelAt(image, x, y) != color)
				count++;
		}
	}
	return count;
}

TEST_F(StringViewTest, PreferredSizeFromTheTextAndTheFont)
{
	BFont bold(be_plain_font);
	bold.SetSize(14);
	bold.SetFace(B_BOLD_FACE);
	const char* text = "Compressing files";
	BStringView view(BRect(40, 8, 40, 8), "", text);
	view.SetFont(&bold, B_FONT_ALL);
	view.ResizeToPreferred();

	font_height height;
	bold.GetHeight(&height);
	EXPECT_EQ(view.Frame(), BRect(40, 8, 40 + std::ceil(bold.StringWidth(text)),
		8 + std::ceil(height.ascent + height.descent + height.leading)));
}

TEST_F(StringViewTest, DrawsItsTextOnTheParentsColourAndRedrawsOnSetText)
{
	fWindow->Lock();
	fBackground->SetViewColor(make_color(200, 220, 240));
	fWindow->Unlock();
	auto* view = new BStringView(BRect(10, 10, 10, 10), "", "Hello");
	view->ResizeToPreferred();
	Add(view);
	EXPECT_EQ(view->ViewColor(), make_color(200, 220, 240));
	EXPECT_EQ(view->HighColor(), ui_color(B_PANEL_TEXT_COLOR));

	BRect area = view->Frame();
	BRect wide(area.left, area.top, area.left + 120, area.bottom);
	int drawn = CountOther(fWindow, wide, make_color(200, 220, 240));
	EXPECT_GT(drawn, 10);
	// Nothing spills right of the text.
	EXPECT_EQ(CountOther(fWindow, BRect(area.right + 2, area.top, area.right + 40, area.bottom),
		make_color(200, 220, 240)), 0);

	fWindow->Lock();
	view->ResizeTo(120, area.Height());
	view->SetText("Hello, and a longer line");
	fWindow->Unlock();
	WaitIdle(fWindow);
	EXPECT_GT(CountOther(fWindow, wide, make_color(200, 220, 240)), drawn);
	EXPECT_STREQ(view->Text(), "Hello, and a longer line");
}

}  // namespace
}  // namespace kit::testing
