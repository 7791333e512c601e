/*
 * Walks a window's view tree, records each text with its place and needed size, and turns the
 * records into tab-separated lines and back. Collect does the walking for both forms of TextsOf.
 * FormatTexts and ParseTexts must agree on the twelve columns and their order. PublishTexts writes
 * the lines to a file, and only when they differ from the last ones written.
 */
#include "views/ViewTexts.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <mutex>
#include <sstream>

#include "kit/interface/Box.h"
#include "kit/interface/Button.h"
#include "kit/interface/CheckBox.h"
#include "kit/interface/RadioButton.h"
#include "kit/interface/StringView.h"
#include "kit/interface/View.h"
#include "kit/interface/Window.h"
#include "kit/storage/FileReplacement.h"

namespace views {

namespace {

// Appends at most one entry for the view, then visits its children whether or not it had a text
// itself.
void Collect(BView* view, std::vector<ShownText>* texts)
{
	ShownText shown;
	bool hasText = true;
	if (auto* label = dynamic_cast<BStringView*>(view)) {
		shown.kind = "label";
		shown.text = label->Text();
		font_height height;
		label->GetFontHeight(&height);
		shown.neededWidth = std::ceil(label->StringWidth(label->Text()));
		shown.neededHeight = std::ceil(height.ascent + height.descent);
	} else if (auto* control = dynamic_cast<BControl*>(view)) {
		// The particular classes are tried first; a control that is none of them is still listed,
		// as "control".
		shown.kind = dynamic_cast<BButton*>(view) != nullptr ? "button"
			: dynamic_cast<BCheckBox*>(view) != nullptr      ? "check box"
			: dynamic_cast<BRadioButton*>(view) != nullptr   ? "radio button"
															 : "control";
		shown.text = control->Label() != nullptr ? control->Label() : "";
		control->GetPreferredSize(&shown.neededWidth, &shown.neededHeight);
	} else if (auto* box = dynamic_cast<BBox*>(view); box != nullptr && box->Label() != nullptr) {
		shown.kind = "box";
		shown.text = box->Label();
		box->GetPreferredSize(&shown.neededWidth, &shown.neededHeight);
	} else {
		hasText = false;
	}
	if (hasText) {
		// Bounds are in the view's own coordinates, so they are converted to make frames of nested
		// views comparable.
		shown.frame = view->kit_ConvertToWindow(view->Bounds());
		shown.visible = view->kit_VisibleInWindow();
		texts->push_back(shown);
	}
	for (int32 i = 0; BView* child = view->ChildAt(i); i++)
		Collect(child, texts);
}

// A tab in a text would add a column and a line break a row, and ParseTexts would then drop the
// line.
std::string OneLine(std::string text)
{
	for (char& c : text) {
		if (c == '\t' || c == '\n' || c == '\r')
			c = ' ';
	}
	return text;
}

}  // namespace

std::vector<ShownText> TextsOf(BView* root)
{
	std::vector<ShownText> texts;
	if (root != nullptr)
		Collect(root, &texts);
	return texts;
}

std::vector<ShownText> TextsOf(BWindow* window)
{
	std::vector<ShownText> texts;
	for (int32 i = 0; BView* child = window->ChildAt(i); i++)
		Collect(child, &texts);
	return texts;
}

std::string FormatTexts(const std::vector<ShownText>& texts)
{
	std::ostringstream out;
	for (const ShownText& t : texts) {
		out << t.kind << '\t' << OneLine(t.text);
		for (BRect r : {t.frame, t.visible})
			out << '\t' << r.left << '\t' << r.top << '\t' << r.right << '\t' << r.bottom;
		out << '\t' << t.neededWidth << '\t' << t.neededHeight << '\n';
	}
	return out.str();
}

std::vector<ShownText> ParseTexts(const std::string& text)
{
	std::vector<ShownText> texts;
	std::istringstream lines(text);
	std::string line;
	while (std::getline(lines, line)) {
		std::vector<std::string> fields;
		std::istringstream cells(line);
		std::string cell;
		while (std::getline(cells, cell, '\t'))
			fields.push_back(cell);
		// Kind, text, two rectangles of four edges and two sizes make 12; other lines are skipped.
		// An empty text still counts as a field.
		if (fields.size() != 12)
			continue;
		ShownText t;
		t.kind = fields[0];
		t.text = fields[1];
		// Written by a C++ stream in the classic locale: read in it too, whatever the
		// process's numeric locale.
		auto number = [&](size_t i) {
			float value = 0;
			// When the field is no number, value stays 0.
			std::from_chars(fields[i].data(), fields[i].data() + fields[i].size(), value);
			return value;
		};
		t.frame = BRect(number(2), number(3), number(4), number(5));
		t.visible = BRect(number(6), number(7), number(8), number(9));
		t.neededWidth = number(10);
		t.neededHeight = number(11);
		texts.push_back(t);
	}
	return texts;
}

void PublishTexts(BWindow* window)
{
	// Read once, at the first call; a later change of the environment has no effect.
	static const char* const path = std::getenv("QUINDRAL_VIEW_TEXTS");
	if (path == nullptr || path[0] == '\0' || window == nullptr)
		return;
	static std::mutex lock;
	// One text for the whole process, shared by its windows and guarded by lock.
	static std::string published;
	const std::string text = FormatTexts(TextsOf(window));
	std::lock_guard<std::mutex> guard(lock);
	// published is updated only after a successful write, so a failed one is tried again at the
	// next call, even with the same text.
	if (text == published)
		return;
	// Replaced whole, so that a reader never sees half of it.
	if (kit::WriteFileAtomically(path, text.data(), text.size()) == B_OK)
		published = text;
}

}  // namespace views
