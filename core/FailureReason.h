// What a failed compressor's output says went wrong, in one line for the user.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "kit/kernel/OS.h"

namespace core {

class FailureReason {
public:
	/// A line that may say what went wrong: it carries a word of failure ("warning",
	/// "error", "cannot", "could not", "denied", …) or starts with the program's own name
	/// (the usual "zip warning: …", "tar: …"). program is the compressor's leaf name.
	static bool IsNotable(std::string_view line, std::string_view program);
	/// A closing count of the work done ("files/entries read: 1 (3 bytes) skipped: 1
	/// (3 bytes)"): two numbers or more and no word of failure.
	static bool IsSummary(std::string_view line);
	/// Whether line names the entry as the compressor was given it (or without the "./"
	/// that protects a leading dash), or a path inside it, standing apart from the text
	/// around it.
	static bool NamesEntry(std::string_view line, std::string_view entry);

	/// The reason: the first notable line that names one of entries (standard error's
	/// before standard output's), else the last line of standard error, else the last
	/// line of standard output that is no summary; "" when the compressor said nothing.
	static std::string Choose(const image_output& output, const std::vector<std::string>& entries);
};

}  // namespace core
