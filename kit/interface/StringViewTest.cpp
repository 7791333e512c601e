/*
 * Checks the label's preferred size against the font's own metrics, and its drawing by counting
 * pixels that differ from the background. Areas beside or below the text must hold no such pixels,
 * and areas within it must hold some. The last test repeats this over ten sizes and two faces,
 * with a box's label beside the plain one, and builds and deletes both views in each round.
 */
#include "kit/interface/StringView.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "kit/interface/Box.h"

#include "kit/interface/ControlsTestSupport.h"

namespace kit::testing {
namespace {

using StringViewTest = ControlsTest;

// Pixels of the view's area that differ from the colour.
int CountOther(BWindow* window, BRect area, rgb_color color)
{
	RetainedBuffer::Image image = Pixels(window);
	int count = 0;
	// Both bounds are inclusive, so an area whose top equals its bottom counts one row of pixels.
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
	// Resizing keeps the left top corner, so the expected frame still starts at 40, 8.
	view.ResizeToPreferred();

	font_height height;
	bold.GetHeight(&height);
	EXPECT_EQ(view.Frame(),
		BRect(40, 8, 40 + std::ceil(bold.StringWidth(text)),
			8 + std::ceil(height.ascent + height.descent + height.leading)));
}

TEST_F(StringViewTest, DrawsItsTextOnTheParentsColourAndRedrawsOnSetText)
{
	fWindow->Lock();
	// Set before the label is added, because the label copies its parent's colour when it is
	// attached.
	fBackground->SetViewColor(make_color(200, 220, 240));
	fWindow->Unlock();
	auto* view = new BStringView(BRect(10, 10, 10, 10), "", "Hello");
	view->ResizeToPreferred();
	Add(view);
	EXPECT_EQ(view->ViewColor(), make_color(200, 220, 240));
	EXPECT_EQ(view->HighColor(), ui_color(B_PANEL_TEXT_COLOR));

	BRect area = view->Frame();
	// Wide enough for both texts, so that the two counts cover the same pixels and can be
	// compared.
	BRect wide(area.left, area.top, area.left + 120, area.bottom);
	int drawn = CountOther(fWindow, wide, make_color(200, 220, 240));
	EXPECT_GT(drawn, 10);
	// Nothing spills right of the text.
	EXPECT_EQ(CountOther(fWindow, BRect(area.right + 2, area.top, area.right + 40, area.bottom),
				  make_color(200, 220, 240)),
		0);

	fWindow->Lock();
	// SetText keeps the frame, so the label is widened by hand to make room for the longer text.
	view->ResizeTo(120, area.Height());
	view->SetText("Hello, and a longer line");
	fWindow->Unlock();
	WaitIdle(fWindow);
	EXPECT_GT(CountOther(fWindow, wide, make_color(200, 220, 240)), drawn);
	EXPECT_STREQ(view->Text(), "Hello, and a longer line");
}

// A label's height is all it has: the next view starts at its preferred height, so the
// lowest ink of "g" and "p" must lie above that row, whatever the font.
TEST_F(StringViewTest, DescendersStayWithinTheLabelsHeightForEveryFontSize)
{
	const rgb_color panel = ui_color(B_PANEL_BACKGROUND_COLOR);
	for (float size : {8.0f, 9.0f, 10.0f, 11.0f, 12.0f, 13.0f, 14.0f, 17.0f, 20.0f, 26.0f}) {
		for (uint16 face : {uint16(B_REGULAR_FACE), uint16(B_BOLD_FACE)}) {
			SCOPED_TRACE("size " + std::to_string(size) + (face == B_BOLD_FACE ? " bold" : ""));
			BFont font(be_plain_font);
			font.SetSize(size);
			font.SetFace(face);
			font_height metrics;
			font.GetHeight(&metrics);
			const float line = std::ceil(metrics.ascent + metrics.descent + metrics.leading);

			auto* label = new BStringView(BRect(10, 10, 10, 10), "", "Show settings gjpqy");
			// The font goes first, as the preferred size is measured with it.
			label->SetFont(&font, B_FONT_ALL);
			label->ResizeToPreferred();
			auto* box = new BBox(BRect(10, 100, 300, 100 + line + 20), "", B_FOLLOW_NONE);
			box->SetFont(&font, B_FONT_ALL);
			box->SetLabel("Select default gjpqy");
			Add(label);
			Add(box);

			const BRect frame = label->Frame();
			ASSERT_EQ(frame.Height(), line);
			const float width = std::ceil(font.StringWidth("Show settings gjpqy"));
			EXPECT_EQ(CountOther(fWindow,
						  BRect(frame.left, frame.top + line, frame.left + width, frame.top + line),
						  panel),
				0)
				<< "the label's text reaches the next view";
			// The two rows just above must hold ink; otherwise the check before would also pass
			// for a label that drew nothing so low.
			EXPECT_GT(CountOther(fWindow,
						  BRect(frame.left, frame.top + line - 2, frame.left + width,
							  frame.top + line - 1),
						  panel),
				0)
				<< "descenders are drawn";
			// In the box the rule buttons start one label line below its top.
			const float boxInside = std::min(30 + width, 290.0f);
			// Columns 20 to at most 290 keep 10 pixels away from the box's sides at 10 and 300.
			EXPECT_EQ(CountOther(fWindow, BRect(20, 100 + line, boxInside, 100 + line), panel), 0)
				<< "the box's label reaches its first rule";

			fWindow->Lock();
			// Once removed under the lock, the views have neither parent nor window, so deleting
			// them after the unlock does not reach into the window.
			label->RemoveSelf();
			box->RemoveSelf();
			fWindow->Unlock();
			delete label;
			delete box;
		}
	}
}

}  // namespace
}  // namespace kit::testing
