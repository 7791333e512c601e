// What a window shows to assistive technologies (screen readers), as plain data: the window
// and a tree of nodes, one per exposed view. A window builds this picture on its own thread
// and hands a copy to the accessibility bridge, which compares it with the last one and
// tells the desktop's accessibility bus what changed. Nothing here points into a view.
#pragma once

#include <string>
#include <vector>

#include "kit/support/SupportDefs.h"

namespace kit::accessibility {

enum class Role : uint8 {
	kNone,  // not exposed: the view's children take its place
	kFiller,  // a plain container
	kPanel,  // a group of controls, usually named
	kLabel,  // a line of text
	kPushButton,
	kToggleButton,
	kCheckBox,
	kRadioButton,
	kProgressBar,
	kFrame,  // a normal window
	kDialog,  // a modal window
	kAlert,  // a question or a warning
};

/// States a node reports; the bridge adds showing, visible and the focus itself.
enum State : uint32 {
	kEnabled = 1u << 0,
	kFocusable = 1u << 1,
	kFocused = 1u << 2,
	kCheckable = 1u << 3,
	kChecked = 1u << 4,
	kExpandable = 1u << 5,
	kExpanded = 1u << 6,
	kDefault = 1u << 7,
	kActive = 1u << 8,  // windows: the one with the keyboard
	kModal = 1u << 9,
	kResizable = 1u << 10,
	kIndeterminate = 1u << 11,  // a progress bar whose end is not known
};

/// Where a node's view children go.
enum class ChildPlacement : uint8 {
	kInside,  // under the node
	kAfter,  // after the node, as its siblings (a switch that shows a panel below it)
};

struct Node {
	/// The view's handler token: unique in the process and never reused.
	int32 token = 0;
	Role role = Role::kFiller;
	std::string name;
	std::string description;
	uint32 states = 0;
	/// In the window's content coordinates, whole pixels.
	int32 x = 0, y = 0, width = 0, height = 0;
	/// Names of what the Action interface can do ("click"); index = action number.
	std::vector<std::string> actions;
	/// A progress bar's numbers.
	bool hasValue = false;
	double value = 0, minimum = 0, maximum = 0;
	/// The token of the label that names this node (0: none).
	int32 labelledBy = 0;
	/// Radio buttons with the same nonzero group are one set.
	int32 group = 0;
	/// Text changes under this node are announced as they happen.
	bool live = false;
	ChildPlacement placement = ChildPlacement::kInside;
	/// Tokens of view children that are not exposed (a label the node already names).
	std::vector<int32> omitted;
	std::vector<Node> children;
};

struct WindowSnapshot {
	/// The window's looper token.
	int32 token = 0;
	Role role = Role::kFrame;
	std::string name;
	uint32 states = 0;
	bool shown = false;
	/// The content area in screen coordinates.
	int32 x = 0, y = 0, width = 0, height = 0;
	/// The token of the focused node, 0 when none.
	int32 focus = 0;
	std::vector<Node> children;
};

}  // namespace kit::accessibility
