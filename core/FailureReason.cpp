#include "core/FailureReason.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <string>

namespace core {

namespace {

constexpr std::array<std::string_view, 11> kFailureWords = {"warning", "error", "cannot", "can't",
	"could not", "unable", "denied", "failed", "not found", "no such", "skipping"};

// The line with ASCII capitals made small, once for all the words: the words are English,
// and a compressor's line per file would otherwise cost a call per byte and word.
std::string AsciiLower(std::string_view line)
{
	std::string lower(line);
	for (char& c : lower) {
		if (c >= 'A' && c <= 'Z')
			c = char(c - 'A' + 'a');
	}
	return lower;
}

bool HasFailureWord(std::string_view line)
{
	const std::string lower = AsciiLower(line);
	return std::any_of(kFailureWords.begin(), kFailureWords.end(),
		[&lower](std::string_view word) { return lower.find(word) != std::string::npos; });
}

// What may stand right before a name in a message without being part of it.
bool OpensName(char c)
{
	return std::isspace(static_cast<unsigned char>(c)) || c == ':' || c == '\'' || c == '"'
		|| c == '`' || c == '(' || c == '[' || c == '<' || c == '=';
}

// What may follow a name: the end of a sentence, a path inside it, a closing mark.
bool ClosesName(std::string_view rest)
{
	if (rest.empty())
		return true;
	const char c = rest[0];
	if (c == '.' || c == ',' || c == ';')
		return rest.size() == 1 || std::isspace(static_cast<unsigned char>(rest[1]));
	return std::isspace(static_cast<unsigned char>(c)) || c == ':' || c == '\'' || c == '"'
		|| c == '`' || c == ')' || c == ']' || c == '>' || c == '/';
}

bool NamesExactly(std::string_view line, std::string_view name)
{
	if (name.empty())
		return false;
	for (size_t at = line.find(name); at != std::string_view::npos; at = line.find(name, at + 1)) {
		if ((at == 0 || OpensName(line[at - 1])) && ClosesName(line.substr(at + name.size())))
			return true;
	}
	return false;
}

std::string Trimmed(const std::string& line)
{
	const size_t start = line.find_first_not_of(" \t");
	return start == std::string::npos ? std::string() : line.substr(start);
}

}  // namespace

bool FailureReason::IsNotable(std::string_view line, std::string_view program)
{
	if (HasFailureWord(line))
		return true;
	const size_t start = line.find_first_not_of(" \t");
	if (program.empty() || start == std::string_view::npos)
		return false;
	line.remove_prefix(start);
	return line.substr(0, program.size()) == program && line.size() > program.size()
		&& (line[program.size()] == ':' || line[program.size()] == ' ');
}

bool FailureReason::IsSummary(std::string_view line)
{
	int numbers = 0;
	for (size_t i = 0; i < line.size(); i++) {
		if (std::isdigit(static_cast<unsigned char>(line[i]))
			&& (i == 0 || !std::isalnum(static_cast<unsigned char>(line[i - 1]))))
			numbers++;
	}
	return numbers >= 2 && !HasFailureWord(line);
}

bool FailureReason::NamesEntry(std::string_view line, std::string_view entry)
{
	if (NamesExactly(line, entry))
		return true;
	return entry.substr(0, 2) == "./" && NamesExactly(line, entry.substr(2));
}

std::string FailureReason::Choose(const image_output& output,
	const std::vector<std::string>& entries)
{
	for (const auto* lines : {&output.notableErrorLines, &output.notableOutputLines}) {
		for (const std::string& line : *lines) {
			for (const std::string& entry : entries) {
				if (NamesEntry(line, entry))
					return Trimmed(line);
			}
		}
	}
	if (!output.lastErrorLine.empty())
		return Trimmed(output.lastErrorLine);
	return Trimmed(output.lastOutputLine);
}

}  // namespace core
