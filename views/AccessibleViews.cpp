// How the main window's views describe themselves to screen readers.
#include "kit/interface/StringView.h"
#include "kit/interface/accessibility/AccessibleNode.h"
#include "views/ACompressView.h"
#include "views/ASettingsSwitch.h"
#include "views/AView.h"

using kit::accessibility::Node;
using kit::accessibility::Role;

void AView::kit_DescribeAccessible(Node* node) const
{
	node->role = Role::kPanel;
	if (fTitle != nullptr) {
		node->name = fTitle->Text();
		node->labelledBy = fTitle->kit_Token();
	}
}

void ACompressView::kit_DescribeAccessible(Node* node) const
{
	AView::kit_DescribeAccessible(node);
	node->live = true;
}

void ASettingsSwitch::kit_DescribeAccessible(Node* node) const
{
	node->role = Role::kToggleButton;
	node->states = kit::accessibility::kEnabled | kit::accessibility::kExpandable;
	if ((Flags() & B_NAVIGABLE) != 0)
		node->states |= kit::accessibility::kFocusable;
	if (fExpanded)
		node->states |= kit::accessibility::kExpanded;
	node->actions = {"click"};
	if (fTitle != nullptr) {
		node->name = fTitle->Text();
		node->omitted.push_back(fTitle->kit_Token());
	}
	// The switch only looks like a strip above the panel it shows.
	node->placement = kit::accessibility::ChildPlacement::kAfter;
}

void ASettingsSwitch::kit_PerformAccessibleAction(int32 index)
{
	// Hiding the last thing in the window closes it; on this thread that does not return.
	if (index == 0)
		Invoke();
}
