// The rules file "quindral.rules": one rule per line, fields separated by tabs.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

#include "core/RuleTable.h"
#include "kit/app/Message.h"
#include "kit/storage/Path.h"

namespace core {

/// The rules message holds "rules", one field name per rule in file order ("rule[0]",
/// "rule[1]", …), and under each name the rule's fields as strings.
///
/// ASettingsView wraps these:
///   LoadRules():          fRules = RulesFile::LoadTable()
///   ChangeSettingsRule(): if (RulesFile::CopyRule(*fRules, fCurrentRule, fSettings))
///                             window->ChangeSettings(fSettings)
///   a rule button's label: RulesFile::Label(description, variation)
///   fCurrentRule before any rule matches: kNoRule
class RulesFile {
public:
	/// The panel's current rule when no offered rule matches the settings record.
	static constexpr int32 kNoRule = -1;
	/// The longest rule label, in bytes.
	static constexpr size_t kMaxLabelBytes = 1023;

	/// Reads the rules file anew. When it cannot be opened for reading the default rule is
	/// used, and the file is written with the default text, whole or not at all, only if
	/// nothing exists at its path (an unreadable file is left alone). Only a regular file
	/// of at most kMaxRulesBytes is read; anything else (a FIFO, a device) gives the
	/// default rule and is left alone. Never null.
	static std::unique_ptr<BMessage> Load();
	/// The same rules as a table of the file's text, read in one go: what the settings
	/// panel uses, so that a file of thousands of rules costs only its text. Never null.
	static std::unique_ptr<RuleTable> LoadTable();

	/// Adds the rules of a file's text to rules: each line ended by a newline is a rule,
	/// cut at every tab; what follows the last newline is not a rule, and a zero byte ends
	/// the text.
	static void Parse(const char* text, size_t size, BMessage* rules);

	/// The default file text: the default rule's fields joined by tabs, and a newline.
	static std::string DefaultText();

	/// The rules file's path, looked up anew each time.
	static status_t Locate(BPath* path);

	/// Copies rule `index` of rules into settings: removes the five rule fields and adds
	/// the rule's description, variation, MIME type, extension and command words. When
	/// index names no rule, or the rule has fewer than five fields, the record keeps its
	/// rule fields as they are. False (and nothing done) when either message is null;
	/// true when the record is to be handed to QuindralWindow::ChangeSettings.
	static bool CopyRule(const BMessage* rules, int32 index, BMessage* settings);
	static bool CopyRule(const RuleTable& rules, int32 index, BMessage* settings);

	/// The field name of rule `index` ("rule[k]"), or null when there is none.
	static const char* RuleName(const BMessage& rules, int32 index);

	/// Whether the panel offers rule `index`: it has at least five fields and something
	/// (a broken link included) exists at its compressor path.
	static bool IsOffered(const BMessage& rules, int32 index);
	/// The same test on a compressor path of a rule.
	static bool IsOfferedCompressor(std::string_view compressor);

	/// A rule button's label: "description [variation]", or the description alone when
	/// the variation is empty; longer than kMaxLabelBytes it is cut at a character
	/// boundary and ends in "…", within kMaxLabelBytes.
	static std::string Label(const char* description, const char* variation);
	static std::string Label(std::string_view description, std::string_view variation);
};

}  // namespace core
