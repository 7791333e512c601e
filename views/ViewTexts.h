// The texts a window shows the user, with where each stands and the room it needs:
// what the tests read to see the program's language and that no text is cut.
#pragma once

#include <string>
#include <vector>

#include "kit/support/Rect.h"

class BView;
class BWindow;

namespace views {

/// One text-bearing view: a label (string view), a button, a check box, a radio button
/// or a box's label.
struct ShownText {
	std::string kind;
	std::string text;
	/// The view's frame and the part of it its ancestors leave visible, in the window's
	/// coordinates.
	BRect frame;
	BRect visible;
	/// The size the view needs to show its text whole: a label's text width and line
	/// height, a control's or box's preferred size.
	float neededWidth = 0;
	float neededHeight = 0;
};

/// Every text-bearing view under root (root included), parents before their children.
/// The window must be locked.
std::vector<ShownText> TextsOf(BView* root);
/// Every text-bearing view of window's views, in the order of its children.
std::vector<ShownText> TextsOf(BWindow* window);

/// One line per text: kind, text (tabs and breaks as blanks), the frame's and the visible
/// part's left, top, right and bottom, needed width and height, separated by tabs.
std::string FormatTexts(const std::vector<ShownText>& texts);
/// The texts written by FormatTexts.
std::vector<ShownText> ParseTexts(const std::string& text);

/// When the environment names a file in QUINDRAL_VIEW_TEXTS, replaces it with the texts
/// of window (locked): a test hook through which end-to-end tests read what the program
/// shows. Nothing happens without the variable.
void PublishTexts(BWindow* window);

}  // namespace views
