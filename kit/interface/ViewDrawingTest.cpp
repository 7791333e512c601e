// What views draw, read back from the pixels the window presented.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <functional>
#include <string>

#include "kit/app/Message.h"
#include "kit/interface/Bitmap.h"
#include "kit/interface/ColorMap.h"
#include "kit/interface/View.h"
#include "kit/interface/Window.h"
#include "kit/interface/testing/InterfaceTesting.h"

namespace {

// Pictures for a person to look at, under the build's test-output folder.
std::string OutputPath(const char* name)
{
	// Without KIT_BINARY_DIR the path starts at the working directory: "text.png" becomes
	// "./test-output/interface/text.png".
	const char* build = std::getenv("KIT_BINARY_DIR");
	return std::string(build != nullptr ? build : ".") + "/test-output/interface/" + name;
}

// Pixels read back are compared with these exactly, alpha included, so a blended edge pixel
// matches none of them.
constexpr rgb_color kWhite{255, 255, 255, 255};
constexpr rgb_color kBlack{0, 0, 0, 255};
constexpr rgb_color kRed{255, 0, 0, 255};
constexpr rgb_color kBlue{0, 0, 255, 255};
constexpr rgb_color kGreen{0, 255, 0, 255};

// Draws whatever the test gives it; counts its Draw calls.
class Canvas : public BView {
public:
	explicit Canvas(BRect frame, uint32 flags = B_WILL_DRAW)
		: BView(frame, "canvas", B_FOLLOW_ALL, flags)
	{
		SetViewColor(kWhite);
	}
	void Draw(BRect) override
	{
		// Counted before the check for fPaint, so a canvas with nothing to paint still records
		// that it was asked to draw.
		fDraws++;
		if (fPaint)
			fPaint(*this);
	}
	void MessageReceived(BMessage* message) override
	{
		// Without an fPaint this message falls through to BView like an unknown one.
		if (message->what == FourCC("PANT") && fPaint) {
			fPaint(*this);  // outside Draw: straight into the window's buffer
			return;
		}
		if (message->what == FourCC("INV3")) {
			// All three calls happen within one message, so they belong to one loop turn; the
			// small rectangle lies inside the area that is already marked.
			Invalidate();
			Invalidate(BRect(0, 0, 3, 3));
			Invalidate();
			return;
		}
		BView::MessageReceived(message);
	}

	std::function<void(BView&)> fPaint;
	int fDraws = 0;
};

class ViewDrawingTest : public ::testing::Test {
protected:
	// Runs once, before the first test makes a window.
	static void SetUpTestSuite() { kit::testing::UseHeadlessDisplay(); }

	void SetUp() override
	{
		// Edges are inclusive, so 50 to 149 by 50 to 99 gives a canvas of 100 x 50 pixels, with x
		// 0 to 99 and y 0 to 49.
		fWindow = new BWindow(BRect(50, 50, 149, 99), "Drawing", B_TITLED_WINDOW, B_NOT_RESIZABLE);
		fCanvas = new Canvas(fWindow->Bounds());
		fWindow->AddChild(fCanvas);
	}
	void TearDown() override
	{
		// Quit is called with the window locked, and is skipped when the lock can't be had. The
		// canvas is a child of the window, so it isn't deleted here.
		if (fWindow->Lock())
			fWindow->Quit();
	}

	// Shows the window with the canvas painting paint, and waits until it is on screen.
	void Show(std::function<void(BView&)> paint)
	{
		// Set before the window is shown, so the first Draw already uses it.
		fCanvas->fPaint = std::move(paint);
		fWindow->Show();
		ASSERT_TRUE(kit::testing::WaitIdle(fWindow));
		// A snapshot: At and Ink keep reading this picture until a test fetches a new one.
		fImage = kit::testing::Pixels(fWindow);
		ASSERT_FALSE(fImage.IsEmpty());
	}
	rgb_color At(int32 x, int32 y) const { return kit::testing::PixelAt(fImage, x, y); }
	bool Filled(int32 x, int32 y) const { return At(x, y) == kBlack; }
	// Columns of a row that are not white, as "x0-x1" spans.
	std::string Ink(int32 y) const
	{
		// A row inked at x 0 to 32 and 40 to 49 gives "0-32 40-49", a single pixel at 12 gives
		// "12-12", and a white row gives "". Touching pixels of different colours count as one
		// span.
		std::string spans;
		for (int32 x = 0; x < fImage.width; x++) {
			if (At(x, y) == kWhite)
				continue;
			int32 start = x;
			while (x + 1 < fImage.width && At(x + 1, y) != kWhite)
				x++;
			spans += (spans.empty() ? "" : " ") + std::to_string(start) + "-" + std::to_string(x);
		}
		return spans;
	}

	BWindow* fWindow = nullptr;
	Canvas* fCanvas = nullptr;
	kit::RetainedBuffer::Image fImage;
};

}  // namespace

TEST_F(ViewDrawingTest, RectanglesCoverTheirEdgePixels)
{
	Show([](BView& v) {
		v.SetHighColor(tint_color(ui_color(B_PANEL_BACKGROUND_COLOR), B_DARKEN_2_TINT));
		v.FillRect(BRect(0, 0, 32, v.Bounds().bottom));  // 33 pixels wide
		v.SetHighColor(kBlack);
		v.StrokeRect(BRect(40, 10, 49, 19));
		v.StrokeLine(BPoint(60, 5), BPoint(70, 5));
		v.SetLowColor(kRed);
		v.FillRect(BRect(80, 30, 81, 31), B_SOLID_LOW);
	});
	// Written out instead of computed with tint_color, so a change in the panel colour or in the
	// tinting fails here too.
	rgb_color stripe = make_color(152, 152, 152);
	EXPECT_EQ(At(0, 0), stripe);
	EXPECT_EQ(At(32, 49), stripe);
	EXPECT_EQ(At(33, 0), kWhite);
	// Row 10 is the top edge of the stroked rectangle and so is solid; row 15 crosses only its two
	// sides, each one pixel wide.
	EXPECT_EQ(Ink(10), "0-32 40-49");
	EXPECT_EQ(Ink(15), "0-32 40-40 49-49");
	EXPECT_EQ(Ink(20), "0-32");
	EXPECT_EQ(Ink(5), "0-32 60-70");
	EXPECT_EQ(Ink(31), "0-32 80-81");
	EXPECT_EQ(At(81, 31), kRed);
}

TEST_F(ViewDrawingTest, DisclosureTrianglesAreFilledWithTheirEdges)
{
	// The three states of a disclosure triangle, at x0 = 10 and yc = 8, 24 and 40.
	Show([](BView& v) {
		v.SetHighColor(kBlack);
		float x0 = 10, yc = 8;
		v.FillTriangle(BPoint(x0 + 2, yc - 4), BPoint(x0 + 2, yc + 4), BPoint(x0 + 6, yc));
		yc = 24;
		v.FillTriangle(BPoint(x0, yc + 2), BPoint(x0 + 6, yc + 2), BPoint(x0 + 6, yc - 4));
		yc = 40;
		v.FillTriangle(BPoint(x0, yc - 2), BPoint(x0 + 8, yc - 2), BPoint(x0 + 4, yc + 2));
	});
	kit::testing::SavePng(fWindow, OutputPath("triangles.png"));
	// Points right: a column of 9 at x 12, narrowing to the tip at (16, 8).
	EXPECT_EQ(Ink(4), "12-12");
	// The upper edge runs from (12, 4) to (16, 8), so at y 6 it has reached x 14.
	EXPECT_EQ(Ink(6), "12-14");
	EXPECT_EQ(Ink(8), "12-16");
	EXPECT_EQ(Ink(12), "12-12");
	EXPECT_EQ(Ink(13), "");
	// Half turned: right angle at the lower right (16, 26).
	EXPECT_EQ(Ink(20), "16-16");
	// The slanted edge runs from (10, 26) to (16, 20) and is at x 13 halfway up.
	EXPECT_EQ(Ink(23), "13-16");
	EXPECT_EQ(Ink(26), "10-16");
	EXPECT_EQ(Ink(27), "");
	// Points down: 9 wide at y 38, the tip at (14, 42).
	EXPECT_EQ(Ink(37), "");
	EXPECT_EQ(Ink(38), "10-18");
	// Two rows below the top, each side has moved in by two: 10 to 12 and 18 to 16.
	EXPECT_EQ(Ink(40), "12-16");
	EXPECT_EQ(Ink(42), "14-14");
	EXPECT_EQ(Ink(43), "");
}

TEST_F(ViewDrawingTest, ColourMappedBitmapTransparency)
{
	BBitmap icon(BRect(0, 0, 3, 3), B_CMAP8);
	uint8* bits = static_cast<uint8*>(icon.Bits());
	for (int y = 0; y < 4; y++) {
		// Rows are stepped by BytesPerRow because a row may be padded beyond its 4 pixels.
		bits[y * icon.BytesPerRow() + 0] = index_for_color(kRed);
		bits[y * icon.BytesPerRow() + 1] = index_for_color(kRed);
	}  // columns 2 and 3 stay transparent
	Show([&icon](BView& v) {
		v.SetHighColor(kBlue);
		v.FillRect(BRect(0, 0, 30, 30));
		v.SetLowColor(kGreen);
		v.SetDrawingMode(B_OP_OVER);
		v.DrawBitmap(&icon, BPoint(10, 10));
		v.SetDrawingMode(B_OP_COPY);
		v.DrawBitmap(&icon, BPoint(20, 10));
		v.DrawBitmap(&icon, BRect(0, 40, 7, 47));  // scaled to 8 x 8
	});
	EXPECT_EQ(At(10, 10), kRed);
	EXPECT_EQ(At(11, 13), kRed);
	EXPECT_EQ(At(12, 10), kBlue) << "B_OP_OVER shows what lies under the transparent index";
	EXPECT_EQ(At(13, 13), kBlue);
	EXPECT_EQ(At(22, 10), kGreen) << "B_OP_COPY paints it in the low colour";
	EXPECT_EQ(At(14, 10), kBlue);
	// Scaled by two, each bitmap pixel covers 2 x 2. Both points checked lie away from x 4, where
	// the red and transparent columns meet and the scaling filter may mix them.
	EXPECT_EQ(At(1, 41), kRed);
	EXPECT_EQ(At(6, 46), kGreen);
}

TEST_F(ViewDrawingTest, TextSitsOnItsBaseline)
{
	font_height height;
	// The canvas keeps its default plain font, so these measurements apply to the text it draws.
	be_plain_font->GetHeight(&height);
	float width = be_plain_font->StringWidth("HHH");
	Show([](BView& v) {
		v.SetHighColor(kBlack);
		v.DrawString("HHH", BPoint(20, 30));
		v.DrawString("\xff\xfe broken", BPoint(20, 45));  // not UTF-8: drawn, no crash
	});
	kit::testing::SavePng(fWindow, OutputPath("text.png"));
	// Starts as an inside-out box that the first dark pixel turns into a real one. With no ink at
	// all bottom stays -1 and the baseline check fails.
	int32 top = fImage.height, bottom = -1, left = fImage.width, right = -1;
	// Stops at row 33 to keep the second string, on baseline 45, out of the box.
	for (int32 y = 0; y < 34; y++) {
		for (int32 x = 0; x < fImage.width; x++) {
			rgb_color c = At(x, y);
			// Black on white makes one channel enough; below half strength counts as ink, which
			// leaves out faint antialiased edges.
			if (c.red < 128) {
				top = std::min(top, y);
				bottom = std::max(bottom, y);
				left = std::min(left, x);
				right = std::max(right, x);
			}
		}
	}
	EXPECT_EQ(bottom, 30) << "capital letters end on the baseline row";
	EXPECT_GE(top, 30 - int32(std::ceil(height.ascent)));
	EXPECT_LE(top, 24);
	EXPECT_GE(left, 20);
	EXPECT_LE(right, 20 + int32(std::ceil(width)));
	// Guards against a single letter or a collapsed string passing the limits above.
	EXPECT_GT(right - left, int32(width) / 2);
	EXPECT_NE(Ink(42), "") << "the invalid name is drawn too";
}

TEST_F(ViewDrawingTest, TransparentViewColourLeavesTheParentVisible)
{
	Show([](BView& v) {
		v.SetHighColor(kRed);
		// Red is painted by Draw while the canvas's view colour stays white, so red under the
		// glass view shows that neither background covered it.
		v.FillRect(v.Bounds());
	});
	BView* glass = new BView(BRect(10, 10, 19, 19), "glass", B_FOLLOW_NONE, 0);
	glass->SetViewColor(B_TRANSPARENT_COLOR);
	BView* solid = new BView(BRect(30, 10, 39, 19), "solid", B_FOLLOW_NONE, 0);
	// The view has no Draw of its own, so the blue comes from its background being filled.
	solid->SetViewColor(kBlue);
	{
		// The window is already on screen and its thread is running, so the tree may change only
		// under the lock.
		fWindow->Lock();
		fCanvas->AddChild(glass);
		fCanvas->AddChild(solid);
		fWindow->Unlock();
	}
	ASSERT_TRUE(kit::testing::WaitIdle(fWindow));
	// The snapshot taken by Show is older than the two children.
	fImage = kit::testing::Pixels(fWindow);
	EXPECT_EQ(At(15, 15), kRed);
	EXPECT_EQ(At(35, 15), kBlue);
}

TEST_F(ViewDrawingTest, DrawingOutsideDrawIsShownAtTheEndOfTheTurn)
{
	Show(nullptr);
	fWindow->Lock();
	// Installed only after the first Draw has left the canvas white. A further Draw would paint
	// the same blue, which is why the draw count is compared as well as the pixel.
	fCanvas->fPaint = [](BView& v) {
		v.SetHighColor(kBlue);
		v.FillRect(BRect(5, 5, 9, 9));
	};
	// The window's thread changes this counter, so it is read with the window locked.
	int drawsBefore = fCanvas->fDraws;
	fWindow->Unlock();
	fWindow->PostMessage(FourCC("PANT"), fCanvas);
	ASSERT_TRUE(kit::testing::WaitIdle(fWindow));
	EXPECT_EQ(kit::testing::PixelAt(fWindow, 7, 7), kBlue);
	fWindow->Lock();
	EXPECT_EQ(fCanvas->fDraws, drawsBefore) << "no Draw was needed";
	fWindow->Unlock();
}

TEST_F(ViewDrawingTest, InvalidationsOfOneTurnDrawOnce)
{
	Show(nullptr);
	fWindow->Lock();
	int drawsBefore = fCanvas->fDraws;
	fWindow->Unlock();
	// One message for all three invalidations: separate messages could be handled in separate
	// turns and drawn separately.
	fWindow->PostMessage(FourCC("INV3"), fCanvas);
	ASSERT_TRUE(kit::testing::WaitIdle(fWindow));
	fWindow->Lock();
	// An unchanged count would mean a lost invalidation, and a higher one that they weren't
	// merged.
	EXPECT_EQ(fCanvas->fDraws, drawsBefore + 1);
	fWindow->Unlock();
}
