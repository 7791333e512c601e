// A window's picture for screen readers, taken from its views.
#include <algorithm>
#include <cmath>

#include "kit/interface/View.h"
#include "kit/interface/Window.h"
#include "kit/interface/accessibility/Accessibility.h"
#include "kit/interface/accessibility/AccessibleNode.h"

namespace kit::accessibility {

namespace {

int32 Whole(float v)
{
	return int32(std::floor(double(v) + 0.5));
}

// Shared by the whole recursion: focus and active go in, focusToken comes out and stays 0 if no
// exposed view qualifies.
struct Walk {
	const BView* focus;
	bool active;
	int32 focusToken = 0;
};

void AddView(const BView* view, std::vector<Node>& siblings, Walk& walk)
{
	if (view->IsHidden())
		return;
	Node node;
	node.token = view->kit_Token();
	BRect bounds = view->kit_ConvertToWindow(view->Bounds());
	node.x = Whole(bounds.left);
	node.y = Whole(bounds.top);
	// A BRect includes its right and bottom edges: from 10 to 90 Width() is 80, but 81 pixels are
	// covered.
	node.width = Whole(bounds.Width()) + 1;
	node.height = Whole(bounds.Height()) + 1;
	// Set before the view describes itself, so a description that leaves the states alone means
	// enabled.
	node.states = kEnabled;
	view->kit_DescribeAccessible(&node);
	if (view == walk.focus && walk.active && node.role != Role::kNone
		&& (node.states & kFocusable) != 0) {
		node.states |= kFocused;
		walk.focusToken = node.token;
	}

	std::vector<Node> children;
	for (const BView* child : view->kit_Children()) {
		// An omitted child is skipped with everything below it.
		if (std::find(node.omitted.begin(), node.omitted.end(), child->kit_Token())
			== node.omitted.end())
			AddView(child, children, walk);
	}
	// Otherwise the children become siblings, pushed after the node itself, or in its place when
	// it has no role.
	bool inside = node.role != Role::kNone && node.placement == ChildPlacement::kInside;
	if (inside)
		node.children = std::move(children);
	if (node.role != Role::kNone)
		siblings.push_back(std::move(node));
	if (!inside)
		std::move(children.begin(), children.end(), std::back_inserter(siblings));
}

}  // namespace

WindowSnapshot TakeSnapshot(const BWindow& window)
{
	WindowSnapshot snapshot;
	snapshot.token = window.kit_Token();
	window.kit_DescribeAccessible(&snapshot);
	snapshot.shown = !window.IsHidden();
	if (window.IsActive())
		snapshot.states |= kActive;
	BRect frame = window.Frame();
	snapshot.x = Whole(frame.left);
	snapshot.y = Whole(frame.top);
	snapshot.width = Whole(frame.Width()) + 1;
	snapshot.height = Whole(frame.Height()) + 1;

	Walk walk{window.CurrentFocus(), window.IsActive()};
	// The top view gets no node of its own; its children are the window's first level.
	if (const BView* top = window.kit_TopView()) {
		for (const BView* child : top->kit_Children())
			AddView(child, snapshot.children, walk);
	}
	snapshot.focus = walk.focusToken;
	return snapshot;
}

}  // namespace kit::accessibility
