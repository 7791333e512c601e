#include "kit/support/Translation.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "kit/support/testing/TempFolder.h"

namespace {

namespace fs = std::filesystem;

// A catalogue for language "xx" compiled by msgfmt into folder/xx/LC_MESSAGES.
void CompileCatalogue(const std::string& folder, const std::string& domain)
{
	const std::string po = folder + "/xx.po";
	std::ofstream(po) << "msgid \"\"\nmsgstr \"Content-Type: text/plain; charset=UTF-8\\n\"\n"
						 "\"Plural-Forms: nplurals=3; plural=(n==1 ? 0 : n==2 ? 1 : 2);\\n\"\n\n"
						 "msgid \"Stop\"\nmsgstr \"Halt\xc3\xa9\"\n\n"
						 "msgid \"%d file\"\nmsgid_plural \"%d files\"\n"
						 "msgstr[0] \"one %d\"\nmsgstr[1] \"two %d\"\nmsgstr[2] \"many %d\"\n";
	fs::create_directories(folder + "/xx/LC_MESSAGES");
	const std::string command =
		"msgfmt --check-format -o " + folder + "/xx/LC_MESSAGES/" + domain + ".mo " + po;
	ASSERT_EQ(std::system(command.c_str()), 0);
}

TEST(TranslationTest, FormatPutsValuesIntoTheText)
{
	EXPECT_EQ(kit::Format("Creating archive: %s", "notes.txt.zip"),
		"Creating archive: notes.txt.zip");
	EXPECT_EQ(kit::Format("%s", ""), "");
	const std::string longLeaf(300, 'a');
	EXPECT_EQ(kit::Format("%s.zip", longLeaf.c_str()), longLeaf + ".zip");
}

TEST(TranslationTest, CataloguesAreFoundBesideTheExecutable)
{
	// This test program lies in the build tree without a locale folder of its own.
	const fs::path self = fs::read_symlink("/proc/self/exe");
	ASSERT_FALSE(fs::is_directory(self.parent_path() / "locale"));
	EXPECT_EQ(kit::CatalogueFolder(), (self.parent_path().parent_path() / "share/locale").string());
}

// One test of the process's locale: setlocale and the text domain are process-wide.
TEST(TranslationTest, TextsComeFromTheUserLanguagesCatalogue)
{
	EXPECT_STREQ(kit::Tr("Stop"), "Stop");  // before any catalogue: the English text

	kit::testing::TempFolder folder;
	CompileCatalogue(folder.Path(), "kittest");
	// LANGUAGE picks the catalogue as long as the locale itself is not "C".
	setenv("LC_ALL", "C.UTF-8", 1);
	setenv("LANGUAGE", "xx", 1);
	kit::StartTranslation("kittest", folder.Path());

	EXPECT_STREQ(kit::Tr("Stop"), "Halt\xc3\xa9");
	EXPECT_STREQ(kit::Tr("Not in the catalogue"), "Not in the catalogue");
	EXPECT_EQ(kit::Format(kit::TrPlural("%d file", "%d files", 1), 1), "one 1");
	EXPECT_EQ(kit::Format(kit::TrPlural("%d file", "%d files", 2), 2), "two 2");
	EXPECT_EQ(kit::Format(kit::TrPlural("%d file", "%d files", 7), 7), "many 7");

	setenv("LANGUAGE", "yy", 1);  // no catalogue for it: English again
	kit::StartTranslation("kittest", folder.Path());
	EXPECT_STREQ(kit::Tr("Stop"), "Stop");
	EXPECT_EQ(kit::Format(kit::TrPlural("%d file", "%d files", 1), 1), "1 file");
	EXPECT_EQ(kit::Format(kit::TrPlural("%d file", "%d files", 7), 7), "7 files");
	EXPECT_STREQ(kit::TrMark("Keep going"), "Keep going");
}

}  // namespace
