// The disclosure switch: its triangle in each state (pixels), the hit rectangle's edges,
// pointer tracking, and its size as the panel comes and goes.
#include "views/ASettingsSwitch.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "kit/app/Messenger.h"
#include "kit/interface/Box.h"
#include "kit/interface/StringView.h"
#include "kit/interface/Window.h"
#include "kit/interface/testing/InterfaceTesting.h"
#include "views/ASettingsView.h"
#include "views/testing/SettingsTestSupport.h"

namespace {

using settings_test::TempConfig;
using settings_test::ZipRule;

enum class Step { kDown, kMove, kUp };

class ASettingsSwitchTest : public ::testing::Test {
protected:
	static void SetUpTestSuite() { kit::testing::UseHeadlessDisplay(); }

	// A plain window: the switch works without the main window, only nothing is laid out.
	void SetUp() override
	{
		// ASettingsView loads the rules when Invoke builds it, so the file must be written before
		// a test opens the panel.
		fConfig.WriteRules({ZipRule()});
		// BWindow is no ASettingsHost, so Invoke passes the panel a null record and calls no
		// Reorganize; hiding the panel can't close the window.
		fWindow = new BWindow(BRect(100, 100, 499, 399), "Switch", B_TITLED_WINDOW, 0);
		fSwitch = new ASettingsSwitch();
		fWindow->AddChild(fSwitch);
		fWindow->Show();
		// The tests read pixels and geometry, so the first drawing has to be over.
		ASSERT_TRUE(kit::testing::WaitIdle(fWindow));
		fYc = float(fSwitch->fArrowCenter);
	}
	void TearDown() override
	{
		if (BMessenger(fWindow).LockTarget())
			fWindow->Quit();
	}

	// (fExpanded, fArrowState) now.
	std::pair<bool, int32> State()
	{
		EXPECT_TRUE(fWindow->Lock());
		std::pair<bool, int32> state{fSwitch->fExpanded, fSwitch->fArrowState};
		fWindow->Unlock();
		return state;
	}

	void Do(Step step, BPoint where)
	{
		switch (step) {
			case Step::kDown: kit::testing::MouseDown(fWindow, where); break;
			case Step::kMove: kit::testing::MouseMoved(fWindow, where, kit::kPrimaryButton); break;
			case Step::kUp: kit::testing::MouseUp(fWindow, where); break;
		}
	}

	TempConfig fConfig;
	BWindow* fWindow = nullptr;
	ASettingsSwitch* fSwitch = nullptr;
	float fYc = 0;
};

TEST_F(ASettingsSwitchTest, GeometryComesFromTheLabel)
{
	ASSERT_TRUE(fWindow->Lock());
	const BRect label = fSwitch->fTitle->Frame();
	// x0 is 40 here: the label starts kLabelGap = 10 to its right, and the hit rectangle runs from
	// x0 - 2 = 38 to x0 + 8 = 48.
	EXPECT_EQ(label.LeftTop(), BPoint(50, 0));
	EXPECT_STREQ(fSwitch->fTitle->Text(), "Show settings");
	EXPECT_EQ(fSwitch->fArrowCenter, int32((label.bottom - label.top) * 0.5f));
	EXPECT_EQ(fSwitch->fArrowRect, BRect(38, fYc - 4, 48, fYc + 4));
	EXPECT_EQ(fSwitch->fPreferredWidth, int32(std::ceil(label.right)) + 10);
	EXPECT_EQ(fSwitch->fPreferredHeight, int32(std::ceil(label.bottom)));
	EXPECT_EQ(fSwitch->fTitle->HighColor(), tint_color(fSwitch->ViewColor(), B_DARKEN_2_TINT));
	fWindow->Unlock();
}

TEST_F(ASettingsSwitchTest, TheTriangleInEachState)
{
	ASSERT_TRUE(fWindow->Lock());
	const rgb_color view = fSwitch->ViewColor();
	const rgb_color stripe = tint_color(view, B_DARKEN_2_TINT);
	fWindow->Unlock();
	const int32 yc = int32(fYc);
	struct Sample {
		int32 dx, dy;  // from (x0, yc)
		bool filled;
	};
	// Filled pixels are compared with the stripe's colour, which the triangle shares as long as
	// the switch lacks the keyboard; its MouseDown takes no focus.
	auto check = [&](const char* state, std::vector<Sample> samples) {
		for (const Sample& s : samples) {
			EXPECT_EQ(kit::testing::PixelAt(fWindow, 40 + s.dx, yc + s.dy),
				s.filled ? stripe : view)
				<< state << " at x0" << std::showpos << s.dx << ", yc" << s.dy;
		}
	};

	// Each list takes the three corners, a point inside and some points beyond the edges. At dx 5
	// the collapsed triangle reaches only 1 pixel from yc, so dy -3 is outside.
	check("collapsed",
		{{2, -4, true}, {2, 4, true}, {6, 0, true}, {4, 0, true}, {1, 0, false}, {7, 0, false},
			{5, -3, false}, {3, 5, false}});
	Do(Step::kDown, BPoint(43, fYc));
	check("pressed",
		{{0, 2, true}, {6, 2, true}, {6, -4, true}, {5, 1, true}, {1, -3, false}, {6, 3, false},
			{-1, 2, false}, {7, -1, false}});
	Do(Step::kUp, BPoint(43, fYc));
	EXPECT_EQ(State(), std::make_pair(true, int32(2)));
	check("expanded",
		{{0, -2, true}, {8, -2, true}, {4, 2, true}, {4, 0, true}, {4, -3, false}, {4, 3, false},
			{0, 1, false}, {9, -2, false}});
	// The stripe runs the switch's whole height.
	EXPECT_EQ(kit::testing::PixelAt(fWindow, 32, 0), stripe);
	EXPECT_EQ(kit::testing::PixelAt(fWindow, 33, 0), view);
}

TEST_F(ASettingsSwitchTest, HitRectangleEdgesAreInside)
{
	struct Case {
		float x, dy;
		bool toggles;
	};
	const Case cases[] = {
		{38, -4, true}, {48, 4, true}, {38, 4, true}, {48, -4, true}, {43, 0, true}, {37, 0, false},
		{49, 0, false}, {43, -5, false}, {43, 5, false}, {60, 0, false},  // the label
	};
	// The cases share one switch: the five hits toggle it from closed to open, and the misses must
	// then leave it open.
	bool expanded = false;
	for (const Case& c : cases) {
		kit::testing::Click(fWindow, BPoint(c.x, fYc + c.dy));
		if (c.toggles)
			expanded = !expanded;
		EXPECT_EQ(State().first, expanded) << c.x << ", yc " << c.dy;
	}
}

TEST_F(ASettingsSwitchTest, PointerTracking)
{
	const BPoint in(43, fYc);
	const BPoint away(43, fYc + 40);  // below the switch: moves still come, as it was pressed
	const BPoint label(60, fYc);
	struct Case {
		const char* name;
		std::vector<std::pair<Step, BPoint>> held;  // before the release
		// 1 expects the pressed triangle; -1 expects the resting one, 0 or 2 by how the case
		// began.
		int32 pressedState;  // fArrowState before the release
		BPoint release;
		bool toggles;
	};
	// Leaving drops the pressed look until the next press, since MouseMoved does not restore it,
	// yet a release inside toggles whatever came before, even a press on the label.
	const Case cases[] = {
		{"press and release inside", {{Step::kDown, in}}, 1, in, true},
		{"leave while held", {{Step::kDown, in}, {Step::kMove, away}}, -1, away, false},
		{"leave and come back", {{Step::kDown, in}, {Step::kMove, away}, {Step::kMove, in}}, -1, in,
			true},
		{"press on the label", {{Step::kDown, label}, {Step::kMove, in}}, -1, in, true},
	};
	for (const Case& c : cases) {
		const bool before = State().first;
		// Toggles carry over, so the cases begin closed, open, open and closed.
		const int32 rest = before ? 2 : 0;
		for (const auto& [step, where] : c.held)
			Do(step, where);
		EXPECT_EQ(State().second, c.pressedState == 1 ? 1 : rest) << c.name;
		Do(Step::kUp, c.release);
		const bool expanded = c.toggles ? !before : before;
		EXPECT_EQ(State(), std::make_pair(expanded, int32(expanded ? 2 : 0))) << c.name;
	}
}

TEST_F(ASettingsSwitchTest, ShowingAndHidingTheSettings)
{
	// The lock is held to the end, so Invoke can be called directly and the window's thread can't
	// change the switch between checks.
	ASSERT_TRUE(fWindow->Lock());
	const BRect label = fSwitch->fTitle->Frame();
	const int32 width = fSwitch->fPreferredWidth;
	const int32 height = fSwitch->fPreferredHeight;

	fSwitch->Invoke();
	ASettingsView* panel = fSwitch->fSettingsView;
	ASSERT_NE(panel, nullptr);
	EXPECT_EQ(panel->Parent(), fSwitch);
	EXPECT_EQ(panel->Frame().LeftTop(), BPoint(0, float(height)));
	EXPECT_STREQ(fSwitch->fTitle->Text(), "Hide settings");
	// The frame was made wide enough for both texts, so changing the text does not move or resize
	// it.
	EXPECT_EQ(fSwitch->fTitle->Frame(), label);
	// Invoke takes the panel's width only if it is the larger, so the next check depends on this.
	ASSERT_GT(panel->fPreferredWidth, width) << "the panel is the wider";
	EXPECT_EQ(fSwitch->fPreferredWidth, panel->fPreferredWidth);
	EXPECT_EQ(fSwitch->fPreferredHeight, height + panel->fPreferredHeight);
	EXPECT_EQ(fSwitch->Bounds(), BRect(0, 0, fSwitch->fPreferredWidth, fSwitch->fPreferredHeight));

	// The panel keeps at least its own size and follows a larger switch.
	fSwitch->ResizeTo(float(fSwitch->fPreferredWidth + 30), 10);
	// Width and height are bounded separately: the 30 extra in width are followed, while the
	// height of 10 is below the panel's own, which wins.
	EXPECT_EQ(panel->Bounds(), BRect(0, 0, panel->fPreferredWidth + 30, panel->fPreferredHeight));
	// FrameResized ends the box 3 pixels, kRightMargin, before the panel's right edge.
	EXPECT_EQ(panel->fRuleBox->Frame().right, float(panel->fPreferredWidth + 30 - 3));

	fSwitch->Invoke();
	// The panel has been deleted by now, so the pointer taken above must not be used again.
	EXPECT_EQ(fSwitch->fSettingsView, nullptr);
	EXPECT_EQ(fSwitch->CountChildren(), 1);
	EXPECT_STREQ(fSwitch->fTitle->Text(), "Show settings");
	// SizeToLabel computes the size afresh, so neither the panel's share nor the forced height of
	// 10 leaves a trace.
	EXPECT_EQ(fSwitch->fPreferredWidth, width);
	EXPECT_EQ(fSwitch->fPreferredHeight, height);
	EXPECT_EQ(fSwitch->Bounds(), BRect(0, 0, width, height));
	fWindow->Unlock();
}

// Tab puts the keyboard on the switch, which then shows it in its triangle; Space and
// Return toggle the panel as a click does.
TEST_F(ASettingsSwitchTest, TheKeyboardTogglesTheSettings)
{
	const int32 yc = int32(fYc);
	const rgb_color navigation = ui_color(B_NAVIGATION_BASE_COLOR);
	// Pixel 44 is x0 + 4, inside both the collapsed and the expanded triangle.
	EXPECT_NE(kit::testing::PixelAt(fWindow, 44, yc), navigation);
	kit::testing::Key(fWindow, "\t");
	ASSERT_TRUE(kit::testing::WaitIdle(fWindow));
	ASSERT_TRUE(fWindow->Lock());
	EXPECT_TRUE(fSwitch->IsFocus());
	fWindow->Unlock();
	EXPECT_EQ(kit::testing::PixelAt(fWindow, 44, yc), navigation);

	kit::testing::Key(fWindow, " ");
	ASSERT_TRUE(kit::testing::WaitIdle(fWindow));
	EXPECT_EQ(State(), std::make_pair(true, int32(2)));
	// Opening the panel leaves the keyboard on the switch, so Return reaches it and closes the
	// panel.
	kit::testing::Key(fWindow, "\n");
	ASSERT_TRUE(kit::testing::WaitIdle(fWindow));
	EXPECT_EQ(State(), std::make_pair(false, int32(0)));
	kit::testing::Key(fWindow, "x");
	ASSERT_TRUE(kit::testing::WaitIdle(fWindow));
	EXPECT_EQ(State(), std::make_pair(false, int32(0))) << "other keys do nothing";
}

}  // namespace
