// The rules of the settings panel when there are too many for one radio button each: a
// list that shows some rows at a time and scrolls, each row drawn as a radio button. It
// holds only the indices of the offered rules and draws the labels from the rules'
// text as the rows come into sight, so a file of any length costs no more than what
// is visible.
#pragma once

#include <string>
#include <vector>

#include "kit/app/Messenger.h"
#include "kit/interface/View.h"

class BScrollBar;
namespace core {
class RuleTable;
}

class ARuleList : public BView {
public:
	/// A list at left-top of rows rows of the rules rules[offered[i]] (rules is not owned
	/// and must outlive the list), width pixels wide with its scroll bar, in font. current
	/// is the index in rules of the rule that is on, or a negative value for none.
	ARuleList(BPoint leftTop, const core::RuleTable* rules, std::vector<int32> offered,
		int32 current, const BFont& font, int32 rows, float width);
	~ARuleList() override;

	/// Where MSG_RULE_CHOSEN ("index": the rule's index in the rules message) goes.
	void SetTarget(BHandler* target);
	/// The index in the rules message of the rule that is on, or -1.
	int32 CurrentRule() const;
	/// The row in sight at the top.
	int32 TopRow() const { return fTop; }
	int32 CountRows() const { return int32(fOffered.size()); }
	/// The index in the rules message of row's rule; row must be below CountRows.
	int32 RuleAt(int32 row) const { return fOffered[size_t(row)]; }
	float RowHeight() const { return fRowHeight; }
	/// Sizes the list to width and to its rows as its font measures now.
	void LayOut(float width);

	/// Takes the parent's colour, as the controls do.
	void AttachedToWindow() override;
	void Draw(BRect updateRect) override;
	/// A click on a row chooses it and gives the list the keyboard.
	void MouseDown(BPoint where) override;
	/// The arrow keys choose the rule before or after (Page Up, Page Down, Home and End
	/// move further); Space and Return choose the focused row's rule.
	void KeyDown(const char* bytes, int32 numBytes) override;
	void MakeFocus(bool focus = true) override;
	/// The wheel scrolls; the bar's changes move the rows in sight.
	void MessageReceived(BMessage* message) override;

	/// The label of row `row` as drawn (cut with "…" to the row's width).
	std::string kit_RowLabel(int32 row) const;

private:
	void Choose(int32 row);
	void ScrollTo(int32 top);
	void ShowRow(int32 row);
	BRect RowFrame(int32 row) const;
	float TextWidth() const;

	const core::RuleTable* fRules;
	std::vector<int32> fOffered;
	int32 fChosen = -1;  // row that is on
	int32 fFocusRow = 0;
	int32 fTop = 0;
	int32 fRows;
	float fRowHeight = 0;
	BScrollBar* fScrollBar = nullptr;
	BMessenger fTarget;
};
