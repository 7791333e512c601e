/*
 * Turns the tab-separated rules file into rules in two forms: a RuleTable over the text, or a
 * BMessage that AddRules fills from such a table, so that both split lines alike. A missing or
 * unreadable file leads to the built-in default rule. CopyRule then carries one rule into a
 * settings record, the first four fields under names of their own and the rest as "arg_v" words,
 * while IsOffered and Label serve the display of a rule.
 */
#include "core/RulesFile.h"

#include <cstring>
#include <string_view>

#include "core/ConfigLocation.h"
#include "core/DefaultRule.h"
#include "core/FileContents.h"
#include "core/Utf8Cut.h"
#include "kit/storage/Entry.h"
#include "kit/storage/File.h"
#include "kit/storage/FileReplacement.h"

namespace core {

namespace {

constexpr const char* kRuleFields[] = {"file description", "file variation", "file mime type",
	"file extension"};

std::string RuleFieldName(int32 index)
{
	return "rule[" + std::to_string(index) + "]";
}

void AddRules(const RuleTable& table, BMessage* rules)
{
	std::string name;
	for (int32 k = 0; k < table.CountRules(); k++) {
		name = RuleFieldName(k);
		rules->AddString("rules", name);
		std::string_view value;
		for (int32 i = 0; table.Field(k, i, &value); i++)
			rules->AddString(name.c_str(), std::string(value));
	}
}

// Zero for a field of another type than string, so that CopyRule can take the count as the number
// of strings it will find.
int32 CountValues(const BMessage& message, const char* name)
{
	int32 count = 0;
	type_code type;
	if (message.GetInfo(name, &type, &count) != B_OK || type != B_STRING_TYPE)
		return 0;
	return count;
}

}  // namespace

std::unique_ptr<BMessage> RulesFile::Load()
{
	auto rules = std::make_unique<BMessage>();
	const std::unique_ptr<RuleTable> table = LoadTable();
	AddRules(*table, rules.get());
	return rules;
}

std::unique_ptr<RuleTable> RulesFile::LoadTable()
{
	BPath path;
	if (Locate(&path) != B_OK)
		return std::make_unique<RuleTable>(DefaultText());

	BFile file(path.Path(), B_READ_ONLY);
	// Once the file opens, nothing is written: refused content gives the default rule in memory
	// only, and an empty file gives a table without rules.
	if (file.InitCheck() == B_OK) {
		std::string text;
		if (ReadWholeFile(file, kMaxRulesBytes, &text))
			return std::make_unique<RuleTable>(std::move(text));
		return std::make_unique<RuleTable>(DefaultText());
	}

	// The folder comes first because the file is created inside it. The default rule is returned
	// even when the file cannot be written.
	MakeConfigFolder(path);
	// Only where nothing is (a file that exists but cannot be read is the user's to fix),
	// and whole or not at all: a part of it would read as other rules.
	std::string text = DefaultText();
	kit::CreateFileWhole(path.Path(), text.data(), text.size());
	return std::make_unique<RuleTable>(std::move(text));
}

void RulesFile::Parse(const char* text, size_t size, BMessage* rules)
{
	AddRules(RuleTable(std::string(text, size)), rules);
}

std::string RulesFile::DefaultText()
{
	std::string text;
	for (size_t i = 0; i < kDefaultRuleFieldCount; i++) {
		if (i > 0)
			text += '\t';
		text += kDefaultRule[i];
	}
	text += '\n';
	return text;
}

status_t RulesFile::Locate(BPath* path)
{
	return LocateConfigFile(B_COMMON_ETC_DIRECTORY, kRulesFileName, path);
}

const char* RulesFile::RuleName(const BMessage& rules, int32 index)
{
	const char* name = nullptr;
	if (index < 0 || rules.FindString("rules", index, &name) != B_OK)
		return nullptr;
	return name;
}

bool RulesFile::CopyRule(const BMessage* rules, int32 index, BMessage* settings)
{
	if (rules == nullptr || settings == nullptr)
		return false;
	const char* name = RuleName(*rules, index);
	// Only a complete rule replaces the record's: the archive naming and the compressor
	// run need all five fields.
	if (name == nullptr || CountValues(*rules, name) < 5)
		return true;

	// The old values go first because AddString appends: words of the previous command would
	// otherwise stay in front of the new ones.
	for (const char* field : kRuleFields)
		settings->RemoveName(field);
	settings->RemoveName("arg_v");

	const char* value = nullptr;
	// At least five strings were counted above, so these four lookups find a value without a
	// check. The loop after them has no known end and stops at the first index without one.
	for (int32 i = 0; i < 4; i++) {
		rules->FindString(name, i, &value);
		settings->AddString(kRuleFields[i], value);
	}
	for (int32 i = 4; rules->FindString(name, i, &value) == B_OK; i++)
		settings->AddString("arg_v", value);
	return true;
}

bool RulesFile::CopyRule(const RuleTable& rules, int32 index, BMessage* settings)
{
	if (settings == nullptr)
		return false;
	// CountFields gives 0 for an index out of range, so this one test also covers kNoRule.
	if (rules.CountFields(index) < 5)
		return true;
	for (const char* field : kRuleFields)
		settings->RemoveName(field);
	settings->RemoveName("arg_v");
	std::string_view value;
	for (int32 i = 0; i < 4; i++)
		settings->AddString(kRuleFields[i], std::string(rules.FieldOr(index, i)));
	for (int32 i = 4; rules.Field(index, i, &value); i++)
		settings->AddString("arg_v", std::string(value));
	return true;
}

bool RulesFile::IsOffered(const BMessage& rules, int32 index)
{
	const char* name = RuleName(rules, index);
	const char* compressor = nullptr;
	// Index 4 is the fifth field, the first word of the command; when it is found, the four before
	// it exist too.
	if (name == nullptr || rules.FindString(name, 4, &compressor) != B_OK)
		return false;
	return IsOfferedCompressor(compressor);
}

bool RulesFile::IsOfferedCompressor(std::string_view compressor)
{
	BEntry entry;
	// With false a symbolic link is not followed, so it is the link itself that has to exist.
	return entry.SetTo(std::string(compressor).c_str(), false) == B_OK && entry.Exists();
}

std::string RulesFile::Label(const char* description, const char* variation)
{
	return Label(std::string_view(description ? description : ""),
		std::string_view(variation ? variation : ""));
}

std::string RulesFile::Label(std::string_view description, std::string_view variation)
{
	std::string label(description);
	if (!variation.empty()) {
		label += " [";
		label += variation;
		label += "]";
	}
	// The cut comes after the variation is joined on, so an overlong label loses its variation
	// before its description.
	return CutWithEllipsis(label, kMaxLabelBytes);
}

}  // namespace core
