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

constexpr const char* kRuleFields[] = {
	"file description", "file variation", "file mime type", "file extension"};

std::string RuleFieldName(int32 index)
{
	return "rule[" + std::to_string(index) + "]";
}

void AddRule(BMessage* rules, int32 index, std::string_view line)
{
	std::string name = RuleFieldName(index);
	rules->AddString("rules", name);
	size_t start = 0;
	for (;;) {
		size_t tab = line.find('\t', start);
		rules->AddString(name.c_str(), std::string(line.substr(start, tab - start)));
		if (tab == std::string_view::npos)
			break;
		start = tab + 1;
	}
}

void AddDefaultRule(BMessage* rules)
{
	std::string name = RuleFieldName(0);
	rules->AddString("rules", name);
	for (const char* field : kDefaultRule)
		rules->AddString(name.c_str(), field);
}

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
	BPath path;
	if (Locate(&path) != B_OK) {
		AddDefaultRule(rules.get());
		return rules;
	}

	BFile file(path.Path(), B_READ_ONLY);
	if (file.InitCheck() == B_OK) {
		std::string text;
		if (ReadWholeFile(file, kMaxRulesBytes, &text))
			Parse(text.data(), text.size(), rules.get());
		else
			AddDefaultRule(rules.get());
		return rules;
	}

	AddDefaultRule(rules.get());
	MakeConfigFolder(path);
	// Only where nothing is (a file that exists but cannot be read is the user's to fix),
	// and whole or not at all: a part of it would read as other rules.
	std::string text = DefaultText();
	kit::CreateFileWhole(path.Path(), text.data(), text.size());
	return rules;
}

void RulesFile::Parse(const char* text, size_t size, BMessage* rules)
{
	std::string_view rest(text, size);
	rest = rest.substr(0, rest.find('\0'));
	int32 index = 0;
	for (;;) {
		size_t newline = rest.find('\n');
		if (newline == std::string_view::npos)
			break;
		AddRule(rules, index++, rest.substr(0, newline));
		rest.remove_prefix(newline + 1);
	}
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

	for (const char* field : kRuleFields)
		settings->RemoveName(field);
	settings->RemoveName("arg_v");

	const char* value = nullptr;
	for (int32 i = 0; i < 4; i++) {
		rules->FindString(name, i, &value);
		settings->AddString(kRuleFields[i], value);
	}
	for (int32 i = 4; rules->FindString(name, i, &value) == B_OK; i++)
		settings->AddString("arg_v", value);
	return true;
}

bool RulesFile::IsOffered(const BMessage& rules, int32 index)
{
	const char* name = RuleName(rules, index);
	const char* compressor = nullptr;
	if (name == nullptr || rules.FindString(name, 4, &compressor) != B_OK)
		return false;
	BEntry entry;
	return entry.SetTo(compressor, false) == B_OK && entry.Exists();
}

std::string RulesFile::Label(const char* description, const char* variation)
{
	std::string label = description ? description : "";
	if (variation != nullptr && variation[0] != '\0') {
		label += " [";
		label += variation;
		label += "]";
	}
	return CutWithEllipsis(label, kMaxLabelBytes);
}

}  // namespace core
