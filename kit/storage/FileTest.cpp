/*
 * Checks BFile and the two whole-file writers against real files in a temporary folder, mostly
 * reading results back from disk as well as looking at what the calls report. Opening is covered
 * by a table of modes and by read-only files, links and FIFOs; reading and writing by one sequence
 * whose steps build on the position and content left before. The replacement tests also count the
 * folder's entries at the end, since a leftover temporary file would show only there.
 */
#include "kit/storage/File.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "kit/storage/Entry.h"
#include "kit/storage/EntryRef.h"
#include "kit/storage/FileReplacement.h"
#include "kit/support/testing/TempFolder.h"

using kit::testing::ReadAll;
using kit::testing::TempFolder;

TEST(FileTest, OpenModes)
{
	TempFolder dir;
	struct Case {
		const char* name;
		const char* before;  // null: nothing there
		uint32 mode;
		status_t status;
		const char* after;
	} cases[] = {
		{"read", "old", B_READ_ONLY, B_OK, "old"},
		{"read missing", nullptr, B_READ_ONLY, B_ENTRY_NOT_FOUND, "<missing>"},
		{"read-write missing", nullptr, B_READ_WRITE, B_ENTRY_NOT_FOUND, "<missing>"},
		{"create", nullptr, B_READ_WRITE | B_CREATE_FILE, B_OK, ""},
		{"create keeps", "old", B_READ_WRITE | B_CREATE_FILE, B_OK, "old"},
		{"erase", "old", B_READ_WRITE | B_CREATE_FILE | B_ERASE_FILE, B_OK, ""},
		{"exclusive new", nullptr, B_WRITE_ONLY | B_CREATE_FILE | B_FAIL_IF_EXISTS, B_OK, ""},
		{"exclusive old", "old", B_WRITE_ONLY | B_CREATE_FILE | B_FAIL_IF_EXISTS, B_FILE_EXISTS,
			"old"},
		{"bad access", "old", B_ACCESS_MODE_MASK, B_BAD_VALUE, "old"},
	};
	// Each row has a file named after itself, so rows can't disturb one another. A null before
	// leaves the path empty, and "<missing>" then shows that a refused open created nothing. The
	// whole access mask used as a mode matches none of the three access values.
	for (const Case& c : cases) {
		if (c.before != nullptr)
			dir.Write(c.name, c.before);
		BFile file((dir / c.name).c_str(), c.mode);
		EXPECT_EQ(file.InitCheck(), c.status) << c.name;
		EXPECT_EQ(ReadAll(dir / c.name), c.after) << c.name;
	}

	BFile folder(dir.Path().c_str(), B_READ_ONLY);
	EXPECT_EQ(folder.InitCheck(), B_IS_A_DIRECTORY);
	EXPECT_EQ(BFile(static_cast<const char*>(nullptr), B_READ_ONLY).InitCheck(), B_BAD_VALUE);
}

TEST(FileTest, ReadOnlyFileIsRefusedForWritingAndNeverErased)
{
	TempFolder dir;
	std::string path = dir.Write("archiver.settings", "keep me");
	chmod(path.c_str(), 0444);
	// The last mode also asks for erasing, so the content check below proves the refusal comes
	// before the file is emptied. The refusal must hold for the superuser as well, whom the system
	// itself would let write.
	for (uint32 mode : {uint32(B_READ_WRITE), uint32(B_WRITE_ONLY),
			 uint32(B_READ_WRITE | B_CREATE_FILE | B_ERASE_FILE)}) {
		BFile file(path.c_str(), mode);
		EXPECT_EQ(file.InitCheck(), B_PERMISSION_DENIED) << mode;
	}
	EXPECT_EQ(ReadAll(path), "keep me");
	BFile reader(path.c_str(), B_READ_ONLY);
	EXPECT_EQ(reader.InitCheck(), B_OK);
}

TEST(FileTest, ExclusiveCreateDoesNotFollowALink)
{
	TempFolder dir;
	symlink((dir / "target").c_str(), (dir / "link").c_str());
	// An exclusive create counts the link itself as something already there, though its target is
	// missing; following it would create target.
	BFile file((dir / "link").c_str(), B_WRITE_ONLY | B_CREATE_FILE | B_FAIL_IF_EXISTS);
	EXPECT_EQ(file.InitCheck(), B_FILE_EXISTS);
	EXPECT_FALSE(std::filesystem::exists(dir / "target"));
}

TEST(FileTest, ReadWriteSeekAndSize)
{
	TempFolder dir;
	BFile file((dir / "data").c_str(), B_READ_WRITE | B_CREATE_FILE);
	ASSERT_EQ(file.InitCheck(), B_OK);
	EXPECT_TRUE(file.IsReadable());
	EXPECT_TRUE(file.IsWritable());
	EXPECT_TRUE(fcntl(file.Descriptor(), F_GETFD) & FD_CLOEXEC);

	EXPECT_EQ(file.Write("hello world", 11), 11);
	EXPECT_EQ(file.Position(), 11);
	EXPECT_EQ(file.Seek(6, SEEK_SET), 6);
	char buffer[16] = {};
	// From position 6 of 11 bytes only 5 are left, so a 16-byte request returns 5; the zeroed
	// buffer supplies the terminator for the string comparison.
	EXPECT_EQ(file.Read(buffer, sizeof(buffer)), 5);
	EXPECT_STREQ(buffer, "world");
	EXPECT_EQ(file.WriteAt(0, "J", 1), 1);
	EXPECT_EQ(file.ReadAt(0, buffer, 5), 5);
	EXPECT_EQ(std::string(buffer, 5), "Jello");
	EXPECT_EQ(file.Position(), 11);  // the At forms leave the position alone

	off_t size = 0;
	// Cuts "Jello world" down to "Jello", leaving position 11 beyond the end.
	ASSERT_EQ(file.SetSize(5), B_OK);
	ASSERT_EQ(file.GetSize(&size), B_OK);
	EXPECT_EQ(size, 5);
	EXPECT_EQ(file.Seek(-1, SEEK_SET), B_BAD_VALUE);
	EXPECT_EQ(file.ReadAt(-1, buffer, 1), B_BAD_VALUE);

	BFile reader((dir / "data").c_str(), B_READ_ONLY);
	EXPECT_FALSE(reader.IsWritable());
	EXPECT_LT(reader.Write("x", 1), 0);

	BFile unset;
	EXPECT_EQ(unset.Read(buffer, 1), B_NO_INIT);
	EXPECT_EQ(unset.GetSize(&size), B_NO_INIT);
}

TEST(FileTest, OpenAtEndAppends)
{
	TempFolder dir;
	std::string path = dir.Write("log", "one ");
	BFile file(path.c_str(), B_WRITE_ONLY | B_OPEN_AT_END);
	ASSERT_EQ(file.InitCheck(), B_OK);
	// Append mode overrides the seek: without it, "two" would land at 0 and give "two ".
	file.Seek(0, SEEK_SET);
	EXPECT_EQ(file.Write("two", 3), 3);
	EXPECT_EQ(ReadAll(path), "one two");
}

TEST(FileTest, OpensByRefAndEntry)
{
	TempFolder dir;
	std::string path = dir.Write("a.txt", "abc");
	entry_ref ref;
	ASSERT_EQ(get_ref_for_path(path.c_str(), &ref), B_OK);
	BFile byRef(&ref, B_READ_ONLY);
	EXPECT_EQ(byRef.InitCheck(), B_OK);
	BEntry entry(&ref);
	BFile byEntry(&entry, B_READ_ONLY);
	EXPECT_EQ(byEntry.InitCheck(), B_OK);

	BFile moved = std::move(byEntry);
	char buffer[3];
	EXPECT_EQ(moved.Read(buffer, 3), 3);
	// The moved-from file must report itself closed, while the descriptor lives on in moved.
	EXPECT_EQ(byEntry.InitCheck(), B_NO_INIT);
}

TEST(FileReplacementTest, ReplacesWholeContentAndKeepsModeAndLinks)
{
	TempFolder dir;
	std::string path = dir.Write("real.settings", "a much longer old content");
	chmod(path.c_str(), 0600);
	symlink(path.c_str(), (dir / "linked.settings").c_str());

	ASSERT_EQ(kit::WriteFileAtomically((dir / "linked.settings").c_str(), "new", 3), B_OK);
	EXPECT_EQ(ReadAll(path), "new");
	struct stat st;
	ASSERT_EQ(lstat((dir / "linked.settings").c_str(), &st), 0);
	EXPECT_TRUE(S_ISLNK(st.st_mode));
	ASSERT_EQ(stat(path.c_str(), &st), 0);
	// 0600 comes from the old file, not from the default newMode of 0644, and it is on the link's
	// target that it must be found.
	EXPECT_EQ(st.st_mode & 07777, 0600u);

	ASSERT_EQ(kit::WriteFileAtomically((dir / "fresh").c_str(), "", 0), B_OK);
	EXPECT_EQ(ReadAll(dir / "fresh"), "");
	ASSERT_EQ(stat((dir / "fresh").c_str(), &st), 0);
	EXPECT_EQ(st.st_mode & 07777, 0644u);
	// A new file may be made private; an existing one keeps its own mode still.
	ASSERT_EQ(kit::WriteFileAtomically((dir / "private").c_str(), "x", 1, 0600), B_OK);
	ASSERT_EQ(stat((dir / "private").c_str(), &st), 0);
	EXPECT_EQ(st.st_mode & 07777, 0600u);
	ASSERT_EQ(kit::WriteFileAtomically((dir / "fresh").c_str(), "y", 1, 0600), B_OK);
	ASSERT_EQ(stat((dir / "fresh").c_str(), &st), 0);
	EXPECT_EQ(st.st_mode & 07777, 0644u);

	// No temporary file is left beside them.
	int entries = 0;
	for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(dir.Path()))
		entries++;
	// The four are real.settings, linked.settings, fresh and private.
	EXPECT_EQ(entries, 4);
}

TEST(FileReplacementTest, FailsWithoutTouchingWhatIsThere)
{
	TempFolder dir;
	std::string readOnly = dir.Write("read-only", "old");
	chmod(readOnly.c_str(), 0444);
	mkdir((dir / "folder").c_str(), 0755);
	mkfifo((dir / "fifo").c_str(), 0644);
	symlink("/dev/null", (dir / "device").c_str());
	struct Case {
		std::string path;
		status_t status;
	} cases[] = {
		{readOnly, B_PERMISSION_DENIED},
		{dir / "folder", B_IS_A_DIRECTORY},
		{dir / "missing/file", B_ENTRY_NOT_FOUND},
		{dir / "fifo", B_NOT_ALLOWED},
		{dir / "device", B_NOT_ALLOWED},
	};
	// The read-only file is caught by a trial open for writing, the folder, FIFO and device by
	// their type, and the missing folder when the temporary file can't be created.
	for (const Case& c : cases)
		EXPECT_EQ(kit::WriteFileAtomically(c.path.c_str(), "new", 3), c.status) << c.path;
	EXPECT_EQ(ReadAll(readOnly), "old");
	EXPECT_TRUE(std::filesystem::is_empty(dir / "folder"));
	struct stat st;
	EXPECT_TRUE(lstat((dir / "fifo").c_str(), &st) == 0 && S_ISFIFO(st.st_mode));
	// The writer follows the device link, so this checks that /dev/null itself was not replaced by
	// a regular file.
	EXPECT_TRUE(stat("/dev/null", &st) == 0 && S_ISCHR(st.st_mode));
	int entries = 0;
	for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(dir.Path()))
		entries++;
	EXPECT_EQ(entries, 4);
}

TEST(FileReplacementTest, CreatesOnlyWhereNothingIsAndOnlyWhole)
{
	TempFolder dir;
	std::string kept = dir.Write("kept", "old");
	symlink("nowhere", (dir / "broken").c_str());
	EXPECT_EQ(kit::CreateFileWhole(kept.c_str(), "new", 3), B_FILE_EXISTS);
	// A link to nothing still occupies the name. A check that followed links would see a free
	// path.
	EXPECT_EQ(kit::CreateFileWhole((dir / "broken").c_str(), "new", 3), B_FILE_EXISTS);
	EXPECT_EQ(ReadAll(kept), "old");
	EXPECT_FALSE(std::filesystem::exists(dir / "nowhere"));
	ASSERT_EQ(kit::CreateFileWhole((dir / "fresh").c_str(), "new", 3), B_OK);
	EXPECT_EQ(ReadAll(dir / "fresh"), "new");
	EXPECT_EQ(kit::CreateFileWhole((dir / "missing/file").c_str(), "new", 3), B_ENTRY_NOT_FOUND);
	// kept, broken and fresh remain: the temporary name is unlinked once the content also has its
	// final name.
	int entries = 0;
	for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(dir.Path()))
		entries++;
	EXPECT_EQ(entries, 3) << "nothing is left beside them";
}

TEST(FileTest, OpeningAFifoNeverBlocks)
{
	TempFolder dir;
	std::string fifo = dir / "fifo";
	ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
	BFile reader(fifo.c_str(), B_READ_ONLY);  // no writer: a blocking open would wait
	EXPECT_EQ(reader.InitCheck(), B_OK);
	EXPECT_FALSE(reader.IsRegular());
	BFile file(dir.Write("plain", "x").c_str(), B_READ_ONLY);
	EXPECT_TRUE(file.IsRegular());
	char byte;
	EXPECT_EQ(file.Read(&byte, 1), 1);
}
