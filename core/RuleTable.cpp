/*
 * Cuts the text down to its complete rules once, in the constructor, and records where each line
 * starts; lookups then slice that text without copying it. The views handed out point into fText,
 * so they last no longer than the table.
 */
#include "core/RuleTable.h"

#include <algorithm>
#include <cstring>

namespace core {

RuleTable::RuleTable(std::string text) : fText(std::move(text))
{
	// The zero byte is dealt with first, or a newline after it would count as ending a rule.
	const size_t end = std::min(fText.find('\0'), fText.size());
	fText.resize(end);
	const size_t lastNewline = fText.rfind('\n');
	if (lastNewline == std::string::npos)
		return;
	fText.resize(lastNewline + 1);
	const size_t count = size_t(std::count(fText.begin(), fText.end(), '\n'));
	// One entry more than there are rules, so the last rule's end is found like the others:
	// "a\tb\n\nc\n" gives 0, 4, 5, 7, and rule 1 has 5 - 1 - 4 = 0 bytes.
	fStarts.reserve(count + 1);
	fStarts.push_back(0);
	const char* begin = fText.data();
	const char* at = begin;
	const char* stop = begin + fText.size();
	while (const void* found = std::memchr(at, '\n', size_t(stop - at))) {
		at = static_cast<const char*>(found) + 1;
		fStarts.push_back(uint32_t(at - begin));
	}
}

std::string_view RuleTable::Line(int32 rule) const
{
	const size_t start = fStarts[size_t(rule)];
	return std::string_view(fText).substr(start, fStarts[size_t(rule) + 1] - 1 - start);
}

bool RuleTable::Field(int32 rule, int32 field, std::string_view* value) const
{
	if (rule < 0 || rule >= CountRules() || field < 0)
		return false;
	std::string_view line = Line(rule);
	for (int32 i = 0; i < field; i++) {
		const size_t tab = line.find('\t');
		if (tab == std::string_view::npos)
			return false;
		line.remove_prefix(tab + 1);
	}
	*value = line.substr(0, line.find('\t'));
	return true;
}

std::string_view RuleTable::FieldOr(int32 rule, int32 field) const
{
	std::string_view value;
	return Field(rule, field, &value) ? value : std::string_view();
}

int32 RuleTable::CountFields(int32 rule) const
{
	if (rule < 0 || rule >= CountRules())
		return 0;
	const std::string_view line = Line(rule);
	return int32(std::count(line.begin(), line.end(), '\t')) + 1;
}

}  // namespace core
