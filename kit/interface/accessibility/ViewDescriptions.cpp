// How the kit's views and controls describe themselves to screen readers.
#include "kit/interface/Box.h"
#include "kit/interface/Button.h"
#include "kit/interface/CheckBox.h"
#include "kit/interface/Control.h"
#include "kit/interface/RadioButton.h"
#include "kit/interface/StatusBar.h"
#include "kit/interface/StringView.h"
#include "kit/interface/View.h"
#include "kit/interface/Window.h"
#include "kit/interface/accessibility/AccessibleNode.h"

using kit::accessibility::Node;
using kit::accessibility::Role;

// The fallback for views without a description of their own. The states are left alone, so the
// kEnabled set by the snapshot walk remains.
void BView::kit_DescribeAccessible(Node* node) const
{
	node->role = Role::kFiller;
}

// A plain view lists no actions, so a request that still arrives is ignored.
void BView::kit_PerformAccessibleAction(int32) {}

void BControl::kit_DescribeAccessible(Node* node) const
{
	node->role = Role::kPushButton;
	node->name = Label() != nullptr ? Label() : "";
	// Drops the kEnabled set by the caller: a disabled control reports neither kEnabled nor
	// kFocusable.
	node->states = 0;
	if (IsEnabled()) {
		node->states |= kit::accessibility::kEnabled;
		if ((Flags() & B_NAVIGABLE) != 0)
			node->states |= kit::accessibility::kFocusable;
	}
	node->actions = {"click"};
}

void BControl::kit_PerformAccessibleAction(int32 index)
{
	// Index 0 is "click". Requests arrive asynchronously, so the control may have been disabled
	// since the reader saw it.
	if (index == 0 && IsEnabled())
		ActivateControl();
}

void BButton::kit_DescribeAccessible(Node* node) const
{
	// The base comes first because it assigns the states afresh and would wipe out a bit set
	// earlier.
	BControl::kit_DescribeAccessible(node);
	if (IsDefault())
		node->states |= kit::accessibility::kDefault;
}

void BCheckBox::kit_DescribeAccessible(Node* node) const
{
	// Must come first: it sets the push button role and clears the states, both of which are then
	// changed here.
	BControl::kit_DescribeAccessible(node);
	node->role = Role::kCheckBox;
	node->states |= kit::accessibility::kCheckable;
	// Any value other than off counts as checked.
	if (Value() != B_CONTROL_OFF)
		node->states |= kit::accessibility::kChecked;
}

void BRadioButton::kit_DescribeAccessible(Node* node) const
{
	BControl::kit_DescribeAccessible(node);
	node->role = Role::kRadioButton;
	node->states |= kit::accessibility::kCheckable;
	if (Value() != B_CONTROL_OFF)
		node->states |= kit::accessibility::kChecked;
	// The radio buttons of one parent turn each other off: they are one set.
	if (Parent() != nullptr)
		node->group = Parent()->kit_Token();
}

void BStringView::kit_DescribeAccessible(Node* node) const
{
	node->role = Role::kLabel;
	node->name = Text();
}

void BStatusBar::kit_DescribeAccessible(Node* node) const
{
	node->role = Role::kProgressBar;
	// The text goes into the description; the name is left as the caller had it.
	node->description = Text();
	// The value stays (0 while the end is unknown), so the bar keeps its interfaces.
	node->hasValue = true;
	node->minimum = 0;
	node->maximum = MaxValue();
	// MaxValue is still reported here, but the current value is withheld because it would mean
	// nothing.
	if (IsIndeterminate()) {
		node->states |= kit::accessibility::kIndeterminate;
		node->value = 0;
	} else {
		node->value = CurrentValue();
	}
}

void BBox::kit_DescribeAccessible(Node* node) const
{
	node->role = Role::kPanel;
	node->name = Label() != nullptr ? Label() : "";
}

void BWindow::kit_DescribeAccessible(kit::accessibility::WindowSnapshot* window) const
{
	// Either a modal look or one of the modal feels is enough to make the window a dialog.
	bool modal = Look() == B_MODAL_WINDOW_LOOK || Feel() == B_MODAL_APP_WINDOW_FEEL
		|| Feel() == B_MODAL_SUBSET_WINDOW_FEEL || Feel() == B_MODAL_ALL_WINDOW_FEEL;
	window->role = modal ? Role::kDialog : Role::kFrame;
	window->name = Title();
	if (modal)
		window->states |= kit::accessibility::kModal;
	if ((Flags() & B_NOT_RESIZABLE) == 0)
		window->states |= kit::accessibility::kResizable;
}
