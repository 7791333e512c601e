/*
 * Checks the URI list parser against a table of lists and then runs awkward paths through both
 * directions. The table parses as host "box", so that name counts as local beside an empty host
 * and localhost. The round trip passes no host name at all, which works because the URIs built
 * from paths have an empty host.
 */
#include "kit/storage/UriList.h"

#include <gtest/gtest.h>

namespace kit {
namespace {

using Paths = std::vector<std::string>;

struct Case {
	const char* name;
	std::string list;
	Paths paths;
};

TEST(UriListTest, TakesLocalFileUrisOnly)
{
	// Rejected lines are often paired with a good one, to show that parsing goes on after them.
	const Case cases[] = {
		{"crlf lines", "file:///a/b\r\nfile:///c\r\n", {"/a/b", "/c"}},
		{"lf and no final newline", "file:///a\nfile:///b", {"/a", "/b"}},
		{"space and non-UTF-8 byte", "file:///tmp/my%20file%FF.txt\r\n",
			{std::string("/tmp/my file\xff.txt")}},
		{"encoded newline stays in the name", "file:///tmp/a%0Ab\r\n", {"/tmp/a\nb"}},
		{"localhost and our host", "file://localhost/x\r\nfile://box/y\r\nfile://LOCALHOST/z",
			{"/x", "/y", "/z"}},
		{"scheme in capitals", "FILE:///up", {"/up"}},
		{"no authority", "file:/short", {"/short"}},
		{"other hosts left out", "file://elsewhere/x\r\nfile:///ok", {"/ok"}},
		{"other schemes left out", "http://example.com/a\r\nsmb://s/x\r\nfile:///ok", {"/ok"}},
		{"comments and blank lines", "# a comment\r\n\r\nfile:///ok\r\n", {"/ok"}},
		{"bad escapes left out", "file:///a%2\r\nfile:///b%zz\r\nfile:///c%", {}},
		{"NUL byte left out", "file:///a%00b\r\nfile:///ok", {"/ok"}},
		{"relative or empty left out", "file://\r\nfile:relative\r\nfile://localhost", {}},
		{"nothing", "", {}},
	};
	for (const Case& c : cases)
		EXPECT_EQ(ParseFileUriList(c.list, "box"), c.paths) << c.name;
}

TEST(UriListTest, EncodedPathsComeBackUnchanged)
{
	const std::string paths[] = {"/plain/name.txt", "/with space/and%percent",
		std::string("/bytes\x01\xfe\xff\n\r"), "/ünïcode/файл"};
	for (const std::string& path : paths) {
		std::string uri = FileUriForPath(path);
		// A raw CR or LF would split the URI into two lines of the list, so both must have been
		// escaped.
		EXPECT_EQ(uri.find_first_of(" \r\n"), std::string::npos) << uri;
		EXPECT_EQ(ParseFileUriList(uri + "\r\n", ""), Paths{path}) << uri;
	}
}

}  // namespace
}  // namespace kit
