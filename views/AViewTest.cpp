/*
 * Checks AView's pixels on a headless display, and its state and clean-up without a window. The
 * fixture's Show attaches the view and waits until the window is idle; ColorAt then compares one
 * pixel, and ExpectIconDrawn a whole icon. Once the window runs, tests take its lock to load
 * another icon and call Redraw, as loading alone paints nothing.
 */
#include "views/AView.h"

#include <gtest/gtest.h>

#include "kit/app/Message.h"
#include "kit/interface/Bitmap.h"
#include "kit/interface/Button.h"
#include "kit/interface/ColorMap.h"
#include "kit/interface/InterfaceDefs.h"
#include "kit/interface/StringView.h"
#include "kit/interface/Window.h"
#include "kit/interface/testing/InterfaceTesting.h"

namespace {

using kit::testing::PixelAt;
using kit::testing::WaitIdle;

constexpr const char* kZipType = "application/x-zip-compressed";
// Well formed, so it passes the MIME type check and fails only when the icon is looked up.
constexpr const char* kTypeWithoutIcon = "application/x-quindral-none";

rgb_color Panel()
{
	return ui_color(B_PANEL_BACKGROUND_COLOR);
}

// Derived from the panel colour with the same tint as in AView::Draw, so the tests hold under
// whatever panel colour is set.
rgb_color Stripe()
{
	return tint_color(Panel(), B_DARKEN_2_TINT);
}

// Alpha is left out of the comparison.
bool SameColor(rgb_color a, rgb_color b)
{
	return a.red == b.red && a.green == b.green && a.blue == b.blue;
}

::testing::AssertionResult ColorAt(BWindow* window, int32 x, int32 y, rgb_color expected)
{
	rgb_color got = PixelAt(window, x, y);
	if (SameColor(got, expected))
		return ::testing::AssertionSuccess();
	return ::testing::AssertionFailure()
		<< "at (" << x << ", " << y << ") got " << int(got.red) << "," << int(got.green) << ","
		<< int(got.blue) << " expected " << int(expected.red) << "," << int(expected.green) << ","
		<< int(expected.blue);
}

// One AView, 100 x 201 pixels, filling a window on the headless display.
class AViewDrawingTest : public ::testing::Test {
protected:
	static void SetUpTestSuite() { kit::testing::UseHeadlessDisplay(); }

	void SetUp() override
	{
		fWindow = new BWindow(BRect(100, 100, 199, 300), "aview", B_TITLED_WINDOW, B_NOT_RESIZABLE);
		fView = new AView(&fSettings);
		// ResizeTo takes right minus left, so 99 by 200 covers the window's 100 by 201 pixels.
		fView->ResizeTo(99, 200);
	}

	void TearDown() override
	{
		// Quit needs the lock and destroys the window together with its children, so the view is
		// not deleted here.
		if (fWindow->Lock())
			fWindow->Quit();
	}

	void Show()
	{
		// The view is attached only now, so a test can load an icon before the window's thread can
		// draw it.
		fWindow->AddChild(fView);
		fWindow->Show();
		ASSERT_TRUE(WaitIdle(fWindow));
	}

	void Redraw()
	{
		fWindow->Lock();
		fView->Invalidate();
		fWindow->Unlock();
		ASSERT_TRUE(WaitIdle(fWindow));
	}

	// Every icon pixel as drawn: its colour, or the stripe or panel where transparent.
	void ExpectIconDrawn(const BBitmap& icon)
	{
		const uint8* bits = static_cast<const uint8*>(icon.Bits());
		int32 seenThrough = 0;
		for (int32 y = 0; y < 32; y++) {
			for (int32 x = 0; x < 32; x++) {
				// One byte per pixel, an index into the colour map. Rows are BytesPerRow apart,
				// which may be more than 32.
				uint8 index = bits[y * icon.BytesPerRow() + x];
				// The icon starts at window x 16, so its columns 0 to 16 lie over the stripe and
				// 17 to 31 over the panel.
				int32 wx = 16 + x;
				rgb_color expected = index != B_TRANSPARENT_MAGIC_CMAP8 ? color_for_index(index)
					: wx <= 32                                          ? Stripe()
																		: Panel();
				seenThrough += index == B_TRANSPARENT_MAGIC_CMAP8 && wx <= 32;
				// ASSERT ends the scan at the first wrong pixel instead of reporting up to 1024 of
				// them.
				ASSERT_TRUE(ColorAt(fWindow, wx, 8 + y, expected));
			}
		}
		// Without a transparent pixel over the stripe, the loop would pass without having tested
		// the see-through case.
		EXPECT_GT(seenThrough, 0) << "no transparent pixel over the stripe to look through";
	}

	BMessage fSettings;
	BWindow* fWindow = nullptr;
	AView* fView = nullptr;
};

TEST_F(AViewDrawingTest, StripeOverTheWholeHeightWithoutIcon)
{
	Show();
	// The top and bottom rows are included; x 32 and 33 are the two sides of the stripe's edge.
	for (int32 y : {0, 8, 100, 200}) {
		EXPECT_TRUE(ColorAt(fWindow, 0, y, Stripe()));
		EXPECT_TRUE(ColorAt(fWindow, 32, y, Stripe()));
		EXPECT_TRUE(ColorAt(fWindow, 33, y, Panel()));
		EXPECT_TRUE(ColorAt(fWindow, 40, y, Panel()));
	}
}

TEST_F(AViewDrawingTest, IconAtSixteenEightOverTheStripe)
{
	ASSERT_TRUE(fView->LoadIconForMime(kZipType));
	Show();
	ExpectIconDrawn(*fView->fIcon);
	// Just outside the icon's square.
	EXPECT_TRUE(ColorAt(fWindow, 20, 7, Stripe()));
	// The icon covers x 16 to 47 and y 8 to 39, so row 40 and column 48 are the first ones past
	// it.
	EXPECT_TRUE(ColorAt(fWindow, 20, 40, Stripe()));
	EXPECT_TRUE(ColorAt(fWindow, 48, 20, Panel()));
	EXPECT_TRUE(ColorAt(fWindow, 10, 200, Stripe()));
}

TEST_F(AViewDrawingTest, LoadIconForMimeKeepsReplacesOrDropsTheIcon)
{
	ASSERT_TRUE(fView->LoadIconForMime(kZipType));
	// Kept to tell a reused bitmap from a new one in the steps below.
	BBitmap* first = fView->fIcon;
	Show();

	// Not a MIME type: the icon loaded before stays and is still drawn.
	for (const char* bad : {"not a type", "", "text/", static_cast<const char*>(nullptr)}) {
		fWindow->Lock();
		EXPECT_FALSE(fView->LoadIconForMime(bad)) << (bad ? bad : "null");
		EXPECT_EQ(fView->fIcon, first);
		fWindow->Unlock();
	}
	Redraw();
	ExpectIconDrawn(*first);

	// Another type with an icon: the same bitmap, new pixels.
	fWindow->Lock();
	EXPECT_TRUE(fView->LoadIconForMime("text/plain"));
	EXPECT_EQ(fView->fIcon, first);
	fWindow->Unlock();
	Redraw();
	ExpectIconDrawn(*first);

	// A valid type without an icon: the icon goes, only the stripe is drawn.
	fWindow->Lock();
	EXPECT_FALSE(fView->LoadIconForMime(kTypeWithoutIcon));
	EXPECT_EQ(fView->fIcon, nullptr);
	fWindow->Unlock();
	Redraw();
	// Samples inside the square the icon had, on both sides of the stripe's edge, where leftover
	// icon pixels would show.
	for (int32 y : {8, 20, 39}) {
		for (int32 x : {16, 32})
			EXPECT_TRUE(ColorAt(fWindow, x, y, Stripe()));
		for (int32 x : {33, 47})
			EXPECT_TRUE(ColorAt(fWindow, x, y, Panel()));
	}
}

TEST(AViewTest, BuiltAsTheWindowExpects)
{
	BMessage settings;
	settings.AddBool("closeWindow", true);
	AView withSettings(&settings);
	// Changed after the view was built: a view that shared the message would now read false.
	settings.ReplaceBool("closeWindow", false);
	ASSERT_NE(withSettings.fSettings, nullptr);
	EXPECT_NE(withSettings.fSettings, &settings);
	bool copied = false;
	EXPECT_EQ(withSettings.fSettings->FindBool("closeWindow", &copied), B_OK);
	EXPECT_TRUE(copied) << "a copy, not a share";

	AView plain;
	EXPECT_EQ(plain.fSettings, nullptr);
	AView fromNull(nullptr);
	EXPECT_EQ(fromNull.fSettings, nullptr);

	for (AView* view : {&withSettings, &plain}) {
		EXPECT_STREQ(view->Name(), "AView");
		EXPECT_EQ(view->Frame(), BRect(0, 0, 0, 0));
		EXPECT_EQ(view->ResizingMode(), uint32(B_FOLLOW_LEFT_RIGHT));
		EXPECT_EQ(view->Flags(), uint32(B_FULL_UPDATE_ON_RESIZE | B_WILL_DRAW));
		EXPECT_TRUE(SameColor(view->ViewColor(), Panel()));
		EXPECT_TRUE(SameColor(view->LowColor(), Panel()));
		EXPECT_EQ(view->DrawingMode(), B_OP_OVER);
		EXPECT_EQ(view->fButton, nullptr);
		EXPECT_EQ(view->fTitle, nullptr);
		EXPECT_EQ(view->fIcon, nullptr);
		EXPECT_EQ(view->fContentLeft, 40);
	}

	// Set directly, as a subclass would; the base class starts with 0 for both.
	plain.fPreferredWidth = 250;
	plain.fPreferredHeight = 60;
	float width = 0, height = 0;
	plain.GetPreferredSize(&width, &height);
	EXPECT_EQ(width, 250.0f);
	EXPECT_EQ(height, 60.0f);
	plain.ResizeToPreferred();
	// The size is right minus left, so 250 by 60 gives the edges 250 and 60, not 249 and 59.
	EXPECT_EQ(plain.Bounds(), BRect(0, 0, 250, 60));
}

// The base deletes its button and title, which are also its children: each exactly once
// (the sanitizer build catches a second delete).
TEST(AViewTest, DeletesChildMembersOnce)
{
	BMessage settings;
	auto* view = new AView(&settings);
	view->fButton = new BButton(BRect(0, 0, 10, 10), "", "OK", new BMessage(FourCC("tsT1")));
	view->fTitle = new BStringView(BRect(0, 0, 10, 10), "", "title");
	// The icon is no child view, so only AView's own destructor can free it.
	view->fIcon = new BBitmap(BRect(0, 0, 31, 31), B_CMAP8);
	view->AddChild(view->fTitle);
	view->AddChild(view->fButton);
	// No member points to this child, so it is left for BView to delete.
	view->AddChild(new BStringView(BRect(0, 0, 10, 10), "other", "other"));
	delete view;
}

}  // namespace
