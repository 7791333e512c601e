/*
 * Draws a scrolling column of radio-button rows and reports the rule the user turns on. fChosen,
 * fFocusRow and fTop are rows, that is positions in fOffered, while messages and CurrentRule carry
 * rule indices. Clicks and keys end in Choose, which moves the focus, brings the row into sight
 * and sends a message if the choice changed. The wheel, the scroll bar and ShowRow move fTop
 * through ScrollTo, which keeps it in range and the bar in step.
 */
#include "views/ARuleList.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "core/Messages.h"
#include "core/RulesFile.h"
#include "kit/app/Message.h"
#include "kit/interface/Font.h"
#include "kit/interface/ScrollBar.h"
#include "views/TextFit.h"

namespace {

// The same marks as the kit's radio buttons.
constexpr float kMarkSize = 12;
constexpr float kMarkGap = 6;
constexpr int32 kWheelRows = 3;

}  // namespace

// The font is set and the bar created before LayOut, which measures the one and moves the other.
// If current is not among the offered rules, fChosen stays -1 and the focus starts on row 0.
ARuleList::ARuleList(BPoint leftTop, const core::RuleTable* rules, std::vector<int32> offered,
	int32 current, const BFont& font, int32 rows, float width)
	: BView(BRect(leftTop.x, leftTop.y, leftTop.x, leftTop.y), "rules",
		B_FOLLOW_LEFT | B_FOLLOW_TOP, B_WILL_DRAW | B_NAVIGABLE | B_FRAME_EVENTS),
	  fRules(rules),
	  fOffered(std::move(offered)),
	  fRows(std::max(int32(1), rows))
{
	SetFont(&font, B_FONT_ALL);
	for (size_t row = 0; row < fOffered.size(); row++) {
		if (fOffered[row] == current) {
			fChosen = int32(row);
			break;
		}
	}
	// The bar's value is the top row: 30 rules in 12 rows give a range of 0 to 18 and a proportion
	// of 0.4.
	fScrollBar =
		new BScrollBar(BRect(0, 0, 0, 0), "", this, 0, float(std::max(0, CountRows() - fRows)));
	fScrollBar->SetProportion(float(fRows) / float(std::max(1, CountRows())));
	fScrollBar->SetSteps(1, float(fRows));
	LayOut(width);
	AddChild(fScrollBar);
	fFocusRow = std::max(0, fChosen);
	ShowRow(fFocusRow);
}

void ARuleList::LayOut(float width)
{
	font_height metrics;
	GetFontHeight(&metrics);
	fRowHeight =
		std::max(kMarkSize + 2, std::ceil(metrics.ascent + metrics.descent + metrics.leading) + 2)
		+ 1;
	// Frames include their last pixel, so 12 rows of 18 make a height of 215.
	ResizeTo(width, fRowHeight * float(fRows) - 1);
	fScrollBar->MoveTo(width - B_V_SCROLL_BAR_WIDTH + 1, 0);
	fScrollBar->ResizeTo(B_V_SCROLL_BAR_WIDTH - 1, Bounds().bottom);
	Invalidate();
}

ARuleList::~ARuleList() = default;

void ARuleList::AttachedToWindow()
{
	if (Parent() != nullptr)
		SetViewColor(Parent()->ViewColor());
	BView::AttachedToWindow();
}

void ARuleList::SetTarget(BHandler* target)
{
	fTarget = target != nullptr ? BMessenger(target) : BMessenger();
}

int32 ARuleList::CurrentRule() const
{
	return fChosen >= 0 ? fOffered[size_t(fChosen)] : -1;
}

float ARuleList::TextWidth() const
{
	// Mark, gap and margins take 1 + 12 + 6 + 2 = 21 pixels, the markWidth that
	// ASettingsView::RuleListWidth adds to the widest label; change both together, or labels get
	// cut.
	return Bounds().Width() - B_V_SCROLL_BAR_WIDTH - (1 + kMarkSize + kMarkGap) - 2;
}

BRect ARuleList::RowFrame(int32 row) const
{
	const float top = float(row - fTop) * fRowHeight;
	return BRect(0, top, Bounds().right - B_V_SCROLL_BAR_WIDTH, top + fRowHeight - 1);
}

std::string ARuleList::kit_RowLabel(int32 row) const
{
	if (row < 0 || row >= CountRows())
		return std::string();
	const int32 rule = fOffered[size_t(row)];
	BFont font;
	GetFont(&font);
	return views::FitWithEllipsis(core::RulesFile::Label(fRules->FieldOr(rule, 0),
									  fRules->FieldOr(rule, 1)),
		font, TextWidth());
}

void ARuleList::Draw(BRect updateRect)
{
	font_height metrics;
	GetFontHeight(&metrics);
	// With rows 18 high and fTop 5, an update from y 40 starts at row 5 + 2 = 7. An empty list
	// makes last -1, so nothing is drawn.
	const int32 first = std::max(fTop, fTop + int32(updateRect.top / fRowHeight));
	const int32 last = std::min(CountRows() - 1, fTop + int32(updateRect.bottom / fRowHeight));
	for (int32 row = first; row <= last; row++) {
		const BRect frame = RowFrame(row);
		const float markTop = frame.top + std::floor((frame.Height() - kMarkSize) / 2);
		const BRect mark(1, markTop, 1 + kMarkSize, markTop + kMarkSize);
		SetHighColor(ui_color(B_CONTROL_BORDER_COLOR));
		FillEllipse(mark);
		SetHighColor(ui_color(B_CONTROL_BACKGROUND_COLOR));
		FillEllipse(mark.InsetByCopy(1, 1));
		if (row == fChosen) {
			SetHighColor(ui_color(B_CONTROL_MARK_COLOR));
			FillEllipse(mark.InsetByCopy(3.5, 3.5));
		}
		const std::string label = kit_RowLabel(row);
		const float x = mark.right + kMarkGap;
		const float y = frame.top
			+ std::floor((fRowHeight - (metrics.ascent + metrics.descent)) / 2 + metrics.ascent);
		SetHighColor(ui_color(B_CONTROL_TEXT_COLOR));
		DrawString(label.c_str(), BPoint(x, y));
		if (IsFocus() && row == fFocusRow) {
			SetHighColor(ui_color(B_NAVIGATION_BASE_COLOR));
			const float underline = std::min(frame.bottom, y + std::ceil(metrics.descent));
			StrokeLine(BPoint(x, underline),
				BPoint(x + std::ceil(StringWidth(label.c_str())) - 1, underline));
		}
	}
}

void ARuleList::MouseDown(BPoint where)
{
	// floor, not a cast, so that a point just above the list gives -1 rather than 0 when fTop is
	// 0.
	const int32 row = fTop + int32(std::floor(where.y / fRowHeight));
	if (where.x > Bounds().right - B_V_SCROLL_BAR_WIDTH || row < 0 || row >= CountRows())
		return;
	MakeFocus(true);
	Choose(row);
}

void ARuleList::KeyDown(const char* bytes, int32 numBytes)
{
	// Besides multi-byte keys this turns away the empty list, for which the clamp below would get
	// an upper bound of -1 under its lower one, which std::clamp leaves undefined.
	if (numBytes != 1 || CountRows() == 0) {
		BView::KeyDown(bytes, numBytes);
		return;
	}
	int32 row = fFocusRow;
	switch (bytes[0]) {
		case B_UP_ARROW:
		case B_LEFT_ARROW: row--; break;
		case B_DOWN_ARROW:
		case B_RIGHT_ARROW: row++; break;
		case B_PAGE_UP: row -= fRows; break;
		case B_PAGE_DOWN: row += fRows; break;
		case B_HOME: row = 0; break;
		case B_END: row = CountRows() - 1; break;
		case B_SPACE:
		case B_ENTER:
			if (bytes[0] == B_ENTER && fChosen == fFocusRow) {
				// Return on the rule that is on already goes on to the default button.
				BView::KeyDown(bytes, numBytes);
				return;
			}
			break;
		default: BView::KeyDown(bytes, numBytes); return;
	}
	// Page Down from row 25 of 30 asks for 37 and lands on 29.
	Choose(std::clamp(row, 0, CountRows() - 1));
}

void ARuleList::MakeFocus(bool focus)
{
	const bool was = IsFocus();
	BView::MakeFocus(focus);
	if (was != IsFocus())
		Invalidate();
}

void ARuleList::Choose(int32 row)
{
	// Focus and scrolling are done even for the row already on, which may have been scrolled out
	// of sight; only the message is skipped.
	fFocusRow = row;
	ShowRow(row);
	Invalidate();
	if (row == fChosen)
		return;
	fChosen = row;
	BMessage chosen(MSG_RULE_CHOSEN);
	chosen.AddInt32("index", fOffered[size_t(row)]);
	if (fTarget.IsValid())
		fTarget.SendMessage(&chosen);
}

void ARuleList::ShowRow(int32 row)
{
	// Scrolls the least that shows the row: with 12 rows from 0, row 15 gives top 4, so 15 is the
	// last in sight.
	if (row < fTop)
		ScrollTo(row);
	else if (row >= fTop + fRows)
		ScrollTo(row - fRows + 1);
}

void ARuleList::ScrollTo(int32 top)
{
	top = std::clamp(top, 0, std::max(0, CountRows() - fRows));
	// Stops the round trip when the bar reports a value that was set here and MessageReceived
	// calls back; for that, fTop must be set before SetValue.
	if (top == fTop)
		return;
	fTop = top;
	fScrollBar->SetValue(float(top));
	Invalidate();
}

void ARuleList::MessageReceived(BMessage* message)
{
	switch (message->what) {
		case B_MOUSE_WHEEL_CHANGED: {
			float delta = 0;
			if (message->FindFloat("be:wheel_delta_y", &delta) == B_OK && delta != 0)
				ScrollTo(fTop + (delta > 0 ? kWheelRows : -kWheelRows));
			return;
		}
		case B_VALUE_CHANGED: {
			float value = 0;
			if (message->FindFloat("value", &value) == B_OK)
				ScrollTo(int32(std::lround(value)));
			return;
		}
		default: BView::MessageReceived(message);
	}
}
