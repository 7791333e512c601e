// What a window shows screen readers, taken from its views on the headless display.
#include "kit/interface/accessibility/AccessibleNode.h"

#include <functional>

#include "kit/app/Messenger.h"
#include "kit/interface/Alert.h"
#include "kit/interface/Box.h"
#include "kit/interface/Button.h"
#include "kit/interface/CheckBox.h"
#include "kit/interface/ControlsTestSupport.h"
#include "kit/interface/RadioButton.h"
#include "kit/interface/StatusBar.h"
#include "kit/interface/StringView.h"
#include "kit/interface/accessibility/Accessibility.h"

namespace kit::testing {
namespace {

using accessibility::ChildPlacement;
using accessibility::Node;
using accessibility::Role;
using accessibility::WindowSnapshot;

class TreeSnapshotTest : public ControlsTest {
protected:
	// Waits until the window has handled its pending messages, then holds its lock so that the
	// views cannot change during the walk.
	WindowSnapshot Take()
	{
		WaitIdle(fWindow);
		fWindow->Lock();
		WindowSnapshot snapshot = accessibility::TakeSnapshot(*fWindow);
		fWindow->Unlock();
		return snapshot;
	}
};

// Searches depth first. The result points into nodes, so the snapshot must outlive it; null means
// that no node has the token.
const Node* FindNode(const std::vector<Node>& nodes, int32 token)
{
	for (const Node& node : nodes) {
		if (node.token == token)
			return &node;
		if (const Node* found = FindNode(node.children, token))
			return found;
	}
	return nullptr;
}

// A view that describes itself as the test says.
class DescribedView : public BView {
public:
	// The callback runs during each snapshot, after the walk has filled in token, bounds and
	// kEnabled, and may overwrite them.
	DescribedView(BRect frame, std::function<void(Node*)> describe)
		: BView(frame, "", B_FOLLOW_LEFT | B_FOLLOW_TOP, B_WILL_DRAW),
		  fDescribe(std::move(describe))
	{
	}
	void kit_DescribeAccessible(Node* node) const override { fDescribe(node); }

private:
	std::function<void(Node*)> fDescribe;
};

// Builds one control of each kind in different states and compares each node with a table, then
// checks grouping and bounds.
TEST_F(TreeSnapshotTest, ControlsDescribeThemselves)
{
	auto* stop = Add(new BButton(BRect(10, 10, 90, 34), "", "Stop", nullptr));
	auto* off = Add(new BButton(BRect(100, 10, 180, 34), "", "Accept", nullptr));
	// The window runs its own thread, so its views are changed only under its lock.
	fWindow->Lock();
	off->SetEnabled(false);
	fWindow->Unlock();
	auto* check = Add(new BCheckBox(BRect(10, 40, 150, 60), "", "Close window", nullptr));
	fWindow->Lock();
	check->SetValue(B_CONTROL_ON);
	fWindow->Unlock();
	auto* box = Add(new BBox(BRect(10, 70, 200, 150)));
	fWindow->Lock();
	box->SetLabel("Rules");
	auto* first = new BRadioButton(BRect(8, 16, 150, 34), "", "First", nullptr);
	auto* second = new BRadioButton(BRect(8, 40, 150, 58), "", "Second", nullptr);
	box->AddChild(first);
	box->AddChild(second);
	// Turned on after both buttons are in the box, so the table expects First unchecked and Second
	// checked.
	second->SetValue(B_CONTROL_ON);
	fWindow->Unlock();
	auto* text = Add(new BStringView(BRect(10, 160, 200, 175), "", "Creating archive: a.zip"));
	auto* hidden = Add(new BStringView(BRect(10, 180, 200, 195), "", "hidden"));
	fWindow->Lock();
	hidden->Hide();
	fWindow->Unlock();

	WindowSnapshot snapshot = Take();
	EXPECT_EQ(snapshot.role, Role::kFrame);
	EXPECT_EQ(snapshot.name, "controls");
	EXPECT_EQ(snapshot.token, fWindow->kit_Token());
	EXPECT_TRUE(snapshot.shown);
	EXPECT_EQ(snapshot.x, 100);
	// The snapshot adds 1 to the frame's width, so 320 pixels stand for a BRect whose Width() is
	// 319.
	EXPECT_EQ(snapshot.width, 320);
	// The background view is a plain container holding the rest.
	ASSERT_EQ(snapshot.children.size(), 1u);
	EXPECT_EQ(snapshot.children[0].role, Role::kFiller);

	// One row per view. The states are compared as a whole, so an unexpected extra bit fails as
	// well as a missing one.
	struct Expected {
		const BView* view;
		Role role;
		const char* name;
		uint32 states;
	} const cases[] = {
		{stop, Role::kPushButton, "Stop", accessibility::kEnabled | accessibility::kFocusable},
		{off, Role::kPushButton, "Accept", 0},
		{check, Role::kCheckBox, "Close window",
			accessibility::kEnabled | accessibility::kFocusable | accessibility::kCheckable
				| accessibility::kChecked},
		{box, Role::kPanel, "Rules", accessibility::kEnabled},
		{first, Role::kRadioButton, "First",
			accessibility::kEnabled | accessibility::kFocusable | accessibility::kCheckable},
		{second, Role::kRadioButton, "Second",
			accessibility::kEnabled | accessibility::kFocusable | accessibility::kCheckable
				| accessibility::kChecked},
		{text, Role::kLabel, "Creating archive: a.zip", accessibility::kEnabled},
	};
	// Nodes are looked up by token, so the table does not depend on their place in the tree.
	for (const Expected& c : cases) {
		const Node* node = FindNode(snapshot.children, c.view->kit_Token());
		ASSERT_NE(node, nullptr) << c.name;
		EXPECT_EQ(node->role, c.role) << c.name;
		EXPECT_EQ(node->name, c.name);
		EXPECT_EQ(node->states, c.states) << c.name;
		// Panels and labels offer no action. The disabled button still lists "click"; the refusal
		// comes when the action is performed.
		bool control = c.role != Role::kPanel && c.role != Role::kLabel;
		EXPECT_EQ(node->actions,
			control ? std::vector<std::string>{"click"} : std::vector<std::string>{})
			<< c.name;
	}
	// A hidden view has no node at all, not a node with a hidden state.
	EXPECT_EQ(FindNode(snapshot.children, hidden->kit_Token()), nullptr);

	// The radio buttons of one box are one set; their bounds are in window coordinates.
	const Node* radio = FindNode(snapshot.children, second->kit_Token());
	// The group is the parent's token, which here is the box.
	EXPECT_EQ(radio->group, box->kit_Token());
	EXPECT_EQ(FindNode(snapshot.children, first->kit_Token())->group, box->kit_Token());
	fWindow->Lock();
	BRect frame = second->kit_ConvertToWindow(second->Bounds());
	fWindow->Unlock();
	// The cast truncates where the snapshot rounds; the two agree for whole coordinates such as
	// these.
	EXPECT_EQ(radio->x, int32(frame.left));
	EXPECT_EQ(radio->y, int32(frame.top));
	EXPECT_EQ(radio->width, int32(frame.Width()) + 1);
	EXPECT_EQ(radio->height, int32(frame.Height()) + 1);
}

// The bar's text becomes the description and its numbers the value: 50 in the range from 0 to 200.
TEST_F(TreeSnapshotTest, StatusBarIsAProgressBarWithItsValue)
{
	auto* bar = Add(new BStatusBar(BRect(10, 10, 200, 30), "progress"));
	fWindow->Lock();
	bar->SetMaxValue(200);
	bar->SetTo(50, "50 of 200 kB");
	fWindow->Unlock();
	WindowSnapshot determinate = Take();
	const Node* node = FindNode(determinate.children, bar->kit_Token());
	ASSERT_NE(node, nullptr);
	EXPECT_EQ(node->role, Role::kProgressBar);
	EXPECT_EQ(node->description, "50 of 200 kB");
	EXPECT_TRUE(node->hasValue);
	EXPECT_EQ(node->value, 50);
	EXPECT_EQ(node->minimum, 0);
	EXPECT_EQ(node->maximum, 200);
	EXPECT_EQ(node->states & accessibility::kIndeterminate, 0u);

	fWindow->Lock();
	bar->SetIndeterminate(true);
	fWindow->Unlock();
	WindowSnapshot pulsing = Take();
	// Looked up again in the new snapshot, since the earlier pointer leads into determinate.
	node = FindNode(pulsing.children, bar->kit_Token());
	ASSERT_NE(node, nullptr);
	EXPECT_NE(node->states & accessibility::kIndeterminate, 0u);
	// An indeterminate bar still has a value, reported as 0 and not as the 50 it stood at before.
	EXPECT_TRUE(node->hasValue);
	EXPECT_EQ(node->value, 0);
}

// Checks the two ways in which children leave their node: a view without a role gives way to them,
// and kAfter puts them behind it as siblings.
TEST_F(TreeSnapshotTest, PlacementHoistsAndOmits)
{
	// Not exposed: its label takes its place. A switch: its label names it and is left
	// out, the rest follows it.
	auto* hollow =
		Add(new DescribedView(BRect(0, 0, 100, 40), [](Node* node) { node->role = Role::kNone; }));
	// Holds the label and the panel only until the view that describes itself as a switch exists.
	auto* toggle = Add(new DescribedView(BRect(0, 50, 100, 150), [](Node*) {}));
	fWindow->Lock();
	auto* inner = new BStringView(BRect(0, 0, 50, 15), "", "inner");
	hollow->AddChild(inner);
	auto* label = new BStringView(BRect(0, 0, 50, 15), "", "Show settings");
	auto* panel = new BBox(BRect(0, 20, 100, 90));
	toggle->AddChild(label);
	toggle->AddChild(panel);
	fWindow->Unlock();
	// The callback must name the label to omit, so the label's token has to be known before
	// replaced is made.
	int32 labelToken = label->kit_Token();
	auto* replaced = new DescribedView(BRect(0, 50, 100, 150), [labelToken](Node* node) {
		node->role = Role::kToggleButton;
		node->name = "Show settings";
		node->omitted = {labelToken};
		node->placement = ChildPlacement::kAfter;
	});
	fWindow->Lock();
	// Both children are taken out first, since they are to live on under replaced after toggle is
	// deleted.
	toggle->RemoveChild(label);
	toggle->RemoveChild(panel);
	toggle->RemoveSelf();
	delete toggle;
	fBackground->AddChild(replaced);
	replaced->AddChild(label);
	replaced->AddChild(panel);
	fWindow->Unlock();

	WindowSnapshot snapshot = Take();
	const std::vector<Node>& top = snapshot.children.at(0).children;
	// hollow gives way to inner, then come replaced and, because of kAfter, its panel. The omitted
	// label makes no fourth entry.
	ASSERT_EQ(top.size(), 3u);
	EXPECT_EQ(top[0].token, inner->kit_Token());
	EXPECT_EQ(top[1].token, replaced->kit_Token());
	EXPECT_TRUE(top[1].children.empty());
	EXPECT_EQ(top[2].token, panel->kit_Token());
	EXPECT_EQ(FindNode(snapshot.children, label->kit_Token()), nullptr);
	EXPECT_EQ(FindNode(snapshot.children, hollow->kit_Token()), nullptr);
}

// A view can hold its window's focus while another window has the keyboard; the snapshot reports
// it only once the window is active.
TEST_F(TreeSnapshotTest, FocusOnlyInTheActiveWindow)
{
	auto* stop = Add(new BButton(BRect(10, 10, 90, 34), "", "Stop", nullptr));
	fWindow->Lock();
	// Done while the window is inactive, so the first snapshot has a focused view but must not
	// tell of it.
	stop->MakeFocus(true);
	fWindow->Unlock();
	WindowSnapshot inactive = Take();
	EXPECT_EQ(inactive.focus, 0);
	EXPECT_EQ(FindNode(inactive.children, stop->kit_Token())->states & accessibility::kFocused, 0u);

	fWindow->Activate();
	// Take waits for the window to go idle, so the activation has been handled when the picture is
	// made.
	WindowSnapshot active = Take();
	EXPECT_NE(active.states & accessibility::kActive, 0u);
	EXPECT_EQ(active.focus, stop->kit_Token());
	EXPECT_NE(FindNode(active.children, stop->kit_Token())->states & accessibility::kFocused, 0u);
}

// Sends the same action to an enabled and a disabled control, by view and window token as the
// bridge's host interface names them.
TEST_F(TreeSnapshotTest, ActionsArriveAsMessagesToTheView)
{
	auto* check =
		Add(new BCheckBox(BRect(10, 40, 150, 60), "", "Close window", new BMessage(kTestMessage)));
	auto* off = Add(new BButton(BRect(100, 10, 180, 34), "", "Accept", new BMessage(kTestMessage)));
	fWindow->Lock();
	off->SetEnabled(false);
	fWindow->Unlock();
	// The casts give both elements one type, without which the braced list could not be looped
	// over.
	for (BView* view : {static_cast<BView*>(check), static_cast<BView*>(off)}) {
		BMessage act(accessibility::kMsgPerformAction);
		// Index 0 is "click", the only action a control lists.
		act.AddInt32("index", 0);
		BMessenger::kit_FromTokens(view->kit_Token(), fWindow->kit_Token()).SendMessage(&act);
	}
	// A disabled control does nothing; the check box toggles and tells its target, in a
	// message queued while the window handled the action (Received waits once more).
	WaitIdle(fWindow);
	std::vector<BMessage> received = fWindow->Received();
	// Exactly one message: the check box reports its new value, and the disabled button stays
	// silent although it has a message too.
	ASSERT_EQ(received.size(), 1u);
	EXPECT_EQ(Int32Of(received[0], "be:value"), B_CONTROL_ON);
	fWindow->Lock();
	EXPECT_EQ(check->Value(), B_CONTROL_ON);
	fWindow->Unlock();
}

// Runs without the fixture, so it selects the headless display itself before it makes a window.
TEST(AlertSnapshotTest, AnAlertIsNamedByItsTextAndReadsItFirst)
{
	UseHeadlessDisplay();
	auto* alert = new BAlert("title", "Stop the job?", "Stop", "Keep going");
	WindowSnapshot snapshot = accessibility::TakeSnapshot(*alert);
	EXPECT_EQ(snapshot.role, Role::kAlert);
	// The name is the question, not the window title "title", which says nothing to a listener.
	EXPECT_EQ(snapshot.name, "Stop the job?");
	EXPECT_NE(snapshot.states & accessibility::kModal, 0u);
	// The text comes before the two buttons, so a reader that goes through the children in order
	// speaks the question first.
	ASSERT_EQ(snapshot.children.size(), 3u);
	EXPECT_EQ(snapshot.children[0].role, Role::kLabel);
	EXPECT_EQ(snapshot.children[0].name, "Stop the job?");
	EXPECT_EQ(snapshot.children[1].name, "Stop");
	EXPECT_EQ(snapshot.children[2].name, "Keep going");
	// A window is ended with Quit, not with delete.
	alert->Quit();
}

}  // namespace
}  // namespace kit::testing
