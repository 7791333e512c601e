/*
 * Exercises type detection and storage on real files, and the BMimeType class on plain strings.
 * The MimeTest cases write zips, text, links and pipes into a temporary folder, run
 * update_mime_info directly, through the queue or in a helper process, and read the attribute back
 * with StoredType. They are skipped where the file system keeps no user attributes. The
 * MimeTypeTest cases touch no files of their own, but the alias and icon checks rely on the
 * installed MIME database.
 */
#include "kit/storage/Mime.h"

#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <string>

#include "kit/storage/MimeType.h"
#include "kit/support/testing/TempFolder.h"

using kit::testing::TempFolder;

namespace {

// The stored type, "" when there is none, or "<unsupported>".
std::string StoredType(const std::string& path)
{
	char buffer[256];
	// The l variant reads the attribute of a link itself, not of the file it names. The value has
	// no terminator, so the returned size sets the string's length.
	ssize_t n = lgetxattr(path.c_str(), "user.mime_type", buffer, sizeof(buffer));
	if (n < 0)
		return errno == ENOTSUP ? "<unsupported>" : "";
	return std::string(buffer, size_t(n));
}

bool SupportsUserAttributes(const std::string& folder)
{
	// Only a real write tells whether attributes are kept, so one is tried on a throwaway file.
	std::string probe = folder + "/probe";
	FILE* file = fopen(probe.c_str(), "w");
	if (file == nullptr)
		return false;
	fclose(file);
	bool supported = setxattr(probe.c_str(), "user.probe", "1", 1, 0) == 0;
	unlink(probe.c_str());
	return supported;
}

// Makes a real zip with the real zip tool.
std::string MakeZip(const TempFolder& dir, const std::string& name)
{
	dir.Write("content.txt", "some text to compress\n");
	// The single quotes let names with spaces through the shell, as in "job 0.zip"; a name holding
	// a single quote would break the command.
	std::string command =
		"cd '" + dir.Path() + "' && /usr/bin/zip -q -9 '" + name + "' content.txt";
	EXPECT_EQ(system(command.c_str()), 0);
	return dir / name;
}

int RunHelper(const std::string& arguments)
{
	int status = system((std::string(STORAGE_TEST_HELPER) + " " + arguments).c_str());
	// A helper ended by a signal has no exit status and gives -1, which can't be mistaken for
	// success.
	return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

class MimeTest : public testing::Test {
protected:
	void SetUp() override
	{
		if (!SupportsUserAttributes(fDir.Path()))
			GTEST_SKIP() << "the temporary folder's file system keeps no user attributes";
	}
	TempFolder fDir;
};

}  // namespace

TEST_F(MimeTest, RealZipGetsTheDesktopsZipType)
{
	std::string zip = MakeZip(fDir, "Archive.zip");
	// The content decides where the name says nothing.
	std::string renamed = fDir / "Archive.data";
	// The name no longer ends in ".zip", so the expected type has to come from the bytes.
	ASSERT_EQ(rename(MakeZip(fDir, "other.zip").c_str(), renamed.c_str()), 0);
	std::string text = fDir.Write("notes.txt", "plain words\n");

	for (const std::string& path : {zip, renamed}) {
		EXPECT_EQ(update_mime_info(path.c_str(), 0, 1, 0), B_OK);
		EXPECT_EQ(StoredType(path), "application/zip") << path;
	}
	EXPECT_EQ(update_mime_info(text.c_str(), 0, 1, 0), B_OK);
	EXPECT_EQ(StoredType(text), "text/plain");
	EXPECT_EQ(kit::GuessMimeType(zip.c_str()), "application/zip");
}

TEST_F(MimeTest, MissingFilesAndLinks)
{
	std::string missing = fDir / "missing.zip";
	EXPECT_EQ(update_mime_info(missing.c_str(), 0, 1, 0), B_ENTRY_NOT_FOUND);
	// The queued form reports a missing file too, because the entry is checked with lstat before
	// it is queued.
	EXPECT_EQ(update_mime_info(missing.c_str(), 0, 0, 0), B_ENTRY_NOT_FOUND);
	EXPECT_EQ(update_mime_info(nullptr, 0, 1, 0), B_BAD_VALUE);

	// A link is left alone, and so is what it names.
	std::string zip = MakeZip(fDir, "Archive.zip");
	std::string link = fDir / "link.zip";
	ASSERT_EQ(symlink(zip.c_str(), link.c_str()), 0);
	// B_OK here means there was nothing to store, not that a type was written; the next check
	// shows the link's target was not touched.
	EXPECT_EQ(update_mime_info(link.c_str(), 0, 1, 0), B_OK);
	EXPECT_EQ(StoredType(zip), "");

	// A pipe is never read: that would block.
	std::string pipe = fDir / "pipe";
	// Opening a pipe for reading normally waits for a writer, and this one has none, so a wrong
	// open would hang the test.
	ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
	EXPECT_EQ(update_mime_info(pipe.c_str(), 0, 1, 0), B_OK);
}

TEST_F(MimeTest, QueuedUpdateUsesThePathAsGivenAtTheCall)
{
	std::string zip = MakeZip(fDir, "Archive.zip");
	char* old = getcwd(nullptr, 0);
	ASSERT_EQ(chdir(fDir.Path().c_str()), 0);
	EXPECT_EQ(update_mime_info("Archive.zip", 0, 0, 0), B_OK);
	// The folder changes before the flush, so a worker that resolved the relative name late would
	// look for "/Archive.zip".
	ASSERT_EQ(chdir("/"), 0);
	// The update may still be waiting in the queue; without the flush the attribute could be read
	// too early.
	kit::FlushMimeUpdates();
	EXPECT_EQ(StoredType(zip), "application/zip");
	ASSERT_EQ(chdir(old), 0);
	free(old);
}

TEST_F(MimeTest, QueuedUpdatesFinishBeforeTheProgramEnds)
{
	std::string arguments = "mime";
	std::string paths[8];
	for (int i = 0; i < 8; i++) {
		paths[i] = MakeZip(fDir, "job " + std::to_string(i) + ".zip");
		arguments += " '" + paths[i] + "'";
	}
	// The work runs in another process because the queue has to be emptied by that program's own
	// exit; the attributes are read only after it has ended.
	ASSERT_EQ(RunHelper(arguments), 0);
	for (const std::string& path : paths)
		EXPECT_EQ(StoredType(path), "application/zip") << path;
}

TEST(MimeTypeTest, Validity)
{
	// The two long cases sit on either side of the limit: "a/" plus 253 characters makes 255 and
	// passes, while 254 makes 256 and fails.
	struct Case {
		std::string type;
		bool valid;
	} cases[] = {
		{"application/x-zip-compressed", true},
		{"text/plain", true},
		{"application/vnd.oasis.opendocument.text", true},
		{"application/x-7z+compressed!#$%&'*^_`{|}~", true},
		{"a/" + std::string(253, 'b'), true},
		{"a/" + std::string(254, 'b'), false},
		{"", false},
		{"text", false},
		{"/plain", false},
		{"text/", false},
		{"text/plain/x", false},
		{"text/pla in", false},
		{"text/plain;charset=utf-8", false},
		{"text/(plain)", false},
		{"t\xc3\xa9xt/plain", false},
	};
	for (const Case& c : cases) {
		EXPECT_EQ(BMimeType::IsValid(c.type.c_str()), c.valid) << c.type;
		BMimeType type(c.type.c_str());
		EXPECT_EQ(type.InitCheck(), c.valid ? B_OK : B_BAD_VALUE) << c.type;
		EXPECT_EQ(type.Type() != nullptr, c.valid) << c.type;
	}
	EXPECT_FALSE(BMimeType::IsValid(nullptr));
	EXPECT_EQ(BMimeType().InitCheck(), B_NO_INIT);
	// Equality ignores case, though the type is stored as it was given.
	EXPECT_EQ(BMimeType("Text/Plain"), BMimeType("text/plain"));
}

TEST(MimeTypeTest, AliasesAndIconNamesComeFromTheDatabase)
{
	BMimeType zip("application/x-zip-compressed");
	std::string canonical;
	ASSERT_EQ(zip.GetCanonicalType(&canonical), B_OK);
	EXPECT_EQ(canonical, "application/zip");
	std::string icon;
	ASSERT_EQ(zip.GetIconName(&icon), B_OK);
	EXPECT_EQ(icon, "application-zip");

	// A type the database does not know comes back unchanged and still counts as success.
	BMimeType unknown("application/x-quite-unknown");
	ASSERT_EQ(unknown.GetCanonicalType(&canonical), B_OK);
	EXPECT_EQ(canonical, "application/x-quite-unknown");
	EXPECT_EQ(BMimeType("bad").GetIconName(&icon), B_BAD_VALUE);
}
