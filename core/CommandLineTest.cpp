/*
 * Checks the word list built for a compressor against tables of cases, without running one. One
 * table compares whole lists, so order counts too; the other expects a refusal, an emptied list
 * and a reason.
 */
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

TEST(CommandLine, WordsNameAndLeaves)
{
	struct Case {
		Words argv;
		const char* archive;
		Words leaves;
		Words expected;
	};
	// Besides a plain zip line, the rows cover a second FILENAME, near matches such as
	// FILENAME.zip, leading dashes in names and folders, and settings without FILENAME, where the
	// archive's name A does not appear.
	const Case cases[] = {
		{{"/usr/bin/zip", "-9", "-r", "-y", "FILENAME"}, "Archive.zip", {"a.txt", "pics"},
			{"/usr/bin/zip", "-9", "-r", "-y", "Archive.zip", "a.txt", "pics"}},
		{{"/c", "FILENAME", "FILENAME"}, "A.x", {"f"}, {"/c", "A.x", "FILENAME", "f"}},
		{{"/c", "filename", "FILENAME.zip"}, "A.x", {"f"}, {"/c", "filename", "FILENAME.zip", "f"}},
		{{"/c", "-f", "FILENAME"}, "-T.tar", {"-T", "--checkpoint-action=exec=touch pwned", "x-"},
			{"/c", "-f", "./-T.tar", "./-T", "./--checkpoint-action=exec=touch pwned", "x-"}},
		{{"/c", "with space"}, "A", {"b c"}, {"/c", "with space", "b c"}},
		{{"/c", "FILENAME"}, ".work/A", {"sub/x.txt", "-d/y"},
			{"/c", ".work/A", "sub/x.txt", "./-d/y"}},
	};
	for (const Case& c : cases) {
		Words words;
		std::string reason;
		ASSERT_EQ(CommandLine::Build(Settings(c.argv), c.archive, c.leaves, &words, &reason), B_OK);
		EXPECT_EQ(words, c.expected);
	}
}

TEST(CommandLine, RefusesToRunWithoutACompressorOrAName)
{
	struct Case {
		BMessage settings;
		const char* archive;
	};
	// An arg_v that holds a number must be refused like a missing one.
	BMessage wrongType;
	wrongType.AddInt32("arg_v", 1);
	const Case cases[] = {
		{BMessage(), "A.zip"},
		{Settings({"", "-r", "FILENAME"}), "A.zip"},
		{wrongType, "A.zip"},
		{Settings({"/usr/bin/zip"}), ""},
	};
	for (const Case& c : cases) {
		// Starts filled, so that the check for an empty list proves Build clears what an earlier
		// call left.
		Words words{"stale"};
		std::string reason;
		EXPECT_NE(CommandLine::Build(c.settings, c.archive, {"script.sh"}, &words, &reason), B_OK);
		EXPECT_TRUE(words.empty());
		EXPECT_FALSE(reason.empty());
	}
}

}  // namespace
}  // namespace core
