#include "core/CommandLine.h"

#include <gtest/gtest.h>

namespace core {
namespace {

using Words = std::vector<std::string>;

BMessage Settings(const Words& argv)
{
	BMessage settings;
	for (const std::string& word : argv)
		settings.AddString("arg_v", word);
	return settings;
}

BMessage Request(const char* archiveName, const Words& leaves)
{
	BMessage request;
	for (const std::string& leaf : leaves) {
		// Refs from any folder: only their leaf names reach the command line.
		entry_ref ref(1, 2, leaf.c_str(), "/elsewhere");
		request.AddRef("refs", &ref);
	}
	if (archiveName != nullptr)
		request.AddString("ArchiveName", archiveName);
	return request;
}

TEST(CommandLine, WordsNameAndLeaves)
{
	struct Case {
		Words argv;
		const char* archive;
		Words leaves;
		Words expected;
	};
	const Case cases[] = {
		{{"/usr/bin/zip", "-9", "-r", "-y", "FILENAME"}, "Archive.zip", {"a.txt", "pics"},
			{"/usr/bin/zip", "-9", "-r", "-y", "Archive.zip", "a.txt", "pics"}},
		{{"/c", "FILENAME", "FILENAME"}, "A.x", {"f"}, {"/c", "A.x", "FILENAME", "f"}},
		{{"/c", "filename", "FILENAME.zip"}, "A.x", {"f"}, {"/c", "filename", "FILENAME.zip", "f"}},
		{{"/c", "-f", "FILENAME"}, "-T.tar", {"-T", "--checkpoint-action=exec=touch pwned", "x-"},
			{"/c", "-f", "./-T.tar", "./-T", "./--checkpoint-action=exec=touch pwned", "x-"}},
		{{"/c", "with space"}, "A", {"b c"}, {"/c", "with space", "b c"}},
	};
	for (const Case& c : cases) {
		Words words;
		std::string reason;
		ASSERT_EQ(CommandLine::Build(Settings(c.argv), Request(c.archive, c.leaves), &words,
					  &reason),
			B_OK);
		EXPECT_EQ(words, c.expected);
	}
}

TEST(CommandLine, RefusesToRunWithoutACompressorOrAName)
{
	struct Case {
		BMessage settings;
		BMessage request;
	};
	BMessage wrongType;
	wrongType.AddInt32("arg_v", 1);
	const Case cases[] = {
		{BMessage(), Request("A.zip", {"script.sh"})},
		{Settings({"", "-r", "FILENAME"}), Request("A.zip", {"script.sh"})},
		{wrongType, Request("A.zip", {"script.sh"})},
		{Settings({"/usr/bin/zip"}), Request(nullptr, {"a"})},
		{Settings({"/usr/bin/zip"}), Request("", {"a"})},
	};
	for (const Case& c : cases) {
		Words words{"stale"};
		std::string reason;
		EXPECT_NE(CommandLine::Build(c.settings, c.request, &words, &reason), B_OK);
		EXPECT_TRUE(words.empty());
		EXPECT_FALSE(reason.empty());
	}
}

}  // namespace
}  // namespace core
