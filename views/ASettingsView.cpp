#include "views/ASettingsView.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/Messages.h"
#include "kit/app/Message.h"
#include "kit/interface/Bitmap.h"
#include "kit/interface/Box.h"
#include "kit/interface/Button.h"
#include "kit/interface/CheckBox.h"
#include "kit/interface/Font.h"
#include "kit/interface/RadioButton.h"
#include "kit/interface/ScrollBar.h"
#include "kit/interface/StringView.h"
#include "kit/interface/Window.h"
#include "kit/support/Translation.h"
#include "views/ARuleList.h"
#include "views/ASettingsHost.h"
#include "views/ASettingsSwitch.h"
#include "views/TextFit.h"

namespace {

constexpr int32 kContentIndent = 16;
constexpr float kTop = 8;
constexpr float kTitleGap = 5;
constexpr float kButtonIndent = 8;
constexpr float kAcceptGap = 8;
constexpr int32 kRightMargin = 3;
constexpr int32 kBottomMargin = 2;
// Up to this many offered rules get a radio button each; more go into a scrolling list of
// kListRows rows, whose width comes from the first kMeasuredRules labels.
constexpr size_t kMaxRuleButtons = 16;
constexpr int32 kListRows = 12;
constexpr size_t kMeasuredRules = 200;
constexpr float kMinListWidth = 160;
constexpr float kMaxListWidth = 480;
constexpr float kMaxLabelWidth = 480;

BFont MakeFont(float size, uint16 face)
{
	BFont font(be_plain_font);
	font.SetSize(size);
	font.SetFace(face);
	return font;
}

bool SameText(std::string_view a, const char* b)
{
	return b != nullptr && a == b;
}

}  // namespace

ASettingsView::ASettingsView(BMessage* settings) : AView(settings)
{
	// The panel reads and edits its copy throughout; without a record it edits an empty one.
	if (fSettings == nullptr)
		fSettings = new BMessage();
	fRules = LoadRules();

	fContentLeft += kContentIndent;
	const float x0 = float(fContentLeft);
	const float size = be_plain_font->Size();
	const BFont titleFont = MakeFont(size + 5, B_BOLD_FACE);
	const BFont labelFont = MakeFont(size, B_BOLD_FACE);
	const BFont itemFont = MakeFont(size, B_REGULAR_FACE);

	fTitle = new BStringView(BRect(x0, kTop, x0, kTop), "", kit::Tr("Quindral Settings"),
		B_FOLLOW_LEFT | B_FOLLOW_TOP, B_WILL_DRAW);
	fTitle->SetFont(&titleFont, B_FONT_ALL);

	fRuleBox = new BBox(BRect(x0, kTop, x0, kTop), nullptr, B_FOLLOW_LEFT | B_FOLLOW_TOP,
		B_WILL_DRAW | B_FRAME_EVENTS | B_NAVIGABLE_JUMP, B_FANCY_BORDER);
	fRuleBox->SetLabel(kit::Tr("Select default compression format"));
	fRuleBox->SetFont(&labelFont, B_FONT_ALL);
	AddRuleButtons(itemFont);

	fCloseWindowBox = new BCheckBox(BRect(x0, kTop, x0, kTop), "",
		// TRANSLATORS: the English text keeps its old misspelling as the message id;
		// write the translation correctly.
		kit::Tr("Close window after compresssion"), new BMessage(MSG_CLOSE_WINDOW_TOGGLED),
		B_FOLLOW_LEFT | B_FOLLOW_TOP, B_WILL_DRAW | B_NAVIGABLE);
	fCloseWindowBox->SetFont(&labelFont, B_FONT_ALL);
	bool closeWindow = false;
	if (fSettings->FindBool("closeWindow", &closeWindow) == B_OK && closeWindow)
		fCloseWindowBox->SetValue(B_CONTROL_ON);

	fButton = new BButton(BRect(x0, kTop, x0, kTop), "", kit::Tr("Accept"),
		new BMessage(MSG_ACCEPT), B_FOLLOW_LEFT | B_FOLLOW_TOP, B_WILL_DRAW | B_NAVIGABLE);
	fButton->SetFont(&itemFont, B_FONT_ALL);
	fButton->SetEnabled(false);

	LayOut();

	AddChild(fTitle);
	AddChild(fRuleBox);
	AddChild(fCloseWindowBox);
	AddChild(fButton);
	SetFlags(B_FULL_UPDATE_ON_RESIZE | B_WILL_DRAW | B_FRAME_EVENTS);
}

// Places the title, the box with the rules, the check box and Accept from what their
// texts measure, and sizes the panel to its preferred size around them.
void ASettingsView::LayOut()
{
	const float x0 = float(fContentLeft);
	fPreferredWidth = fContentLeft;
	fPreferredHeight = int32(kTop);

	BFont labelFont;
	fRuleBox->GetFont(&labelFont);
	font_height labelHeight;
	labelFont.GetHeight(&labelHeight);
	const float hL = std::ceil(labelHeight.ascent + labelHeight.descent + labelHeight.leading);

	fTitle->MoveTo(x0, kTop);
	fTitle->ResizeToPreferred();
	GrowPreferredSize(fTitle->Frame());

	fPreferredHeight += int32(kTitleGap);
	fRuleBox->MoveTo(x0, float(fPreferredHeight));
	float y = 0;
	float widest = 0;
	PlaceRules(hL, &y, &widest);
	// The label counts too: in a language whose label is longer than every rule, the
	// box grows to show it whole.
	float labelWidth = 0;
	fRuleBox->GetPreferredSize(&labelWidth, nullptr);
	fRuleBox->ResizeTo(std::max(widest + 16, labelWidth), y + 4);
	GrowPreferredSize(fRuleBox->Frame());

	fCloseWindowBox->MoveTo(x0, float(fPreferredHeight));
	fCloseWindowBox->ResizeToPreferred();
	GrowPreferredSize(fCloseWindowBox->Frame());

	const float right = float(fPreferredWidth);
	const float acceptTop =
		std::ceil(fCloseWindowBox->Frame().bottom + labelHeight.leading) + kAcceptGap;
	fButton->MoveTo(right, acceptTop);
	fButton->ResizeToPreferred();
	fButton->MoveBy(-(fButton->Frame().right - fButton->Frame().left), 0);
	// The button is placed inside the width found so far, unless its label is wider than
	// everything above it: then it starts at x0 and the panel grows to hold it.
	if (fButton->Frame().left < x0) {
		fButton->MoveTo(x0, acceptTop);
		GrowPreferredSize(fButton->Frame());
	}
	if (fButton->Frame().bottom > float(fPreferredHeight))
		fPreferredHeight = int32(std::ceil(fButton->Frame().bottom));

	fPreferredHeight += kBottomMargin;
	fPreferredWidth += kRightMargin;
	// At its preferred size the panel has the layout made here: a wider panel's box and
	// button come from FrameResized.
	const uint32 flags = Flags();
	SetFlags(flags & ~uint32(B_FRAME_EVENTS));
	ResizeToPreferred();
	SetFlags(flags);
}

void ASettingsView::kit_ScaleChanged()
{
	AView::kit_ScaleChanged();
	LayOut();
}

// One radio button per offered rule in the box; the first rule that matches the record's
// description and variation is turned on and becomes current.
void ASettingsView::AddRuleButtons(const BFont& itemFont)
{
	const char* description = nullptr;
	const char* variation = nullptr;
	fSettings->FindString("file description", &description);
	fSettings->FindString("file variation", &variation);

	// Rules name few compressors: each path is looked at once.
	std::vector<int32> offered;
	std::unordered_map<std::string_view, bool> exists;
	const int32 count = fRules->CountRules();
	for (int32 k = 0; k < count; k++) {
		std::string_view compressor;
		if (!fRules->Field(k, 4, &compressor))
			continue;
		auto known = exists.find(compressor);
		if (known == exists.end())
			known =
				exists.emplace(compressor, core::RulesFile::IsOfferedCompressor(compressor)).first;
		if (known->second)
			offered.push_back(k);
	}
	if (offered.size() > kMaxRuleButtons) {
		AddRuleList(itemFont, std::move(offered), description, variation);
		return;
	}

	bool marked = false;
	for (int32 k : offered) {
		const std::string_view ruleDescription = fRules->FieldOr(k, 0);
		const std::string_view ruleVariation = fRules->FieldOr(k, 1);

		BMessage* chosen = new BMessage(MSG_RULE_CHOSEN);
		chosen->AddInt32("index", k);
		const std::string name = "rule[" + std::to_string(k) + "]";
		BRadioButton* button = new BRadioButton(BRect(kButtonIndent, 0, 0, 0), name.c_str(), "",
			chosen, B_FOLLOW_LEFT | B_FOLLOW_TOP, B_WILL_DRAW | B_NAVIGABLE);
		button->SetFont(&itemFont, B_FONT_ALL);
		fRuleBox->AddChild(button);

		if (!marked && SameText(ruleDescription, description)
			&& SameText(ruleVariation, variation)) {
			marked = true;
			button->SetValue(B_CONTROL_ON);
			fCurrentRule = k;
			LoadIconForMime(std::string(fRules->FieldOr(k, 2)).c_str());
		}
	}
}

// The rule buttons stacked from firstTop in the box, each labelled and sized as its text
// measures now, or the list sized to its labels.
void ASettingsView::PlaceRules(float firstTop, float* bottom, float* widest)
{
	if (fRuleList != nullptr) {
		const float width = RuleListWidth();
		fRuleList->MoveTo(kButtonIndent, firstTop);
		fRuleList->LayOut(width);
		*bottom = fRuleList->Frame().bottom + 1;
		*widest = width;
		return;
	}
	float y = firstTop;
	float wMax = 0;
	for (int32 i = 0; BView* child = fRuleBox->ChildAt(i); i++) {
		auto* button = dynamic_cast<BRadioButton*>(child);
		int32 k = -1;
		if (button == nullptr || button->Message() == nullptr
			|| button->Message()->FindInt32("index", &k) != B_OK)
			continue;
		BFont itemFont;
		button->GetFont(&itemFont);
		// However long a rule's text, the panel stays narrower than any screen.
		const std::string label =
			views::FitWithEllipsis(core::RulesFile::Label(fRules->FieldOr(k, 0),
									   fRules->FieldOr(k, 1)),
				itemFont, kMaxLabelWidth);
		button->SetLabel(label.c_str());
		button->MoveTo(kButtonIndent, y);
		float w = 0;
		float h = 0;
		button->GetPreferredSize(&w, &h);
		button->ResizeTo(w, h);
		if (w > wMax)
			wMax = w;
		y += h;
	}
	*bottom = y;
	*widest = wMax;
}

// Too many rules for a button each: a list of a few rows that scrolls.
void ASettingsView::AddRuleList(const BFont& itemFont, std::vector<int32> offered,
	const char* description, const char* variation)
{
	for (int32 k : offered) {
		if (SameText(fRules->FieldOr(k, 0), description)
			&& SameText(fRules->FieldOr(k, 1), variation)) {
			fCurrentRule = k;
			LoadIconForMime(std::string(fRules->FieldOr(k, 2)).c_str());
			break;
		}
	}
	auto* list = new ARuleList(BPoint(kButtonIndent, 0), fRules.get(), std::move(offered),
		fCurrentRule, itemFont, kListRows, kMinListWidth);
	fRuleBox->AddChild(list);
	fRuleList = list;
}

// The list is as wide as the widest of the first labels and the record's rule allow,
// within bounds.
float ASettingsView::RuleListWidth() const
{
	const char* description = nullptr;
	const char* variation = nullptr;
	fSettings->FindString("file description", &description);
	fSettings->FindString("file variation", &variation);
	BFont itemFont;
	fRuleList->GetFont(&itemFont);
	float labelWidth = 0;
	const auto measure = [&](int32 k) {
		const std::string label =
			core::RulesFile::Label(fRules->FieldOr(k, 0), fRules->FieldOr(k, 1));
		labelWidth = std::max(labelWidth, std::ceil(itemFont.StringWidth(label.c_str())));
	};
	const int32 rows = fRuleList->CountRows();
	for (int32 row = 0; row < rows && size_t(row) < kMeasuredRules; row++)
		measure(fRuleList->RuleAt(row));
	for (int32 row = 0; row < rows; row++) {
		const int32 k = fRuleList->RuleAt(row);
		if (SameText(fRules->FieldOr(k, 0), description)
			&& SameText(fRules->FieldOr(k, 1), variation)) {
			measure(k);
			break;
		}
	}
	const float markWidth = 1 + 12 + 6 + 2;
	return std::min(kMaxListWidth, std::max(kMinListWidth, labelWidth + markWidth))
		+ B_V_SCROLL_BAR_WIDTH;
}

ASettingsView::~ASettingsView()
{
	// BView's destructor takes a child out of its parent before it goes.
	delete fCloseWindowBox;
	delete fRuleBox;
}

void ASettingsView::GrowPreferredSize(BRect frame)
{
	if (frame.right > float(fPreferredWidth))
		fPreferredWidth = int32(std::ceil(frame.right));
	if (frame.bottom > float(fPreferredHeight))
		fPreferredHeight = int32(std::ceil(frame.bottom));
}

std::unique_ptr<core::RuleTable> ASettingsView::LoadRules()
{
	return core::RulesFile::LoadTable();
}

void ASettingsView::ChangeSettingsRule()
{
	if (!core::RulesFile::CopyRule(*fRules, fCurrentRule, fSettings))
		return;
	if (ASettingsHost* host = dynamic_cast<ASettingsHost*>(Window()))
		host->ChangeSettings(fSettings);
}

void ASettingsView::AttachedToWindow()
{
	AView::AttachedToWindow();
	for (int32 i = 0;; i++) {
		BRadioButton* button = dynamic_cast<BRadioButton*>(fRuleBox->ChildAt(i));
		if (button == nullptr)
			break;
		button->SetTarget(this, nullptr);
	}
	if (fRuleList != nullptr)
		fRuleList->SetTarget(this);
	fCloseWindowBox->SetTarget(this, nullptr);
	fButton->SetTarget(this, nullptr);
}

void ASettingsView::MessageReceived(BMessage* message)
{
	switch (message->what) {
		case MSG_CLOSE_WINDOW_TOGGLED: {
			int32 value = 0;
			if (message->FindInt32("be:value", &value) != B_OK)
				return;
			fSettings->ReplaceBool("closeWindow", value != 0);
			fButton->SetEnabled(true);
			break;
		}
		case MSG_RULE_CHOSEN: {
			const int32 previous = fCurrentRule;
			message->FindInt32("index", &fCurrentRule);
			if (fCurrentRule == previous)
				return;
			std::string_view mimeType;
			if (fRules->Field(fCurrentRule, 2, &mimeType))
				LoadIconForMime(std::string(mimeType).c_str());
			RedrawIcon();
			fButton->SetEnabled(true);
			break;
		}
		case MSG_ACCEPT: {
			ChangeSettingsRule();
			BWindow* window = Window();
			if (window != nullptr && window->CountChildren() > 1) {
				fButton->SetEnabled(false);
				break;
			}
			// Hides and deletes this panel, and with no job left closes the window.
			if (ASettingsSwitch* owner = dynamic_cast<ASettingsSwitch*>(Parent()))
				owner->Invoke();
			return;
		}
		default: AView::MessageReceived(message); break;
	}
}

void ASettingsView::RedrawIcon()
{
	SetHighColor(tint_color(ViewColor(), B_DARKEN_2_TINT));
	FillRect(BRect(0, 8, 33, 40), B_SOLID_HIGH);
	SetHighColor(ViewColor());
	FillRect(BRect(33, 8, 48, 40), B_SOLID_HIGH);
	if (fIcon != nullptr)
		DrawBitmap(fIcon, BPoint(16, 8));
}

void ASettingsView::FrameResized(float width, float height)
{
	if (width < float(fPreferredWidth))
		return;
	const float x0 = float(fContentLeft);
	fRuleBox->ResizeTo(width - x0 - kRightMargin, fRuleBox->Bounds().Height());
	const BRect accept = fButton->Frame();
	fButton->MoveTo(width - (accept.right - accept.left) - kRightMargin, accept.top);
}
