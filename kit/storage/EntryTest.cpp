/*
 * Checks how paths turn into refs and entries and back, using real files, folders and links in a
 * temporary folder of each test's own. The ref tests cover which paths are accepted, how a ref
 * stays tied to its folder, and that another process and a shared resolver reach the same answers.
 * The entry tests go on to link following, parents, removal and equality. The build must define
 * STORAGE_TEST_HELPER as the command of a helper program.
 */
#include "kit/storage/Entry.h"

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "kit/storage/EntryRef.h"
#include "kit/storage/FolderResolver.h"
#include "kit/storage/Path.h"
#include "kit/support/testing/TempFolder.h"

using kit::testing::TempFolder;

namespace {

// A failed stat is not reported; the struct starts zeroed, so a missing path shows up as a
// mismatch in the caller's comparison.
struct stat StatOf(const std::string& path)
{
	struct stat st {};
	stat(path.c_str(), &st);
	return st;
}

// Runs the helper through the shell and returns what it prints, less one final newline. Arguments
// holding spaces must arrive already quoted. The exit status is not looked at, so callers judge by
// the text alone.
std::string RunHelper(const std::string& arguments)
{
	std::string output;
	FILE* pipe = popen((std::string(STORAGE_TEST_HELPER) + " " + arguments).c_str(), "r");
	if (pipe == nullptr)
		return "<no helper>";
	char buffer[4096];
	while (fgets(buffer, sizeof(buffer), pipe) != nullptr)
		output += buffer;
	pclose(pipe);
	if (!output.empty() && output.back() == '\n')
		output.pop_back();
	return output;
}

}  // namespace

TEST(EntryRefTest, MissingLeafInExistingFolderIsValid)
{
	TempFolder dir;
	mkdir((dir / "sub").c_str(), 0755);
	symlink((dir / "sub").c_str(), (dir / "alias").c_str());

	// The folder part is resolved through "..", "." and a linked folder; the leaf is kept.
	entry_ref ref;
	// alias leads to sub, ".." climbs from there to dir, and "sub//" descends again, so the folder
	// is dir/sub with neither the link nor the dots left in its text.
	ASSERT_EQ(get_ref_for_path((dir / "alias/./../sub//missing.zip").c_str(), &ref), B_OK);
	EXPECT_EQ(ref.name, "missing.zip");
	EXPECT_EQ(ref.directoryPath, dir / "sub");
	EXPECT_EQ(ref.device, int64(StatOf(dir / "sub").st_dev));
	EXPECT_EQ(ref.directory, int64(StatOf(dir / "sub").st_ino));

	std::string path;
	ASSERT_EQ(entry_ref_to_path(ref, &path), B_OK);
	EXPECT_EQ(path, dir / "sub/missing.zip");
}

TEST(EntryRefTest, RefusesWhatNamesNoEntryInAFolder)
{
	TempFolder dir;
	dir.Write("file", "x");
	entry_ref ref;
	struct Case {
		std::string path;
		status_t status;
	} cases[] = {
		{"", B_BAD_VALUE},
		{dir / "missing/leaf", B_ENTRY_NOT_FOUND},
		{dir / "file/leaf", B_NOT_A_DIRECTORY},
		{dir / std::string(256, 'n'), B_NAME_TOO_LONG},
	};
	for (const Case& c : cases)
		EXPECT_EQ(get_ref_for_path(c.path.c_str(), &ref), c.status) << c.path;
	EXPECT_EQ(get_ref_for_path(nullptr, &ref), B_BAD_VALUE);
	// 255 bytes is the longest leaf allowed, one fewer than the 256 refused above; the name need
	// not exist.
	EXPECT_EQ(get_ref_for_path((dir / std::string(255, 'n')).c_str(), &ref), B_OK);
}

TEST(EntryRefTest, RootAndFinalDotDotNameFolders)
{
	TempFolder dir;
	mkdir((dir / "sub").c_str(), 0755);
	entry_ref ref;
	std::string path;
	// A final ".." can't be kept as a leaf, so the ref has to name the folder it leads to:
	// dir/sub/.. comes back as dir.
	ASSERT_EQ(get_ref_for_path((dir / "sub/..").c_str(), &ref), B_OK);
	ASSERT_EQ(entry_ref_to_path(ref, &path), B_OK);
	EXPECT_EQ(path, dir.Path());

	ASSERT_EQ(get_ref_for_path("/", &ref), B_OK);
	ASSERT_EQ(entry_ref_to_path(ref, &path), B_OK);
	EXPECT_EQ(path, "/");
}

TEST(EntryRefTest, ResolvesOnlyWhileItsFolderIsTheSame)
{
	TempFolder dir;
	mkdir((dir / "job").c_str(), 0755);
	entry_ref ref;
	ASSERT_EQ(get_ref_for_path((dir / "job/a.txt").c_str(), &ref), B_OK);

	// Another folder now at the same path is not the ref's folder.
	rename((dir / "job").c_str(), (dir / "moved").c_str());
	// The first folder still exists under its new name, so its inode can't be given to the new one
	// and the two are sure to differ.
	mkdir((dir / "job").c_str(), 0755);
	std::string path;
	EXPECT_EQ(entry_ref_to_path(ref, &path), B_ENTRY_NOT_FOUND);
	rmdir((dir / "job").c_str());
	EXPECT_EQ(entry_ref_to_path(ref, &path), B_ENTRY_NOT_FOUND);
}

TEST(EntryRefTest, LeafNamesCannotLeaveTheFolder)
{
	TempFolder dir;
	entry_ref ref;
	ASSERT_EQ(get_ref_for_path((dir / "x").c_str(), &ref), B_OK);
	std::string path;
	for (const char* name : {"", "..", "../x", "a/b"}) {
		entry_ref crafted = ref;
		crafted.name = name;
		EXPECT_EQ(entry_ref_to_path(crafted, &path), B_BAD_VALUE) << name;
		// Building an entry from the same ref must fail too, so the leaf check can't be passed by
		// taking the other way in; which error it gives is left open.
		BEntry entry(&crafted);
		EXPECT_NE(entry.InitCheck(), B_OK) << name;
	}
	entry_ref relative = ref;
	relative.directoryPath = "tmp";
	EXPECT_EQ(entry_ref_to_path(relative, &path), B_ENTRY_NOT_FOUND);
}

TEST(EntryRefTest, RefMadeHereResolvesInAnotherProcess)
{
	TempFolder dir;
	entry_ref ref;
	ASSERT_EQ(get_ref_for_path((dir / "made here.zip").c_str(), &ref), B_OK);
	// The leaf and folder are in single quotes because the shell splits the helper's arguments and
	// this leaf holds a space.
	std::string arguments = "resolve " + std::to_string(ref.device) + " "
		+ std::to_string(ref.directory) + " '" + ref.name + "' '" + ref.directoryPath + "'";
	EXPECT_EQ(RunHelper(arguments), dir / "made here.zip");

	entry_ref other = ref;
	// The folder path is still right but the inode number is off by one, so the path alone must
	// not be enough for the helper to resolve the ref.
	other.directory++;
	arguments = "resolve " + std::to_string(other.device) + " " + std::to_string(other.directory)
		+ " x '" + other.directoryPath + "'";
	EXPECT_NE(RunHelper(arguments), dir / "x");
}

TEST(EntryRefTest, ASelectionsRefsAreTheSameWithEachFolderResolvedOnce)
{
	TempFolder dir;
	mkdir((dir / "sub").c_str(), 0755);
	symlink((dir / "sub").c_str(), (dir / "alias").c_str());
	const std::string paths[] = {dir / "sub/a", dir / "alias/b", dir / "sub/c", dir / "alias/..",
		"/", dir / "gone/x", dir / "sub/a/under-a-missing-file", dir / "alias/b"};
	kit::FolderResolver resolver;
	// One resolver serves the whole list, so what it keeps from one path must not change the
	// answer for a later one: sub and alias reach the same folder, failures sit between successes,
	// and the last path repeats the second.
	for (const std::string& path : paths) {
		SCOPED_TRACE(path);
		entry_ref alone, together;
		const status_t status = get_ref_for_path(path.c_str(), &alone);
		EXPECT_EQ(resolver.RefForPath(path.c_str(), &together), status);
		if (status == B_OK) {
			EXPECT_EQ(together, alone);
			EXPECT_EQ(together.directoryPath, alone.directoryPath);
		}
	}
}

TEST(EntryTest, FinalLinkFollowedOnlyWhenAsked)
{
	TempFolder dir;
	mkdir((dir / "target").c_str(), 0755);
	dir.Write("target/file.txt", "data");
	symlink((dir / "target/file.txt").c_str(), (dir / "link").c_str());
	symlink((dir / "nowhere").c_str(), (dir / "broken").c_str());

	BEntry link((dir / "link").c_str(), false);
	ASSERT_EQ(link.InitCheck(), B_OK);
	EXPECT_TRUE(link.IsSymLink());
	EXPECT_STREQ(link.Name(), "link");

	BEntry followed((dir / "link").c_str(), true);
	ASSERT_EQ(followed.InitCheck(), B_OK);
	EXPECT_TRUE(followed.IsFile());
	BPath path;
	ASSERT_EQ(followed.GetPath(&path), B_OK);
	EXPECT_STREQ(path.Path(), (dir / "target/file.txt").c_str());

	// A broken link exists as an entry, but has nothing to follow.
	BEntry broken((dir / "broken").c_str());
	ASSERT_EQ(broken.InitCheck(), B_OK);
	EXPECT_TRUE(broken.Exists());
	EXPECT_EQ(BEntry((dir / "broken").c_str(), true).InitCheck(), B_ENTRY_NOT_FOUND);

	BEntry missing((dir / "missing").c_str());
	ASSERT_EQ(missing.InitCheck(), B_OK);
	EXPECT_FALSE(missing.Exists());
	EXPECT_EQ(BEntry((dir / "missing/leaf").c_str()).InitCheck(), B_ENTRY_NOT_FOUND);
	EXPECT_EQ(BEntry("").InitCheck(), B_BAD_VALUE);
	EXPECT_EQ(BEntry().InitCheck(), B_NO_INIT);
	EXPECT_FALSE(BEntry().Exists());
}

TEST(EntryTest, ParentOfALinkIsTheFolderHoldingIt)
{
	TempFolder dir;
	mkdir((dir / "a").c_str(), 0755);
	mkdir((dir / "b").c_str(), 0755);
	dir.Write("b/file", "x");
	symlink((dir / "b/file").c_str(), (dir / "a/link").c_str());

	entry_ref selected;
	ASSERT_EQ(get_ref_for_path((dir / "a/link").c_str(), &selected), B_OK);
	BEntry entry(&selected, false);
	BEntry parent;
	ASSERT_EQ(entry.GetParent(&parent), B_OK);
	entry_ref folder;
	ASSERT_EQ(parent.GetRef(&folder), B_OK);
	// The parent comes from where the link sits, a, and not from b, where its target lives.
	EXPECT_EQ(folder.directoryPath, dir.Path());
	EXPECT_EQ(folder.name, "a");
	BPath path(&folder);
	EXPECT_STREQ(path.Path(), (dir / "a").c_str());

	char name[B_FILE_NAME_LENGTH];
	ASSERT_EQ(entry.GetName(name), B_OK);
	EXPECT_STREQ(name, "link");

	BEntry root("/");
	ASSERT_EQ(root.InitCheck(), B_OK);
	EXPECT_TRUE(root.IsDirectory());
	EXPECT_EQ(root.GetParent(&parent), B_ENTRY_NOT_FOUND);
	EXPECT_EQ(root.Remove(), B_NOT_ALLOWED);
}

TEST(EntryTest, RemoveTakesFilesLinksAndEmptyFoldersOnly)
{
	TempFolder dir;
	dir.Write("file", "x");
	dir.Write("target", "kept");
	symlink((dir / "target").c_str(), (dir / "link").c_str());
	mkdir((dir / "empty").c_str(), 0755);
	mkdir((dir / "full").c_str(), 0755);
	dir.Write("full/inside", "kept");

	struct Case {
		const char* name;
		status_t status;
	} cases[] = {
		{"file", B_OK},
		{"link", B_OK},
		{"empty", B_OK},
		{"full", B_DIRECTORY_NOT_EMPTY},
		{"missing", B_ENTRY_NOT_FOUND},
	};
	for (const Case& c : cases) {
		BEntry entry((dir / c.name).c_str());
		EXPECT_EQ(entry.Remove(), c.status) << c.name;
		// Just the full folder is still there afterwards: the others were removed or never
		// existed.
		EXPECT_EQ(entry.Exists(), c.status == B_DIRECTORY_NOT_EMPTY) << c.name;
	}
	EXPECT_EQ(kit::testing::ReadAll(dir / "target"), "kept");
	EXPECT_EQ(kit::testing::ReadAll(dir / "full/inside"), "kept");
}

TEST(EntryTest, RemoveLeavesAFolderThatReplacedTheEntrysFolder)
{
	TempFolder dir;
	mkdir((dir / "job").c_str(), 0755);
	dir.Write("job/Archive.zip", "partial");
	BEntry entry((dir / "job/Archive.zip").c_str());
	ASSERT_EQ(entry.InitCheck(), B_OK);

	// The entry was made for the folder now called old. A lookup by path text alone would find the
	// new Archive.zip and delete it.
	rename((dir / "job").c_str(), (dir / "old").c_str());
	mkdir((dir / "job").c_str(), 0755);
	dir.Write("job/Archive.zip", "someone else's");
	EXPECT_FALSE(entry.Exists());
	EXPECT_EQ(entry.Remove(), B_ENTRY_NOT_FOUND);
	EXPECT_EQ(kit::testing::ReadAll(dir / "job/Archive.zip"), "someone else's");
	BPath path;
	EXPECT_EQ(entry.GetPath(&path), B_ENTRY_NOT_FOUND);
}

TEST(EntryTest, EqualityGoesByFolderAndName)
{
	TempFolder dir;
	symlink(dir.Path().c_str(), (dir / "self").c_str());
	BEntry a((dir / "x").c_str());
	BEntry b((dir / "self/x").c_str());
	EXPECT_EQ(a, b);
	EXPECT_NE(a, BEntry((dir / "y").c_str()));
	// One was never set and the other failed on an empty path, so two unusable entries count as
	// equal though their statuses differ.
	EXPECT_EQ(BEntry(), BEntry(""));
	BEntry copy = a;
	EXPECT_EQ(copy, a);
}
