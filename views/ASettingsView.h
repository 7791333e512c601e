// The settings panel: a title, one radio button per usable rule in a framed box, the
// close-window check box and an Accept button that hands the edited copy to the window.
#pragma once

#include <memory>
#include <vector>

#include "core/RulesFile.h"
#include "views/AView.h"

class ARuleList;
class BBox;
class BCheckBox;
class BMessage;

class ASettingsView : public AView {
public:
	/// Copies settings (null gives an empty copy), reads the rules file and lays the panel
	/// out at its final preferred size. The rule matching the copy's "file description"
	/// and "file variation" is marked; with none, fCurrentRule is RulesFile::kNoRule.
	explicit ASettingsView(BMessage* settings);
	~ASettingsView() override;

	/// MSG_CLOSE_WINDOW_TOGGLED, MSG_RULE_CHOSEN and MSG_ACCEPT; the rest goes to BView.
	void MessageReceived(BMessage* message) override;
	/// Makes the panel the target of its rule buttons, check box and Accept button.
	void AttachedToWindow() override;
	/// From the preferred width up, keeps the box's and the button's right edges 3 from
	/// the panel's right edge.
	void FrameResized(float width, float height) override;
	/// Lays the panel out again, as it was made, as its texts measure now.
	void kit_ScaleChanged() override;

	/// The rules read anew from the rules file (or the default rule); never null.
	std::unique_ptr<core::RuleTable> LoadRules();
	/// Copies the current rule into fSettings and hands fSettings to the window. With no
	/// current rule the copy keeps the rule it came with.
	void ChangeSettingsRule();
	/// Repaints the icon area now (outside Draw), in the stripe and view colours.
	void RedrawIcon();

	std::unique_ptr<core::RuleTable> fRules;
	int32 fCurrentRule = core::RulesFile::kNoRule;
	BBox* fRuleBox = nullptr;
	BCheckBox* fCloseWindowBox = nullptr;
	/// The rules, when there are too many for a radio button each (then the box holds
	/// only this list); null otherwise. Owned by the box.
	ARuleList* fRuleList = nullptr;

private:
	void LayOut();
	void GrowPreferredSize(BRect frame);
	void AddRuleButtons(const BFont& itemFont);
	void AddRuleList(const BFont& itemFont, std::vector<int32> offered, const char* description,
		const char* variation);
	void PlaceRules(float firstTop, float* bottom, float* widest);
	float RuleListWidth() const;
};
