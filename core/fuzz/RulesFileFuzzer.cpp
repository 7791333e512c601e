// Feeds arbitrary bytes to the rules file reader and checks what it made of them.
#include <cstdlib>
#include <string>
#include <string_view>

#include "core/RulesFile.h"

// Rebuilds the input's lines by joining each rule's values with tabs and aborts on a difference,
// which the fuzzer reports as a crash. For "a, tab, b, newline, c" it expects one rule with values
// a and b.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
	BMessage rules;
	core::RulesFile::Parse(reinterpret_cast<const char*>(data), size, &rules);

	std::string_view text(reinterpret_cast<const char*>(data), size);
	text = text.substr(0, text.find('\0'));
	int32 index = 0;
	const char* name;
	for (; rules.FindString("rules", index, &name) == B_OK; index++) {
		if (std::string(name) != "rule[" + std::to_string(index) + "]")
			abort();
		size_t newline = text.find('\n');
		if (newline == std::string_view::npos)
			abort();
		std::string joined;
		const char* value;
		for (int32 i = 0; rules.FindString(name, i, &value) == B_OK; i++)
			joined += (i > 0 ? "\t" : "") + std::string(value);
		if (joined != text.substr(0, newline))
			abort();
		text.remove_prefix(newline + 1);
	}
	// Text without a closing newline may remain, but a whole line left here means Parse dropped
	// it.
	if (text.find('\n') != std::string_view::npos)
		abort();
	return 0;
}
