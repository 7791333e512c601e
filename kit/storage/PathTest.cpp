/*
 * Checks path building, joining, splitting and comparison, partly against real links made in a
 * temporary folder. A guard class switches the working directory so that relative paths have a
 * known base, and a helper makes paths of an exact length to probe the limit from both sides. Two
 * tests run through tables of cases and print the input on failure, so that the failing row can be
 * told.
 */
#include "kit/storage/Path.h"

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>

#include "kit/storage/Entry.h"
#include "kit/storage/EntryRef.h"
#include "kit/storage/StorageDefs.h"
#include "kit/support/testing/TempFolder.h"

using kit::testing::TempFolder;

namespace {

// Runs a test body inside a folder and goes back afterwards.
class WorkingDirectory {
public:
	explicit WorkingDirectory(const std::string& path)
	{
		char* old = getcwd(nullptr, 0);
		// getcwd allocates the buffer here, hence the free; if it fails, the destructor goes back
		// to the root instead.
		fOld = old != nullptr ? old : "/";
		free(old);
		EXPECT_EQ(chdir(path.c_str()), 0);
	}
	~WorkingDirectory() { EXPECT_EQ(chdir(fOld.c_str()), 0); }

private:
	std::string fOld;
};

// A path of exactly length bytes, of components of at most 200 bytes.
std::string Deep(size_t length)
{
	std::string path;
	while (path.size() < length) {
		// room is what remains after the next slash. For 500 bytes the components are 200, 200 and
		// 97 letters, which with three slashes make 500.
		size_t room = length - path.size() - 1;
		path += "/" + std::string(room > 201 ? 200 : room == 0 ? 1 : room, 'd');
	}
	return path.substr(0, length);
}

}  // namespace

TEST(PathTest, SetToCleansTextAndNormalisesOnlyWhenNeeded)
{
	TempFolder dir;
	mkdir((dir / "real").c_str(), 0755);
	symlink((dir / "real").c_str(), (dir / "alias").c_str());
	// Its target does not exist, so the case that ends in it shows that the final link is not
	// followed.
	symlink("nowhere", (dir / "real/dangling").c_str());
	// Declared after dir, so it is destroyed first and the process has left the folder by the time
	// dir goes.
	WorkingDirectory inside(dir.Path());

	struct Case {
		std::string dir;
		const char* leaf;
		bool normalize;
		status_t status;
		std::string path;
	} cases[] = {
		// Text only: links stay, even missing folders are fine.
		{dir / "alias/x", nullptr, false, B_OK, dir / "alias/x"},
		{dir / "missing//a/./b/", nullptr, false, B_OK, dir / "missing/a/b"},
		{dir / "alias", "x.zip", false, B_OK, dir / "alias/x.zip"},
		{"/", "x", false, B_OK, "/x"},
		{"/", nullptr, false, B_OK, "/"},
		{"alias/x", nullptr, false, B_OK, dir / "alias/x"},
		{".", nullptr, false, B_OK, dir.Path()},
		// Resolved: the folder's links and "..", never the final component.
		{dir / "alias/x", nullptr, true, B_OK, dir / "real/x"},
		{dir / "alias/dangling", nullptr, true, B_OK, dir / "real/dangling"},
		{dir / "alias/../alias", nullptr, false, B_OK, dir / "alias"},
		{"alias/..", nullptr, false, B_OK, dir.Path()},
		{dir / "missing/../x", nullptr, false, B_ENTRY_NOT_FOUND, ""},
		{dir / "missing/x", nullptr, true, B_ENTRY_NOT_FOUND, ""},
		// Refused.
		{"", nullptr, false, B_BAD_VALUE, ""},
		{dir.Path(), "/etc", false, B_BAD_VALUE, ""},
		{dir / std::string(256, 'n'), nullptr, false, B_NAME_TOO_LONG, ""},
		{Deep(B_PATH_NAME_LENGTH), nullptr, false, B_NAME_TOO_LONG, ""},
		{Deep(B_PATH_NAME_LENGTH - 1), nullptr, false, B_OK, Deep(B_PATH_NAME_LENGTH - 1)},
	};
	// In "alias/../alias" the link is followed before "..", so the parent is that of "real", and
	// the last "alias" stays a link.
	for (const Case& c : cases) {
		BPath path;
		EXPECT_EQ(path.SetTo(c.dir.c_str(), c.leaf, c.normalize), c.status) << c.dir;
		EXPECT_EQ(path.InitCheck(), c.status) << c.dir;
		if (c.status == B_OK)
			EXPECT_STREQ(path.Path(), c.path.c_str()) << c.dir;
		else
			EXPECT_EQ(path.Path(), nullptr) << c.dir;
	}
	BPath unset;
	// The cast picks the text overload, as a bare null would fit several.
	EXPECT_EQ(unset.SetTo(static_cast<const char*>(nullptr)), B_BAD_VALUE);
}

TEST(PathTest, AppendJoinsWithOneSlashWithoutNormalising)
{
	TempFolder dir;
	// The target is missing, so the joins below succeed only because they work on the text.
	symlink("/nowhere", (dir / "link").c_str());
	BPath path(dir.Path().c_str(), nullptr, false);
	ASSERT_EQ(path.Append("link"), B_OK);
	ASSERT_EQ(path.Append("archiver.settings"), B_OK);
	EXPECT_EQ(std::string(path.Path()), dir / "link/archiver.settings");
	EXPECT_STREQ(path.Leaf(), "archiver.settings");

	BPath root("/");
	ASSERT_EQ(root.Append("etc"), B_OK);
	EXPECT_STREQ(root.Path(), "/etc");
	// Neither a refused leaf nor an empty one changes the path.
	EXPECT_EQ(root.Append("/abs"), B_BAD_VALUE);
	EXPECT_STREQ(root.Path(), "/etc");
	EXPECT_EQ(root.Append(""), B_OK);
	EXPECT_STREQ(root.Path(), "/etc");

	BPath unset;
	EXPECT_EQ(unset.Append("x"), B_BAD_VALUE);
	EXPECT_EQ(unset.Leaf(), nullptr);

	// Too long: the path keeps what it had.
	BPath longPath(dir.Path().c_str());
	EXPECT_EQ(longPath.Append(std::string(300, 'x').c_str()), B_NAME_TOO_LONG);
	EXPECT_EQ(std::string(longPath.Path()), dir.Path());
}

TEST(PathTest, LeafAndParent)
{
	struct Case {
		const char* path;
		const char* leaf;
		status_t parentStatus;
		const char* parent;
	} cases[] = {
		{"/home/user/notes.txt.zip", "notes.txt.zip", B_OK, "/home/user"},
		{"/x", "x", B_OK, "/"},
		{"/", "", B_ENTRY_NOT_FOUND, nullptr},
	};
	for (const Case& c : cases) {
		BPath path(c.path);
		EXPECT_STREQ(path.Leaf(), c.leaf) << c.path;
		BPath parent;
		EXPECT_EQ(path.GetParent(&parent), c.parentStatus) << c.path;
		// The root has no parent, so there is only the status to check.
		if (c.parent != nullptr) {
			EXPECT_STREQ(parent.Path(), c.parent) << c.path;
		}
	}
}

TEST(PathTest, FromRefsAndEntries)
{
	TempFolder dir;
	entry_ref ref;
	// notes.txt is never created: a ref needs only its folder to exist.
	ASSERT_EQ(get_ref_for_path((dir / "notes.txt").c_str(), &ref), B_OK);
	BPath fromRef(&ref);
	EXPECT_EQ(std::string(fromRef.Path()), dir / "notes.txt");
	BEntry entry(&ref);
	BPath fromEntry(&entry);
	EXPECT_EQ(fromEntry, fromRef);

	entry_ref stale = ref;
	stale.directory++;
	EXPECT_EQ(BPath(&stale).InitCheck(), B_ENTRY_NOT_FOUND);
	EXPECT_EQ(BPath(static_cast<const entry_ref*>(nullptr)).InitCheck(), B_BAD_VALUE);

	BPath folder(dir.Path().c_str());
	BPath joined(folder, "a b");
	EXPECT_EQ(std::string(joined.Path()), dir / "a b");
	// The folder may be the path itself.
	ASSERT_EQ(folder.SetTo(folder, "c"), B_OK);
	EXPECT_EQ(std::string(folder.Path()), dir / "c");
}

TEST(PathTest, CopyAndEquality)
{
	BPath a("/a/b");
	BPath b = a;
	EXPECT_EQ(a, b);
	EXPECT_TRUE(a == "/a/b");
	EXPECT_TRUE(a != "/a");
	b.Append("c");
	EXPECT_NE(a, b);
	// One holds B_NO_INIT and the other B_BAD_VALUE, yet unset paths compare equal.
	EXPECT_EQ(BPath(), BPath(""));
	BPath c;
	c = "/a//b/";
	EXPECT_EQ(c, a);
	c.Unset();
	EXPECT_EQ(c.InitCheck(), B_NO_INIT);
	// Null stands for no path, so it equals an unset one.
	EXPECT_TRUE(c == static_cast<const char*>(nullptr));
}
