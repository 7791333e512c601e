/*
 * Checks the rules file from its text to the settings record: how lines and fields are split, what
 * loading does with a missing, empty or unreadable file, and which rules are copied, offered and
 * labelled. Rules() turns a rules message back into plain vectors, so that whole results are
 * compared at once. Tests that load work in a TestFolder, whose Config() is where the rules file
 * is expected, and look at the disk afterwards as well as at the rules.
 */
#include "core/RulesFile.h"

#include <unistd.h>

#include <gtest/gtest.h>

#include "core/testing/MessageStrings.h"
#include "core/testing/TestFolder.h"

namespace core {
namespace {

using test::Strings;
using test::TestFolder;
using Rule = std::vector<std::string>;

const Rule kDefault = {"ZIP compressed file", "maximum compression", "application/x-zip-compressed",
	".zip", "/usr/bin/zip", "-9", "-r", "-y", "FILENAME"};

// Walks the message as a user of it would, from "rules" to the field of that name, and holds each
// name to its position on the way. A rule without values would come back as an empty vector, which
// differs from {""}, the rule of an empty line.
std::vector<Rule> Rules(const BMessage& rules)
{
	std::vector<Rule> result;
	const char* name;
	for (int32 k = 0; rules.FindString("rules", k, &name) == B_OK; k++) {
		EXPECT_EQ(std::string(name), "rule[" + std::to_string(k) + "]");
		Rule rule;
		const char* value;
		for (int32 i = 0; rules.FindString(name, i, &value) == B_OK; i++)
			rule.push_back(value);
		result.push_back(rule);
	}
	return result;
}

std::vector<Rule> Parsed(const std::string& text)
{
	BMessage rules;
	RulesFile::Parse(text.data(), text.size(), &rules);
	return Rules(rules);
}

TEST(RulesFileParse, LinesAndFields)
{
	struct Case {
		std::string text;
		std::vector<Rule> rules;
	};
	// The case with the zero byte gives its length, 8, because a plain literal would end at that
	// byte. The carriage return stays in its field, since only the newline ends a line.
	const Case cases[] = {
		{"a\tb\n\nc\n", {{"a", "b"}, {""}, {"c"}}},
		{"last line\twithout newline", {}},
		{"last line\twith newline\n", {{"last line", "with newline"}}},
		{"zip\tFILENAME\r\n", {{"zip", "FILENAME\r"}}},
		{"", {}},
		{"\ta\t\t\n", {{"", "a", "", ""}}},
		{"one word with spaces\n", {{"one word with spaces"}}},
		{std::string("a\nb\0c\nd\n", 8), {{"a"}}},
	};
	for (const Case& c : cases)
		EXPECT_EQ(Parsed(c.text), c.rules) << testing::PrintToString(c.text);
}

TEST(RulesFileDefault, TextIs105BytesAndReadsBackAsTheDefaultRule)
{
	std::string text = RulesFile::DefaultText();
	// The nine fields hold 96 bytes; eight tabs and the newline make 105.
	EXPECT_EQ(text.size(), 105u);
	EXPECT_EQ(Parsed(text), std::vector<Rule>{kDefault});
}

// The framework builds a new fixture for each test, so no test sees a rules file that another one
// left.
class RulesFileLoadTest : public ::testing::Test {
protected:
	std::string File() const { return folder.Config() + "/quindral.rules"; }
	TestFolder folder;
};

TEST_F(RulesFileLoadTest, MissingFileGivesTheDefaultRuleAndIsCreated)
{
	EXPECT_EQ(Rules(*RulesFile::Load()), std::vector<Rule>{kDefault});
	EXPECT_EQ(test::ReadFile(File()), RulesFile::DefaultText());
	// The second load finds the file written by the first, so this also shows that the written
	// text reads back as the same rule.
	EXPECT_EQ(Rules(*RulesFile::Load()), std::vector<Rule>{kDefault});
}

TEST_F(RulesFileLoadTest, ExistingFileIsReadAsItIs)
{
	// An empty file is a valid file with no rules; it must neither bring in the default rule nor
	// be filled with it.
	test::WriteFile(File(), "");
	EXPECT_TRUE(Rules(*RulesFile::Load()).empty());
	EXPECT_EQ(test::ReadFile(File()), "");

	test::WriteFile(File(), "a\tb\n\nc\n");
	EXPECT_EQ(Rules(*RulesFile::Load()), (std::vector<Rule>{{"a", "b"}, {""}, {"c"}}));
}

TEST_F(RulesFileLoadTest, UnreadableEntryIsLeftAlone)
{
	// A folder and a broken link stand for anything there that cannot be read.
	test::MakeFolder(File());
	EXPECT_EQ(Rules(*RulesFile::Load()), std::vector<Rule>{kDefault});
	EXPECT_TRUE(test::List(File()).empty());
	// The folder has to go before the link can take its name.
	rmdir(File().c_str());

	ASSERT_EQ(symlink("nowhere", File().c_str()), 0);
	EXPECT_EQ(Rules(*RulesFile::Load()), std::vector<Rule>{kDefault});
	// Creating the file through the link would have made its target, so the target's absence shows
	// that the link was not followed.
	EXPECT_FALSE(test::Exists(folder.Config() + "/nowhere"));
}

TEST(RulesFileMissingFolder, DefaultRuleWrittenIntoANewFolder)
{
	TestFolder folder(TestFolder::ConfigHome::kMissing);
	EXPECT_EQ(Rules(*RulesFile::Load()), std::vector<Rule>{kDefault});
	EXPECT_EQ(test::ReadFile(folder.Config() + "/quindral.rules"), RulesFile::DefaultText());
}

BMessage RulesOf(const std::string& text)
{
	BMessage rules;
	RulesFile::Parse(text.data(), text.size(), &rules);
	return rules;
}

TEST(RulesFileCopyRule, DefaultRuleFillsTheRecord)
{
	// The default rule is put second, at index 1, so that a copy that ignored the index would
	// show. The rule before it has exactly five fields, the fewest that can be copied.
	BMessage rules = RulesOf("x\ty\tz/w\t.x\t/bin/x\n" + RulesFile::DefaultText());
	BMessage settings;
	settings.AddBool("closeWindow", false);
	// Seven old words against the five of the new command: any left over would show at the end of
	// the list.
	for (const char* word : {"/old", "1", "2", "3", "4", "5", "6"})
		settings.AddString("arg_v", word);
	ASSERT_TRUE(RulesFile::CopyRule(&rules, 1, &settings));
	EXPECT_STREQ(settings.GetString("file description"), "ZIP compressed file");
	EXPECT_STREQ(settings.GetString("file variation"), "maximum compression");
	EXPECT_STREQ(settings.GetString("file mime type"), "application/x-zip-compressed");
	EXPECT_STREQ(settings.GetString("file extension"), ".zip");
	EXPECT_EQ(Strings(settings, "arg_v"),
		(std::vector<std::string>{"/usr/bin/zip", "-9", "-r", "-y", "FILENAME"}));
	// Starts as the opposite of the stored value, so that the check below cannot pass on an
	// untouched variable.
	bool closeWindow = true;
	EXPECT_EQ(settings.FindBool("closeWindow", &closeWindow), B_OK);
	EXPECT_FALSE(closeWindow);

	// Copying again over a filled record must replace the five words with one, not add to them.
	ASSERT_TRUE(RulesFile::CopyRule(&rules, 0, &settings));
	EXPECT_EQ(Strings(settings, "arg_v"), std::vector<std::string>{"/bin/x"});
}

TEST(RulesFileCopyRule, NoUsableRuleKeepsTheRecordsRule)
{
	BMessage rules = RulesOf("short\trule\n");
	BMessage settings;
	for (const char* field :
		{"file description", "file variation", "file mime type", "file extension", "arg_v"})
		settings.AddString(field, "kept");
	const BMessage before = settings;
	// One index before the first rule, one rule with only two fields, and one index past the end:
	// all return true and change nothing.
	for (int32 index : {RulesFile::kNoRule, 0, 7}) {
		EXPECT_TRUE(RulesFile::CopyRule(&rules, index, &settings));
		EXPECT_EQ(settings, before) << index;
	}
	EXPECT_FALSE(RulesFile::CopyRule(nullptr, 0, &settings));
	EXPECT_FALSE(RulesFile::CopyRule(&rules, 0, nullptr));
}

TEST(RulesFileOffered, NeedsFiveFieldsAndAnEntryAtTheCompressorPath)
{
	TestFolder folder;
	ASSERT_EQ(symlink("missing", (folder / "dangling").c_str()), 0);
	// Rule 0 is complete, rule 1 lacks the fifth field, rule 2 names a path where nothing is, and
	// rule 3 names the dangling link. Index 4 is past the end.
	BMessage rules = RulesOf("a\tb\tc/d\t.e\t/bin/sh\n"
							 "a\tb\tc/d\t.e\n"
							 "a\tb\tc/d\t.e\t"
		+ folder / "absent" + "\na\tb\tc/d\t.e\t" + folder / "dangling" + "\n");
	EXPECT_TRUE(RulesFile::IsOffered(rules, 0));
	EXPECT_FALSE(RulesFile::IsOffered(rules, 1));
	EXPECT_FALSE(RulesFile::IsOffered(rules, 2));
	EXPECT_TRUE(RulesFile::IsOffered(rules, 3));
	EXPECT_FALSE(RulesFile::IsOffered(rules, 4));
	EXPECT_FALSE(RulesFile::IsOffered(rules, RulesFile::kNoRule));
}

TEST(RulesFileLabel, VariationInBracketsAndLongLabelsCut)
{
	EXPECT_EQ(RulesFile::Label("ZIP compressed file", "maximum compression"),
		"ZIP compressed file [maximum compression]");
	EXPECT_EQ(RulesFile::Label("Plain", ""), "Plain");

	std::string longDescription;
	// 600 characters of two bytes make 1200 bytes, well over the limit of 1023.
	for (int i = 0; i < 600; i++)
		longDescription += "\xC3\xA9";  // é, two bytes each
	std::string label = RulesFile::Label(longDescription.c_str(), "v");
	EXPECT_LE(label.size(), RulesFile::kMaxLabelBytes);
	ASSERT_GE(label.size(), 3u);
	EXPECT_EQ(label.substr(label.size() - 3), "\xE2\x80\xA6");
	std::string kept = label.substr(0, label.size() - 3);
	// An odd count would mean a character cut in half.
	EXPECT_EQ(kept.size() % 2, 0u);
	EXPECT_EQ(kept, longDescription.substr(0, kept.size()));
	// The ellipsis takes 3 of the 1023 bytes and leaves 1020. With the upper limit and the even
	// count above, this bound of 1019 admits only 1020 bytes, or 510 whole characters.
	EXPECT_GE(kept.size(), RulesFile::kMaxLabelBytes - 4);
}

}  // namespace
}  // namespace core
