/*
 * Turns the text of a dropped URI list into local byte paths, and a path back into a URI. The
 * parser cuts the text into lines and hands each one to the URI check, which strips the scheme and
 * host before decoding the rest. A line that fails a step is dropped on its own, so one bad entry
 * does not cost the others. Nothing is kept between calls.
 */
#include "kit/storage/UriList.h"

#include <strings.h>

#include <optional>

namespace kit {

namespace {

int HexValue(char c)
{
	if (c >= '0' && c <= '9')
		return c - '0';
	if (c >= 'a' && c <= 'f')
		return c - 'a' + 10;
	if (c >= 'A' && c <= 'F')
		return c - 'A' + 10;
	return -1;
}

std::optional<std::string> PercentDecode(std::string_view text)
{
	std::string out;
	out.reserve(text.size());
	for (size_t i = 0; i < text.size(); i++) {
		if (text[i] != '%') {
			out += text[i];
			continue;
		}
		// Both hex digits must lie inside the text: "a%2" has size 3 and its % at 1, so 3 >= 3
		// refuses it.
		if (i + 2 >= text.size())
			return std::nullopt;
		int high = HexValue(text[i + 1]);
		int low = HexValue(text[i + 2]);
		if (high < 0 || low < 0)
			return std::nullopt;
		out += char(high * 16 + low);
		i += 2;
	}
	return out;
}

bool EqualsNoCase(std::string_view a, std::string_view b)
{
	return a.size() == b.size() && strncasecmp(a.data(), b.data(), a.size()) == 0;
}

std::optional<std::string> FilePath(std::string_view uri, std::string_view hostname)
{
	if (uri.size() < 5 || !EqualsNoCase(uri.substr(0, 5), "file:"))
		return std::nullopt;
	std::string_view rest = uri.substr(5);
	if (rest.substr(0, 2) == "//") {
		rest.remove_prefix(2);
		size_t slash = rest.find('/');
		if (slash == std::string_view::npos)
			return std::nullopt;
		std::string_view host = rest.substr(0, slash);
		if (!host.empty() && !EqualsNoCase(host, "localhost")
			&& (hostname.empty() || !EqualsNoCase(host, hostname)))
			return std::nullopt;
		// The slash stays, because it is the root of the path.
		rest.remove_prefix(slash);
	}
	if (rest.empty() || rest[0] != '/')
		return std::nullopt;
	std::optional<std::string> path = PercentDecode(rest);
	// This check must follow decoding: a NUL written as %00 shows only now.
	if (!path || path->find('\0') != std::string::npos)
		return std::nullopt;
	return path;
}

}  // namespace

std::vector<std::string> ParseFileUriList(std::string_view text, std::string_view hostname)
{
	std::vector<std::string> paths;
	while (!text.empty()) {
		size_t end = text.find('\n');
		std::string_view line = text.substr(0, end);
		text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
		if (!line.empty() && line.back() == '\r')
			line.remove_suffix(1);
		if (line.empty() || line[0] == '#')
			continue;
		if (std::optional<std::string> path = FilePath(line, hostname))
			paths.push_back(std::move(*path));
	}
	return paths;
}

std::string FileUriForPath(std::string_view path)
{
	static const char kHex[] = "0123456789ABCDEF";
	std::string uri = "file://";
	// Unsigned, so that c >> 4 stays within 0 to 15 for bytes above 127.
	for (unsigned char c : path) {
		bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')
			|| c == '/' || c == '-' || c == '_' || c == '.' || c == '~';
		if (plain) {
			uri += char(c);
		} else {
			uri += '%';
			uri += kHex[c >> 4];
			uri += kHex[c & 15];
		}
	}
	return uri;
}

}  // namespace kit
