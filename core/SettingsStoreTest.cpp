/*
 * Runs SettingsStore against a real settings file in a temporary config folder and compares both
 * the message in memory and the bytes on disk. The fixture points XDG_CONFIG_HOME at that folder
 * before a test body starts, so Load and Save work on quindral.settings there. Expected values
 * come from Defaults, and Flat turns a message into the bytes the file should hold. Inode
 * comparisons tell a replaced file from one left alone. The tests outside the fixture set up their
 * own folder, because they need the config folder missing or the variable unset.
 */
#include "core/SettingsStore.h"

#include <sys/stat.h>

#include <cstdlib>

#include <gtest/gtest.h>

#include "core/testing/TestFolder.h"
#include "kit/storage/FindDirectory.h"

namespace core {
namespace {

using test::TestFolder;

// Spelled out by hand rather than taken from SettingsStore, so a changed default makes the tests
// fail. The arg_v values form one field whose order counts, since it is the compressor's command
// line.
BMessage Defaults()
{
	BMessage expected;
	expected.AddInt32("compression thread priority", 5);
	expected.AddPoint("windowPosition", BPoint(200, 200));
	expected.AddBool("closeWindow", true);
	expected.AddString("file description", "ZIP compressed file");
	expected.AddString("file variation", "maximum compression");
	expected.AddString("file mime type", "application/x-zip-compressed");
	expected.AddString("file extension", ".zip");
	for (const char* word : {"/usr/bin/zip", "-9", "-r", "-y", "FILENAME"})
		expected.AddString("arg_v", word);
	return expected;
}

// EXPECT_EQ records a failed Flatten without ending the test, so the caller still compares
// whatever bytes came out.
std::string Flat(const BMessage& message)
{
	std::string bytes;
	EXPECT_EQ(message.Flatten(&bytes), B_OK);
	return bytes;
}

class SettingsStoreTest : public ::testing::Test {
protected:
	std::string File() const { return folder.Config() + "/quindral.settings"; }
	// gtest builds a new fixture object for each test, so no settings file carries over from one
	// test to the next.
	TestFolder folder;
};

TEST_F(SettingsStoreTest, FirstRunHoldsExactlyTheDefaultsAndWritesThem)
{
	BMessage settings;
	// The config folder exists but holds no file yet, which is what makes this a first run.
	SettingsStore::Load(settings);
	EXPECT_EQ(settings, Defaults());
	EXPECT_EQ(settings.what, 0u);
	EXPECT_EQ(test::ReadFile(File()), Flat(Defaults()));
}

TEST_F(SettingsStoreTest, TheBenchmarksToolWritesTheFileAsTheProgramDoes)
{
	// bench/write-settings.py with the default words must give the defaults byte for byte,
	// the window position's type code included.
	const char* source = std::getenv("QUINDRAL_SOURCE_DIR");
	ASSERT_NE(source, nullptr);
	// The single quotes keep a space in either path from splitting it; the words after them are
	// the arg_v values of Defaults().
	const std::string command = std::string("/usr/bin/python3 '") + source
		+ "/bench/write-settings.py' '" + File() + "' /usr/bin/zip -9 -r -y FILENAME";
	ASSERT_EQ(std::system(command.c_str()), 0);
	EXPECT_EQ(test::ReadFile(File()), Flat(Defaults()));
	BMessage settings;
	SettingsStore::Load(settings);
	BPoint position;
	// FindPoint looks for the type as well as the name, so a field stored under another type code
	// would not be found.
	EXPECT_EQ(settings.FindPoint("windowPosition", &position), B_OK);
}

TEST_F(SettingsStoreTest, AValidFileIsTakenAsItIsAndLeftUntouched)
{
	BMessage stored;
	stored.AddBool("closeWindow", false);
	stored.AddString("arg_v", "/bin/true");
	test::WriteFile(File(), Flat(stored));
	struct stat before;
	ASSERT_EQ(stat(File().c_str(), &before), 0);

	BMessage settings;
	// Put in before Load to show that Load empties the message first: were this field kept,
	// settings would not equal stored.
	settings.AddInt32("left over", 1);
	SettingsStore::Load(settings);
	EXPECT_EQ(settings, stored);  // no default merged in
	struct stat after;
	ASSERT_EQ(stat(File().c_str(), &after), 0);
	// Replacing the file would change the inode, while rewriting it in place would keep the inode
	// but move the modification time, so both are compared.
	EXPECT_EQ(after.st_ino, before.st_ino);
	EXPECT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
	EXPECT_EQ(test::ReadFile(File()), Flat(stored));
}

TEST_F(SettingsStoreTest, DamagedFileGivesDefaultsInMemoryAndStaysAsItWas)
{
	// An empty file and one that is no flattened message both count as damaged. Unlike a missing
	// file, neither may be overwritten with the defaults.
	for (std::string damaged : {std::string(), std::string("not a message at all")}) {
		test::WriteFile(File(), damaged);
		BMessage settings;
		SettingsStore::Load(settings);
		EXPECT_EQ(settings, Defaults());
		EXPECT_EQ(test::ReadFile(File()), damaged);
	}
}

TEST_F(SettingsStoreTest, ShorterSaveLeavesNoOldByteAndNoTemporaryFile)
{
	BMessage big = Defaults();
	// Makes the first file over 5000 bytes longer than the second, so writing over it without
	// truncation would leave old bytes at the end.
	big.AddString("padding", std::string(5000, 'x'));
	ASSERT_EQ(SettingsStore::Save(big), B_OK);
	BMessage small;
	small.AddBool("closeWindow", false);
	ASSERT_EQ(SettingsStore::Save(small), B_OK);
	EXPECT_EQ(test::ReadFile(File()), Flat(small));
	EXPECT_EQ(test::List(folder.Config()), std::vector<std::string>{"quindral.settings"});
}

TEST_F(SettingsStoreTest, SavingWhatTheFileHoldsLeavesTheFileAlone)
{
	const auto inode = [this] {
		struct stat st;
		// EXPECT_EQ is needed here: ASSERT_EQ expands to a bare return, which a lambda that
		// returns a value cannot contain.
		EXPECT_EQ(::stat(File().c_str(), &st), 0);
		return st.st_ino;
	};
	BMessage settings;
	SettingsStore::Load(settings);
	// Load has just written the defaults, so this is the inode of that first file.
	const ino_t written = inode();
	// Every save replaces the file by a new one, so the same file means no write.
	ASSERT_EQ(SettingsStore::Save(settings), B_OK);
	EXPECT_EQ(inode(), written);

	settings.ReplaceBool("closeWindow", false);
	ASSERT_EQ(SettingsStore::Save(settings), B_OK);
	EXPECT_NE(inode(), written);
	EXPECT_EQ(test::ReadFile(File()), Flat(settings));
}

TEST_F(SettingsStoreTest, ChangeCopiesWholeRecordAndDropsMissingFields)
{
	BMessage settings;
	SettingsStore::Load(settings);
	// Lacks one field and differs in another, which tells a whole copy from a merge: a merge would
	// leave windowPosition in settings.
	BMessage edited = Defaults();
	edited.RemoveName("windowPosition");
	edited.ReplaceBool("closeWindow", false);
	ASSERT_EQ(SettingsStore::Change(settings, edited), B_OK);
	EXPECT_EQ(settings, edited);
	EXPECT_FALSE(settings.HasPoint("windowPosition"));

	// Starts empty, so what is compared below came from the file and shows that Change saved the
	// record too.
	BMessage reloaded;
	SettingsStore::Load(reloaded);
	EXPECT_EQ(reloaded, edited);
}

TEST_F(SettingsStoreTest, ReadOnlyFileIsNeverChanged)
{
	BMessage stored;
	stored.AddBool("closeWindow", false);
	test::WriteFile(File(), Flat(stored));
	// The folder stays writable, so the system would still allow the file to be replaced by a
	// rename; the refusal has to come from Save itself.
	ASSERT_EQ(chmod(File().c_str(), 0444), 0);

	BMessage settings;
	SettingsStore::Load(settings);
	// The stored record is readable and valid, yet Load gives the defaults and not its closeWindow
	// of false.
	EXPECT_EQ(settings, Defaults());
	EXPECT_NE(SettingsStore::Save(settings), B_OK);
	EXPECT_EQ(test::ReadFile(File()), Flat(stored));
	EXPECT_EQ(test::List(folder.Config()), std::vector<std::string>{"quindral.settings"});
}

TEST(SettingsStoreMissingFolder, OnlyTheFolderIsCreatedPrivate)
{
	// A fresh account: the configuration folder is made, mode 0700, and the settings kept.
	TestFolder folder(TestFolder::ConfigHome::kMissing);
	::umask(022);
	BMessage settings;
	SettingsStore::Load(settings);
	EXPECT_EQ(settings, Defaults());
	struct stat st;
	ASSERT_EQ(::stat(folder.Config().c_str(), &st), 0);
	EXPECT_TRUE(S_ISDIR(st.st_mode));
	// Under the umask 022 set above, a plain mkdir with 0777 would give 0755, so 0700 shows the
	// mode was asked for.
	EXPECT_EQ(st.st_mode & 07777, 0700u);
	EXPECT_EQ(test::ReadFile(folder.Config() + "/quindral.settings"), Flat(Defaults()));

	// The folder is removed again: a save makes it anew.
	ASSERT_EQ(::system(("rm -rf '" + folder.Config() + "'").c_str()), 0);
	EXPECT_EQ(SettingsStore::Save(settings), B_OK);
	EXPECT_EQ(test::ReadFile(folder.Config() + "/quindral.settings"), Flat(Defaults()));

	// No folder above it is ever made.
	const std::string deeper = folder / "missing/config";
	::setenv("XDG_CONFIG_HOME", deeper.c_str(), 1);
	// Two levels are absent here, so making the config folder would first need its parent made.
	// Load still fills the message, while Save reports an error.
	SettingsStore::Load(settings);
	EXPECT_EQ(settings, Defaults());
	EXPECT_NE(SettingsStore::Save(settings), B_OK);
	EXPECT_FALSE(test::Exists(folder / "missing"));
	::setenv("XDG_CONFIG_HOME", folder.Config().c_str(), 1);
}

TEST(SettingsStoreLocation, FallsBackToThePasswordDatabaseHome)
{
	TestFolder folder(TestFolder::ConfigHome::kNone);
	std::string fallback = kit::FallbackConfigDirectory();
	if (fallback.empty())
		GTEST_SKIP() << "the user has no password database entry";
	// Copied into strings because the pointers getenv gives may not outlive unsetenv.
	std::string home = getenv("HOME") ? getenv("HOME") : "";
	std::string config = getenv("XDG_CONFIG_HOME") ? getenv("XDG_CONFIG_HOME") : "";
	unsetenv("HOME");
	unsetenv("XDG_CONFIG_HOME");
	BPath path;
	// The status is kept and asserted after both variables are back: a failing ASSERT returns at
	// once and would leave later tests in this process without them.
	status_t status = SettingsStore::Locate(&path);
	BPath expected(fallback.c_str(), "quindral.settings");
	if (!home.empty())
		setenv("HOME", home.c_str(), 1);
	if (!config.empty())
		setenv("XDG_CONFIG_HOME", config.c_str(), 1);
	ASSERT_EQ(status, B_OK);
	EXPECT_STREQ(path.Path(), expected.Path());
}

}  // namespace
}  // namespace core
