// The settings panel: its layout from the fonts' metrics, the rules it offers and marks,
// the Accept button's states and what Accept saves, the icon area and the resize.
#include "views/ASettingsView.h"

#include <unistd.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/Messages.h"
#include "core/SettingsStore.h"
#include "core/testing/MessageStrings.h"
#include "kit/app/Message.h"
#include "kit/app/Messenger.h"
#include "kit/interface/Box.h"
#include "kit/interface/Button.h"
#include "kit/interface/CheckBox.h"
#include "kit/interface/RadioButton.h"
#include "kit/interface/StringView.h"
#include "kit/interface/testing/InterfaceTesting.h"
#include "kit/storage/Entry.h"
#include "views/ARuleList.h"
#include "views/ASettingsSwitch.h"
#include "views/testing/FakeSettingsHost.h"
#include "views/testing/SettingsTestSupport.h"
#include "kit/support/testing/WaitUntil.h"

namespace {

using core::test::Strings;
using settings_test::FakeSettingsHost;
using settings_test::Rule;
using settings_test::TempConfig;
using settings_test::ZipRule;

// Walks the box's children in order until ChildAt finds no more. A child of another class would
// leave a null entry, and the callers use the entries unchecked, so this suits only a panel with a
// button per rule, not one with a list.
std::vector<BRadioButton*> RuleButtons(const ASettingsView& panel)
{
	std::vector<BRadioButton*> buttons;
	for (int32 i = 0; BView* child = panel.fRuleBox->ChildAt(i); i++)
		buttons.push_back(dynamic_cast<BRadioButton*>(child));
	return buttons;
}

// Starts from the user's plain font, so only size and face differ and the expected sizes follow
// whatever font is set.
BFont Font(float size, uint16 face)
{
	BFont font(be_plain_font);
	font.SetSize(size);
	font.SetFace(face);
	return font;
}

// Adds the three metrics first and rounds up once: 9.3 + 2.4 + 0.5 gives 13, where rounding each
// part would give 14.
float LineHeight(const BFont& font)
{
	font_height h;
	font.GetHeight(&h);
	return std::ceil(h.ascent + h.descent + h.leading);
}

// The settings file as saved.
BMessage Saved()
{
	BMessage saved;
	core::SettingsStore::Load(saved);
	return saved;
}

bool Closes(const BMessenger& window)
{
	// A messenger can still be asked once its window is gone, whereas fWindow would then point to
	// freed memory.
	return kit::testing::WaitUntil([&] { return !window.IsValid(); });
}

// Saves the default settings with the rule of that description and variation chosen.
status_t SaveChosenRule(const char* description, const char* variation)
{
	BMessage settings;
	// The defaults must come first, because ReplaceString changes only a field that is already
	// there. The other fields, such as "arg_v", stay those of the default rule.
	core::SettingsStore::AddDefaults(settings);
	settings.ReplaceString("file description", description);
	settings.ReplaceString("file variation", variation);
	return core::SettingsStore::Save(settings);
}

// Each test gets its own configuration. Some build a panel directly, outside any window and so
// without locking; the others call Open and must hold the window's lock while they read the panel.
class ASettingsViewTest : public ::testing::Test {
protected:
	static void SetUpTestSuite() { kit::testing::UseHeadlessDisplay(); }

	void TearDown() override
	{
		// LockTarget fails when no window was opened or Accept has already closed it, so fWindow
		// is touched only while it lives. Quit needs the lock and deletes the window.
		if (fMessenger.LockTarget())
			fWindow->Quit();
		// The headless display is shared by the whole suite, so a changed scale would carry over
		// into the next test.
		kit::testing::Headless().SetScale({});
	}

	// A window as a plain start opens it: the settings shown, no job.
	void Open()
	{
		fWindow = new FakeSettingsHost();
		// Made anew at each call, so TearDown follows the latest window when a test opens several.
		fMessenger = BMessenger(fWindow);
		fWindow->Show();
		ASSERT_TRUE(kit::testing::WaitIdle(fWindow));
		// Borrowed from the window: the pointer is good only as long as the window is.
		fPanel = fWindow->fSettingsSwitch->fSettingsView;
		ASSERT_NE(fPanel, nullptr);
	}

	// What a click leads to: the window stays, or the click's message closes it, after
	// which nothing may ask the window anything.
	enum class Then { Stays, Closes };

	void ClickOn(BView* view, Then then = Then::Stays)
	{
		// The lock covers only the conversion and is released before the click, which the window's
		// own thread has to handle. The point is 6 in from the view's left edge at half its
		// height: a view 20 high at (64, 30) in the window is clicked at (70, 40).
		ASSERT_TRUE(fWindow->Lock());
		BPoint where = view->kit_ConvertToWindow(BPoint(6, view->Bounds().Height() / 2));
		fWindow->Unlock();
		kit::testing::Click(fWindow, where);
		// The control's message was posted while the click was handled, behind the first
		// wait's probe: a second wait sees it handled.
		if (then == Then::Stays)
			kit::testing::WaitIdle(fWindow);
	}

	bool AcceptEnabled()
	{
		// EXPECT rather than ASSERT, since a failing ASSERT returns without a value and cannot be
		// used in a function that returns one.
		EXPECT_TRUE(fWindow->Lock());
		bool enabled = fPanel->fButton->IsEnabled();
		fWindow->Unlock();
		return enabled;
	}

	// Destroyed after TearDown has run, so the configuration outlives the window.
	TempConfig fConfig;
	// The window deletes itself in Quit. Once it may have closed, ask fMessenger, not this
	// pointer.
	FakeSettingsHost* fWindow = nullptr;
	BMessenger fMessenger;
	ASettingsView* fPanel = nullptr;
};

TEST_F(ASettingsViewTest, LayoutFollowsTheFontMetrics)
{
	const std::string wide = "A rather longer description of an archive kind";
	// Two labels of different length, so that the box's width has to come from the widest button
	// and not simply from the first or last.
	fConfig.WriteRules({ZipRule(), ZipRule(wide, "")});
	BMessage settings;
	core::SettingsStore::AddDefaults(settings);
	ASettingsView panel(&settings);

	const float s = be_plain_font->Size();
	const BFont title = Font(s + 5, B_BOLD_FACE);
	const BFont label = Font(s, B_BOLD_FACE);
	const BFont item = Font(s, B_REGULAR_FACE);
	font_height labelMetrics;
	// Kept apart from LineHeight because the leading alone is needed again for the gap above the
	// Accept button.
	label.GetHeight(&labelMetrics);
	const float hL = LineHeight(label);
	const float x0 = 56;
	EXPECT_EQ(panel.fContentLeft, 56);

	const float titleBottom = 8 + LineHeight(title);
	EXPECT_EQ(panel.fTitle->Frame(),
		BRect(x0, 8, x0 + std::ceil(title.StringWidth("Quindral Settings")), titleBottom));

	// Each button as wide and high as a radio button of its label in the item font says.
	float y = hL;
	float wMax = 0;
	const std::vector<BRadioButton*> buttons = RuleButtons(panel);
	ASSERT_EQ(buttons.size(), 2u);
	for (BRadioButton* button : buttons) {
		// The probe starts with an empty frame, so its preferred size can come only from the label
		// and the font.
		BRadioButton probe(BRect(0, 0, 0, 0), "", button->Label(), nullptr);
		probe.SetFont(&item, B_FONT_ALL);
		float w, h;
		probe.GetPreferredSize(&w, &h);
		EXPECT_EQ(button->Frame(), BRect(8, y, 8 + w, y + h)) << button->Label();
		wMax = std::max(wMax, w);
		// There is no gap between buttons. With a label line of 15 and buttons 18 high, the tops
		// are 15 and 33, and y ends at 51.
		y += h;
	}
	const float boxTop = titleBottom + 5;
	// 8 on each side of the widest button and 4 below the last one: a widest button of 200 and a y
	// of 51 give a box 216 wide and 55 high.
	const BRect box(x0, boxTop, x0 + wMax + 16, boxTop + y + 4);
	EXPECT_EQ(panel.fRuleBox->Frame(), box);

	BCheckBox probe(BRect(0, 0, 0, 0), "", "Close window after compresssion", nullptr);
	// The check box is set in the bold label font, unlike the rule buttons and Accept, which use
	// the regular one.
	probe.SetFont(&label, B_FONT_ALL);
	float cw, ch;
	probe.GetPreferredSize(&cw, &ch);
	const float checkTop = std::ceil(box.bottom);
	const BRect check(x0, checkTop, x0 + cw, checkTop + ch);
	EXPECT_EQ(panel.fCloseWindowBox->Frame(), check);

	// The largest right edge of title, box and check box. Accept is not among them because it is
	// placed against this edge, its width growing to the left.
	const float right = std::max(
		{std::ceil(panel.fTitle->Frame().right), std::ceil(box.right), std::ceil(check.right)});
	BButton accept(BRect(0, 0, 0, 0), "", "Accept", nullptr);
	accept.SetFont(&item, B_FONT_ALL);
	float bw, bh;
	accept.GetPreferredSize(&bw, &bh);
	// The leading is added before rounding and the 8 after it: a check box ending at 120 with a
	// leading of 0.5 puts the button at 129.
	const float acceptTop = std::ceil(check.bottom + labelMetrics.leading) + 8;
	EXPECT_EQ(panel.fButton->Frame(), BRect(right - bw, acceptTop, right, acceptTop + bh));

	// Leaves 3 to the right of the contents and 2 below the button, so a right edge of 300 makes a
	// preferred width of 303.
	EXPECT_EQ(panel.fPreferredWidth, int32(right) + 3);
	EXPECT_EQ(panel.fPreferredHeight, int32(std::ceil(acceptTop + bh)) + 2);
	EXPECT_EQ(panel.Bounds(), BRect(0, 0, panel.fPreferredWidth, panel.fPreferredHeight));
	// Without B_FRAME_EVENTS the window would not call FrameResized, and the right edges would
	// stay put on a resize.
	EXPECT_EQ(panel.Flags(), uint32(B_FULL_UPDATE_ON_RESIZE | B_WILL_DRAW | B_FRAME_EVENTS));
	EXPECT_STREQ(panel.fRuleBox->Label(), "Select default compression format");
	EXPECT_EQ(panel.fRuleBox->Border(), B_FANCY_BORDER);
}

TEST_F(ASettingsViewTest, AnEmptyRulesFileLeavesAnEmptyBox)
{
	// A rules file without rules is not the same as no rules file: here nothing is offered, while
	// a first run offers the default rule.
	fConfig.WriteRules({});
	BMessage settings;
	core::SettingsStore::AddDefaults(settings);
	ASettingsView panel(&settings);

	const BRect box = panel.fRuleBox->Frame();
	EXPECT_EQ(panel.fRuleBox->CountChildren(), 0);
	// As wide as its label needs, at least 16.
	float labelWidth = 0;
	panel.fRuleBox->GetPreferredSize(&labelWidth, nullptr);
	// Makes sure that the label, and not the minimum of 16, decides the width compared next.
	EXPECT_GT(labelWidth, 16);
	EXPECT_EQ(box.Width(), labelWidth);
	// The same sum as with buttons, but with no rows: one label line and the 4 below.
	EXPECT_EQ(box.Height(), LineHeight(Font(be_plain_font->Size(), B_BOLD_FACE)) + 4);
	EXPECT_EQ(panel.fCurrentRule, core::RulesFile::kNoRule);
	EXPECT_EQ(panel.fIcon, nullptr);
}

TEST_F(ASettingsViewTest, OffersRulesWhoseCompressorExistsAndMarksTheFirstMatch)
{
	// A link whose target is missing. The rule that names it as compressor is still offered below,
	// so the link's own presence is enough.
	const std::string dangling = fConfig / "gone-zip";
	ASSERT_EQ(::symlink((fConfig / "no-such-file").c_str(), dangling.c_str()), 0);
	std::string longDescription;
	// Each round adds 6 bytes, so the text ends at 1,104, above the limit of 1,023 for a label.
	while (longDescription.size() < 1100)
		longDescription += "\xC3\xA9t\xC3\xA9 ";  // two-byte characters, cut between them
	// Of rules 0 to 5, two are left out: rule 2, whose 12-character compressor path is swapped for
	// one that does not exist, and rule 3, which has four fields and so names no compressor.
	fConfig.WriteRules({
		Rule({"Plain", "", "application/x-tar", ".tar", "/usr/bin/zip"}),
		ZipRule(),
		ZipRule("Missing compressor", "x")
			.replace(ZipRule("Missing compressor", "x").find("/usr/bin/zip"), 12, "/no/such/zip"),
		Rule({"Four", "fields", "application/zip", ".zip"}),
		Rule({"ZIP compressed file", "maximum compression", "application/zip", ".zip", dangling}),
		ZipRule(longDescription, "long"),
	});
	BMessage settings;
	core::SettingsStore::AddDefaults(settings);
	ASettingsView panel(&settings);

	struct Expected {
		const char* name;
		std::string label;
		int32 value;
	};
	// The names carry the rule's index in the file, not the button's position: the third button is
	// "rule[4]". Rules 1 and 4 have the same description and variation, and only the first is
	// marked. An empty variation adds no brackets.
	const Expected expected[] = {
		{"rule[0]", "Plain", 0},
		{"rule[1]", "ZIP compressed file [maximum compression]", 1},
		{"rule[4]", "ZIP compressed file [maximum compression]", 0},
	};
	const std::vector<BRadioButton*> buttons = RuleButtons(panel);
	ASSERT_EQ(buttons.size(), 4u);
	for (size_t i = 0; i < 3; i++) {
		EXPECT_STREQ(buttons[i]->Name(), expected[i].name);
		EXPECT_EQ(buttons[i]->Label(), expected[i].label);
		EXPECT_EQ(buttons[i]->Value(), expected[i].value) << expected[i].name;
	}
	EXPECT_EQ(panel.fCurrentRule, 1);
	EXPECT_NE(panel.fIcon, nullptr);

	const std::string cut = buttons[3]->Label();
	EXPECT_STREQ(buttons[3]->Name(), "rule[5]");
	// Cut to the 1,023 bytes a label may have, and then to a width any screen holds.
	EXPECT_LE(cut.size(), 1023u);
	// Measured in the button's own font, which decides how much of the text fits.
	EXPECT_LE(buttons[3]->StringWidth(cut.c_str()), 480);
	EXPECT_GT(cut.size(), 20u);
	// The label ends in an ellipsis, three bytes in UTF-8. What stands before it must be the
	// unchanged start of the description.
	EXPECT_EQ(cut.substr(cut.size() - 3), "\xE2\x80\xA6");
	EXPECT_EQ(cut.compare(0, cut.size() - 3, longDescription, 0, cut.size() - 3), 0);
}

TEST_F(ASettingsViewTest, FirstRunShowsTheDefaultRuleChosen)
{
	// No rules file has been written here, so opening the panel has to supply the default rule
	// and, as checked last, create the file.
	Open();
	ASSERT_TRUE(fWindow->Lock());
	const std::vector<BRadioButton*> buttons = RuleButtons(*fPanel);
	ASSERT_EQ(buttons.size(), 1u);
	EXPECT_STREQ(buttons[0]->Label(), "ZIP compressed file [maximum compression]");
	EXPECT_EQ(buttons[0]->Value(), 1);
	EXPECT_NE(fPanel->fIcon, nullptr);
	EXPECT_EQ(fPanel->fCloseWindowBox->Value(), 1);
	EXPECT_FALSE(fPanel->fButton->IsEnabled());
	fWindow->Unlock();
	EXPECT_TRUE(BEntry((fConfig / "quindral.rules").c_str()).Exists());
}

TEST_F(ASettingsViewTest, ChoosingAnotherRuleEnablesAcceptWhichSavesItAndCloses)
{
	// The second rule names the same compressor as the first, because a rule whose compressor is
	// missing would not be offered.
	fConfig.WriteRules({ZipRule(),
		Rule({"Tape archive", "", "application/x-tar", ".tar", "/usr/bin/zip", "-r", "FILENAME"})});
	Open();
	const std::vector<BRadioButton*> buttons = RuleButtons(*fPanel);
	ClickOn(buttons[0]);
	EXPECT_FALSE(AcceptEnabled()) << "the current rule chosen again";
	ClickOn(buttons[1]);
	EXPECT_TRUE(AcceptEnabled());
	EXPECT_EQ(fPanel->fCurrentRule, 1);

	ClickOn(fPanel->fButton, Then::Closes);
	// The file is read only after the window has gone, since the click is handled and the settings
	// are saved in the window's thread.
	ASSERT_TRUE(Closes(fMessenger)) << "accepted with no job shown";
	const BMessage saved = Saved();
	EXPECT_EQ(Strings(saved, "file description"), std::vector<std::string>{"Tape archive"});
	EXPECT_EQ(Strings(saved, "file variation"), std::vector<std::string>{""});
	EXPECT_EQ(Strings(saved, "file extension"), std::vector<std::string>{".tar"});
	// Exactly the new rule's three arguments: none of the default rule's five may remain.
	EXPECT_EQ(Strings(saved, "arg_v"),
		(std::vector<std::string>{"/usr/bin/zip", "-r", "FILENAME"}));
	bool closeWindow = false;
	EXPECT_EQ(saved.FindBool("closeWindow", &closeWindow), B_OK);
	EXPECT_TRUE(closeWindow);
}

TEST_F(ASettingsViewTest, AcceptWithAJobShownSavesAndKeepsThePanel)
{
	// A job's view keeps the window open when the panel is done.
	BMessage settings;
	core::SettingsStore::AddDefaults(settings);
	// Starts at false, so the first click below sets the box and the second clears it again.
	// Accept stays enabled after the second, as it does not compare the box with the saved value.
	settings.ReplaceBool("closeWindow", false);
	ASSERT_EQ(core::SettingsStore::Save(settings), B_OK);
	fConfig.WriteRules({ZipRule()});
	Open();
	ASSERT_TRUE(fWindow->Lock());
	fWindow->AddJobView();
	fWindow->Unlock();

	ClickOn(fPanel->fCloseWindowBox);
	EXPECT_TRUE(AcceptEnabled());
	ClickOn(fPanel->fCloseWindowBox);
	EXPECT_TRUE(AcceptEnabled()) << "toggled twice";
	ClickOn(fPanel->fButton);
	ASSERT_TRUE(kit::testing::WaitIdle(fWindow));

	ASSERT_TRUE(fWindow->Lock());
	// The same panel is still shown, and its button is off again because the changes have been
	// saved.
	EXPECT_EQ(fWindow->fSettingsSwitch->fSettingsView, fPanel);
	EXPECT_FALSE(fPanel->fButton->IsEnabled());
	fWindow->Unlock();
	const BMessage saved = Saved();
	// Starts as the opposite of the expected value, so a field that was not read cannot pass for a
	// saved false.
	bool closeWindow = true;
	EXPECT_EQ(saved.FindBool("closeWindow", &closeWindow), B_OK);
	EXPECT_FALSE(closeWindow);
	// The arguments are replaced, not appended: adding the rule's five to those already in the
	// copy would give ten.
	EXPECT_EQ(Strings(saved, "arg_v").size(), 5u);
}

TEST_F(ASettingsViewTest, WithNoMatchingRuleAcceptKeepsTheRecordsRule)
{
	// The saved settings name the default rule, which this file lacks. The one rule is offered but
	// not marked.
	fConfig.WriteRules({ZipRule("Something else", "")});
	Open();
	ASSERT_TRUE(fWindow->Lock());
	EXPECT_EQ(fPanel->fCurrentRule, core::RulesFile::kNoRule);
	EXPECT_EQ(RuleButtons(*fPanel)[0]->Value(), 0);
	EXPECT_EQ(fPanel->fIcon, nullptr);
	fWindow->Unlock();

	// With no current rule, toggling the check box is enough to enable Accept.
	ClickOn(fPanel->fCloseWindowBox);
	EXPECT_TRUE(AcceptEnabled());
	ClickOn(fPanel->fButton, Then::Closes);
	ASSERT_TRUE(Closes(fMessenger));
	const BMessage saved = Saved();
	// The rule the settings came with is saved again, not the one on offer.
	EXPECT_EQ(Strings(saved, "file description"), std::vector<std::string>{"ZIP compressed file"});
	EXPECT_EQ(Strings(saved, "arg_v"),
		(std::vector<std::string>{"/usr/bin/zip", "-9", "-r", "-y", "FILENAME"}));
	bool closeWindow = true;
	EXPECT_EQ(saved.FindBool("closeWindow", &closeWindow), B_OK);
	EXPECT_FALSE(closeWindow);
}

TEST_F(ASettingsViewTest, ARuleWithoutAnIconClearsTheIconArea)
{
	fConfig.WriteRules({ZipRule(), ZipRule("No icon", "", "application/x-quindral-no-icon")});
	Open();
	ASSERT_TRUE(fWindow->Lock());
	ASSERT_NE(fPanel->fIcon, nullptr);
	// Pixels are read in window coordinates, so the panel's origin is needed to find its icon
	// area.
	const BPoint origin = fPanel->kit_ConvertToWindow(BPoint(0, 0));
	const rgb_color view = fPanel->ViewColor();
	const rgb_color stripe = tint_color(view, B_DARKEN_2_TINT);
	fWindow->Unlock();

	// One column of the icon area, 32 pixels from 8 to 39. With x from 16 to 47 the loops cover a
	// square of 32 by 32.
	auto column = [&](int32 x) {
		std::vector<rgb_color> pixels;
		for (int32 y = 8; y <= 39; y++)
			pixels.push_back(
				kit::testing::PixelAt(fWindow, int32(origin.x) + x, int32(origin.y) + y));
		return pixels;
	};
	bool iconShown = false;
	for (int32 x = 16; x <= 47; x++) {
		// The stripe runs through x 32 and the view colour follows. One pixel that differs from
		// this background shows that an icon was drawn.
		for (const rgb_color& pixel : column(x))
			iconShown |= pixel != (x <= 32 ? stripe : view);
	}
	EXPECT_TRUE(iconShown);

	ClickOn(RuleButtons(*fPanel)[1]);
	ASSERT_TRUE(fWindow->Lock());
	EXPECT_EQ(fPanel->fIcon, nullptr);
	fWindow->Unlock();
	for (int32 x = 16; x <= 47; x++) {
		// After the change every pixel must be background again, or part of the former icon was
		// left behind. ASSERT stops at the first wrong pixel instead of reporting up to 1,024.
		for (const rgb_color& pixel : column(x))
			ASSERT_EQ(pixel, x <= 32 ? stripe : view) << "x " << x;
	}
}

TEST_F(ASettingsViewTest, WiderKeepsTheRightEdgesNarrowerKeepsTheLayout)
{
	BMessage settings;
	core::SettingsStore::AddDefaults(settings);
	ASettingsView panel(&settings);
	const BRect box = panel.fRuleBox->Frame();
	const BRect accept = panel.fButton->Frame();
	const float width = float(panel.fPreferredWidth);

	// Outside a window no frame event comes, so the hook is called as the window would.
	panel.ResizeTo(width - 20, float(panel.fPreferredHeight));
	panel.FrameResized(width - 20, float(panel.fPreferredHeight));
	EXPECT_EQ(panel.fRuleBox->Frame(), box);
	EXPECT_EQ(panel.fButton->Frame(), accept);

	panel.ResizeTo(width + 40, float(panel.fPreferredHeight));
	panel.FrameResized(width + 40, float(panel.fPreferredHeight));
	// The box keeps its left edge and grows, whereas the button keeps its width and moves.
	EXPECT_EQ(panel.fRuleBox->Frame(), BRect(box.left, box.top, width + 40 - 3, box.bottom));
	EXPECT_EQ(panel.fButton->Frame().right, width + 40 - 3);
	EXPECT_EQ(panel.fButton->Frame().Width(), accept.Width());
	EXPECT_EQ(panel.fButton->Frame().top, accept.top);
}

// A rule's text of a thousand bytes does not make the panel wider than a screen.
TEST_F(ASettingsViewTest, AVeryLongRuleIsCutToAWidthAnyScreenHolds)
{
	// The short rule beside the long one shows that only the label that is too wide gets cut.
	fConfig.WriteRules({ZipRule(), ZipRule(std::string(1000, 'w'), "")});
	BMessage settings;
	core::SettingsStore::AddDefaults(settings);
	ASettingsView panel(&settings);
	EXPECT_LT(panel.fPreferredWidth, 640);
	const std::vector<BRadioButton*> buttons = RuleButtons(panel);
	ASSERT_EQ(buttons.size(), 2u);
	const std::string label = buttons[1]->Label();
	EXPECT_EQ(label.substr(label.size() - 3), "\xE2\x80\xA6");
	EXPECT_STREQ(buttons[0]->Label(), "ZIP compressed file [maximum compression]");
}

// Thousands of rules: a list of a few rows that scrolls instead of a button each, opened
// at the rule that is on; the keyboard and the wheel move through it, and a choice is a
// choice as with the buttons.
TEST_F(ASettingsViewTest, ThousandsOfRulesGoIntoAListThatScrolls)
{
	std::vector<std::string> lines;
	for (int i = 0; i < 10000; i++)
		lines.push_back(ZipRule("Kind " + std::to_string(i), "variation"));
	// Placed last, so that leaving it out shifts no row and row numbers equal rule indexes
	// throughout this test.
	lines.push_back(
		Rule({"Missing", "", "application/zip", "zip", "/nonexistent/zip", "FILENAME"}));
	fConfig.WriteRules(lines);
	// Saved before the window opens, because the panel looks for the chosen rule while it is being
	// built.
	ASSERT_EQ(SaveChosenRule("Kind 5000", "variation"), B_OK);
	Open();

	ASSERT_TRUE(fWindow->Lock());
	ARuleList* list = fPanel->fRuleList;
	ASSERT_NE(list, nullptr);
	EXPECT_EQ(fPanel->fRuleBox->CountChildren(), 1) << "no button per rule";
	EXPECT_EQ(list->CountRows(), 10000) << "the rule without its compressor is left out";
	EXPECT_EQ(fPanel->fCurrentRule, 5000);
	EXPECT_EQ(list->CurrentRule(), 5000);
	// The list shows 12 rows, so row 5000 is in sight when the top row lies between 4989 and 5000.
	EXPECT_LE(list->TopRow(), 5000);
	EXPECT_GT(list->TopRow() + 12, 5000) << "the rule that is on is in sight";
	EXPECT_LT(fPanel->fPreferredHeight, 400);
	EXPECT_EQ(list->kit_RowLabel(5000), "Kind 5000 [variation]");
	EXPECT_FALSE(fPanel->fButton->IsEnabled());
	fWindow->Unlock();

	// Tab reaches the list once; Down chooses the next rule.
	kit::testing::Key(fWindow, "\t");
	ASSERT_TRUE(fWindow->Lock());
	EXPECT_EQ(fWindow->CurrentFocus(), list);
	fWindow->Unlock();
	// Down goes from 5000 to 5001 and Page Down adds the 12 visible rows, which gives 5013.
	kit::testing::Key(fWindow, "\x1f");
	kit::testing::Key(fWindow, "\x0c");  // Page Down
	ASSERT_TRUE(kit::testing::WaitIdle(fWindow));
	ASSERT_TRUE(fWindow->Lock());
	EXPECT_EQ(fPanel->fCurrentRule, 5013);
	EXPECT_TRUE(fPanel->fButton->IsEnabled());
	const int32 top = list->TopRow();
	EXPECT_GT(top + 12, 5013);
	// 5 below the list's top lies in the first visible row, whichever rule that is at the time.
	const BPoint inside = list->kit_ConvertToWindow(BPoint(20, 5));
	fWindow->Unlock();

	// The pointer is put over the list before the wheel is turned.
	kit::testing::MouseMoved(fWindow, inside);
	kit::testing::Headless().InjectCall(kit::testing::HandleOf(fWindow),
		[](kit::WindowEventSink& sink) { sink.Wheel(0, -1, 0); });
	ASSERT_TRUE(kit::testing::WaitIdle(fWindow));
	ASSERT_TRUE(fWindow->Lock());
	// One wheel step moves three rows. The same point then lies on row top - 3, which the click
	// below chooses.
	EXPECT_EQ(list->TopRow(), top - 3) << "the wheel scrolls";
	EXPECT_EQ(fPanel->fCurrentRule, 5013) << "without choosing";
	fWindow->Unlock();
	kit::testing::Click(fWindow, inside);
	ASSERT_TRUE(kit::testing::WaitIdle(fWindow));
	ASSERT_TRUE(fWindow->Lock());
	EXPECT_EQ(fPanel->fCurrentRule, top - 3) << "a click chooses the row";
	fWindow->Unlock();
	// The variable may be unset, and a std::string must not be built from null; the picture then
	// goes below the current directory. It is only written, not compared.
	const char* binary = std::getenv("QUINDRAL_BINARY_DIR");
	kit::testing::SavePng(fWindow,
		std::string(binary != nullptr ? binary : ".") + "/test-output/many-rules.png");
}

// The desktop's text size changes with the settings shown: the panel, with a button per
// rule or with its list, is laid out again as a panel opened at that size, and back.
TEST_F(ASettingsViewTest, ATextSizeChangeLaysThePanelOutAsAFreshOneAtThatSize)
{
	const std::string longName(300, 'L');
	// Three rules still get a button each and 40 go into a list, so both ways of building the box
	// are laid out again.
	struct Case {
		const char* label;
		int rules;
		bool list;
	} cases[] = {{"a button per rule", 3, false}, {"a list", 40, true}};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.label);
		std::vector<std::string> lines;
		for (int i = 0; i < c.rules; i++)
			lines.push_back(
				ZipRule((i == 1 ? longName : "Kind ") + std::to_string(i), "variation"));
		fConfig.WriteRules(lines);
		ASSERT_EQ(SaveChosenRule("Kind 2", "variation"), B_OK);

		Open();
		ASSERT_TRUE(fWindow->Lock());
		EXPECT_EQ(fPanel->fRuleList != nullptr, c.list);
		const int32 heightAtOne = fPanel->fPreferredHeight;
		fWindow->Unlock();
		// The reference for the way back, taken before any change of scale.
		const std::string atOne = kit::testing::LayoutOf(fWindow);

		kit::testing::Headless().SetScale({1, 2.0});
		ASSERT_TRUE(kit::testing::WaitIdle(fWindow));
		const std::string changedToTwo = kit::testing::LayoutOf(fWindow);
		ASSERT_TRUE(fWindow->Lock());
		// Guards the comparison that follows, which would also hold if the scale had no effect: a
		// panel 200 high must now exceed 300.
		EXPECT_GT(fPanel->fPreferredHeight, heightAtOne * 3 / 2) << "the texts did not grow";
		// Quit is called with the lock held and takes the window with it, so there is no Unlock.
		// Open then replaces fWindow, fPanel and fMessenger.
		fWindow->Quit();

		// The scale is still 2, so this window is built at that size from the start and must match
		// the one that was changed to it.
		Open();
		EXPECT_EQ(changedToTwo, kit::testing::LayoutOf(fWindow));
		kit::testing::Headless().SetScale({1, 1.0});
		ASSERT_TRUE(kit::testing::WaitIdle(fWindow));
		// This window was opened at the large size, so matching the first window's layout shows
		// that nothing of the larger one is kept.
		EXPECT_EQ(atOne, kit::testing::LayoutOf(fWindow));
		ASSERT_TRUE(fWindow->Lock());
		// Closed here so that the next case starts with a new window; after the last case TearDown
		// finds no window to lock.
		fWindow->Quit();
	}
}

}  // namespace
