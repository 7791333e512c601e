// The rules of a rules file kept as the file's text and where each line starts, so that a
// file of any length costs little more than its text.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "kit/support/SupportDefs.h"

namespace core {

/// Rule k is line k of the text; its fields are the line cut at every tab. The text is
/// read as the rules file's format says: each line ended by a newline is a rule, what
/// follows the last newline is not, and a zero byte ends the text.
class RuleTable {
public:
	RuleTable() = default;
	/// Takes the text (at most 4 GiB).
	explicit RuleTable(std::string text);

	int32 CountRules() const { return int32(fStarts.empty() ? 0 : fStarts.size() - 1); }
	/// Field `field` of rule `rule`; false when either is out of range.
	bool Field(int32 rule, int32 field, std::string_view* value) const;
	/// The same, empty when missing.
	std::string_view FieldOr(int32 rule, int32 field) const;
	int32 CountFields(int32 rule) const;

private:
	std::string_view Line(int32 rule) const;

	std::string fText;
	// Where each rule's line starts, and one past the last rule's newline.
	std::vector<uint32_t> fStarts;
};

}  // namespace core
