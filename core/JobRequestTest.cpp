/*
 * Tests the choice of archive names, the completion of a missing folder and the launch entry point
 * against real files and links. Choose turns the result of ChooseArchiveName into one string, a
 * leaf or a failure text, so that cases can be compared directly. Its reservation ends with the
 * call, so tests of names held over time go through CompressJob instead.
 */
#include "core/JobRequest.h"

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "core/CompressJob.h"
#include "core/ProcessRefs.h"
#include "core/testing/TestFolder.h"
#include "kit/storage/Entry.h"
#include "kit/storage/StorageDefs.h"

namespace core {
namespace {

using test::Ref;
using test::TestFolder;

// Sets "dir_ref" itself, so that choosing a name is tested without relying on CompleteFolder.
BMessage Request(const std::string& folder, const std::vector<std::string>& names)
{
	BMessage request(B_REFS_RECEIVED);
	for (const std::string& name : names) {
		entry_ref ref = Ref(folder + "/" + name);
		request.AddRef("refs", &ref);
	}
	entry_ref dir = Ref(folder);
	request.AddRef("dir_ref", &dir);
	return request;
}

// A null extension leaves the field out, while "" adds an empty one; the cases expect no extension
// from either.
BMessage Extension(const char* extension)
{
	BMessage settings;
	if (extension != nullptr)
		settings.AddString("file extension", extension);
	return settings;
}

// The leaf chosen, or "<failed: reason>".
std::string Choose(const BMessage& request, const BMessage& settings)
{
	BPath path;
	// Ends when this function returns, so a second call for the same folder finds a name taken
	// only if a file was made for it.
	NameReservation reservation;
	std::string reason;
	if (JobRequest::ChooseArchiveName(request, JobRequest::CountRefs(request), settings, &path,
			&reservation, &reason)
		!= B_OK)
		return "<failed: " + reason + ">";
	EXPECT_TRUE(reservation.IsHeld());
	EXPECT_EQ(reservation.Leaf(), path.Leaf());
	return path.Leaf();
}

TEST(ArchiveName, FreeNamesAndTakenOnes)
{
	struct Case {
		std::vector<std::string> refs;
		const char* extension;
		std::vector<std::string> present;
		std::string expected;
	};
	// The last case shows that the lowest free number wins: "Archive.zip" and "Archive 2.zip"
	// exist, so n = 0 is taken and n = 1 is free.
	const Case cases[] = {
		{{"notes.txt"}, ".zip", {}, "notes.txt.zip"},
		{{"notes.txt"}, ".zip", {"notes.txt.zip", "notes.txt 1.zip"}, "notes.txt 2.zip"},
		{{"Photos/"}, ".zip", {}, "Photos.zip"},
		{{"a", "b", "c"}, ".zip", {}, "Archive.zip"},
		{{"a", "b", "c"}, ".zip", {"Archive.zip"}, "Archive 1.zip"},
		{{"a", "b"}, ".zip", {"Archive.zip/"}, "Archive 1.zip"},
		{{"a", "b"}, ".zip", {"Archive.zip@"}, "Archive 1.zip"},
		{{"a", "b"}, "", {}, "Archive"},
		{{"a", "b"}, nullptr, {"Archive"}, "Archive 1"},
		{{"a", "b"}, ".zip", {"Archive.zip", "Archive 2.zip"}, "Archive 1.zip"},
	};
	for (const Case& c : cases) {
		// A new folder for each case, so that files of one case cannot take names in the next.
		TestFolder folder;
		std::vector<std::string> names;
		for (std::string name : c.refs) {
			if (name.back() == '/') {
				name.pop_back();
				test::MakeFolder(folder / name);
			} else {
				test::WriteFile(folder / name, "x");
			}
			names.push_back(name);
		}
		// "name/" is a folder, "name@" a broken link, anything else a file.
		for (std::string name : c.present) {
			if (name.back() == '/') {
				name.pop_back();
				test::MakeFolder(folder / name);
			} else if (name.back() == '@') {
				name.pop_back();
				// The target does not exist, so a check that followed links would take this name
				// for free.
				ASSERT_EQ(symlink("missing target", (folder / name).c_str()), 0);
			} else {
				test::WriteFile(folder / name, "x");
			}
		}
		EXPECT_EQ(Choose(Request(folder.Path(), names), Extension(c.extension)), c.expected)
			<< testing::PrintToString(c.present);
	}
}

TEST(ArchiveName, NamesOfRunningJobsAreTakenUntilTheJobEnds)
{
	TestFolder folder;
	test::WriteFile(folder / "a", "x");
	test::WriteFile(folder / "b", "x");
	BMessage request = Request(folder.Path(), {"a", "b"});
	BMessage settings = Extension(".zip");

	// On the heap, so that it can be destroyed while the second job still lives.
	auto first = std::make_unique<CompressJob>();
	CompressJob second;
	BPath firstPath, secondPath;
	// No archive is written in this test, so the second job can learn that "Archive.zip" is taken
	// only from the first one's reservation.
	first->GenerateAName(request, 2, settings, &firstPath);
	second.GenerateAName(request, 2, settings, &secondPath);
	EXPECT_STREQ(firstPath.Leaf(), "Archive.zip");
	EXPECT_STREQ(secondPath.Leaf(), "Archive 1.zip");

	// A view destroyed before its job started lets its name go.
	first.reset();
	EXPECT_FALSE(NameReservation::IsReserved(folder / "Archive.zip"));
	// The second job still holds "Archive 1.zip", but the search starts again at the plain name,
	// which is free now.
	CompressJob third;
	BPath thirdPath;
	third.GenerateAName(request, 2, settings, &thirdPath);
	EXPECT_STREQ(thirdPath.Leaf(), "Archive.zip");
	// The name must be free after this call although the job object still exists.
	third.EndOnDetach();
	EXPECT_FALSE(NameReservation::IsReserved(folder / "Archive.zip"));
}

TEST(ArchiveName, LongLeafIsShortenedAtACharacterBoundary)
{
	TestFolder folder;
	std::string name;
	for (int i = 0; i < 127; i++)
		name += "\xC3\xA9";  // é
	name += "x";  // 255 bytes, the longest name there is
	// 127 characters of two bytes and one "x" fill the whole leaf, so any extension forces a cut.
	test::WriteFile(folder / name, "x");
	BMessage request = Request(folder.Path(), {name});

	std::string leaf = Choose(request, Extension(".zip"));
	EXPECT_LE(leaf.size(), 255u);
	ASSERT_GT(leaf.size(), 4u);
	EXPECT_EQ(leaf.substr(leaf.size() - 4), ".zip");
	std::string base = leaf.substr(0, leaf.size() - 4);
	EXPECT_EQ(base, name.substr(0, base.size()));
	// ".zip" leaves 255 - 4 = 251 bytes, which hold 125 whole characters of two bytes.
	EXPECT_EQ(base.size(), 250u);  // 251 would split an é

	// Takes the first name on disk. The longer suffix " 1.zip" then leaves 249 bytes, so the base
	// shrinks to 248.
	test::WriteFile(folder / leaf, "x");
	std::string next = Choose(request, Extension(".zip"));
	EXPECT_LE(next.size(), 255u);
	EXPECT_EQ(next.substr(next.size() - 6), " 1.zip");
}

// Nests folders under parent until the path has exactly length bytes.
std::string DeepFolder(const std::string& parent, size_t length)
{
	std::string path = parent;
	while (path.size() < length) {
		// One byte of what is missing goes to the "/" before the component.
		size_t room = length - path.size() - 1;
		// A full component of 200 would leave one byte here, enough for a "/" but not for a name.
		// With room 201, a component of 150 leaves 51 bytes: a "/" and 50 characters.
		if (room > 200 && room - 200 < 2)
			room = 150;
		std::string component(std::min<size_t>(room, 200), 'd');
		path += "/" + component;
		test::MakeFolder(path);
	}
	return path;
}

TEST(ArchiveName, DeepFolderShortensTheNameOrFailsWithAReason)
{
	TestFolder folder;
	// Leaves 12 bytes after its "/".
	std::string deep = DeepFolder(folder.Path(), B_PATH_NAME_LENGTH - 14);
	test::WriteFile(deep + "/notes.txt", "x");
	// ".zip" takes 4 of the 12 bytes, and the 8 left cut "notes.txt" to "notes.tx".
	EXPECT_EQ(Choose(Request(deep, {"notes.txt"}), Extension(".zip")), "notes.tx.zip");

	// Leaves 2 bytes after its "/", too few for ".zip" and one byte of the base.
	std::string deeper = DeepFolder(deep, B_PATH_NAME_LENGTH - 4);
	test::WriteFile(deeper + "/n", "x");
	std::string result = Choose(Request(deeper, {"n"}), Extension(".zip"));
	EXPECT_EQ(result.rfind("<failed: ", 0), 0u) << result;
}

TEST(ArchiveName, NoFolderFailsWithAReason)
{
	TestFolder folder;
	test::WriteFile(folder / "a", "x");
	BMessage request = Request(folder.Path(), {"a"});
	// The refs are still there, so this shows that the folder is not guessed from them when a name
	// is chosen.
	request.RemoveName("dir_ref");
	std::string result = Choose(request, Extension(".zip"));
	EXPECT_EQ(result.rfind("<failed: ", 0), 0u) << result;

	CompressJob job;
	BPath path;
	job.GenerateAName(request, 1, Extension(".zip"), &path);
	// The failure shows in a path left unset and in an empty ArchivePath.
	EXPECT_EQ(path.InitCheck() == B_OK ? path.Path() : nullptr, nullptr);
	EXPECT_EQ(job.ArchivePath(), "");
}

TEST(FolderCompletion, AddsTheFolderOfTheFirstRefOnlyWhenMissing)
{
	TestFolder folder;
	test::MakeFolder(folder / "sub");
	test::WriteFile(folder / "sub/file", "x");
	ASSERT_EQ(symlink((folder / "sub/file").c_str(), (folder / "link").c_str()), 0);

	BMessage request;
	entry_ref link = Ref(folder / "link");
	entry_ref file = Ref(folder / "sub/file");
	// The link goes first because the first ref decides; the file's own folder would be "sub".
	request.AddRef("refs", &link);
	request.AddRef("refs", &file);
	JobRequest::CompleteFolder(&request);
	entry_ref dir;
	ASSERT_EQ(request.FindRef("dir_ref", &dir), B_OK);
	EXPECT_EQ(dir, Ref(folder.Path()));  // the link's folder, not its target's

	// One that has a folder keeps it, wherever its refs are.
	BMessage kept;
	// This file lies in "sub" while dir is the folder above, so a completion that ran anyway would
	// show as a second value.
	kept.AddRef("refs", &file);
	kept.AddRef("dir_ref", &dir);
	JobRequest::CompleteFolder(&kept);
	type_code type;
	int32 count = 0;
	ASSERT_EQ(kept.GetInfo("dir_ref", &type, &count), B_OK);
	EXPECT_EQ(count, 1);
	ASSERT_EQ(kept.FindRef("dir_ref", &dir), B_OK);
	EXPECT_EQ(dir, Ref(folder.Path()));
}

TEST(FolderCompletion, NoFolderToBeHadAddsNothing)
{
	BMessage empty;
	JobRequest::CompleteFolder(&empty);
	EXPECT_FALSE(empty.HasRef("dir_ref"));

	// The root has no parent folder to add.
	entry_ref root;
	if (get_ref_for_path("/", &root) == B_OK) {
		BMessage request;
		request.AddRef("refs", &root);
		JobRequest::CompleteFolder(&request);
		EXPECT_FALSE(request.HasRef("dir_ref"));
	}
}

TEST(ProcessRefs, AddsExactlyOneFolderBeforeTheLaunch)
{
	TestFolder folder;
	test::WriteFile(folder / "a", "x");
	BMessage selection(B_REFS_RECEIVED);
	entry_ref a = Ref(folder / "a");
	selection.AddRef("refs", &a);
	entry_ref dir = Ref(folder.Path());
	// A private runtime folder: no instance runs and no executable is known there, so
	// the launch fails quietly and reaches nobody else's program.
	test::MakeFolder(folder / "run");
	// The XDG convention wants the runtime folder open to its owner alone.
	chmod((folder / "run").c_str(), 0700);
	// Copied into a string, since setenv may invalidate the pointer that getenv gave.
	std::string oldRuntime = getenv("XDG_RUNTIME_DIR") ? getenv("XDG_RUNTIME_DIR") : "";
	setenv("XDG_RUNTIME_DIR", (folder / "run").c_str(), 1);
	process_refs(dir, &selection, nullptr);
	// Restored before the assertions, because a failed ASSERT leaves the test at once and later
	// tests would inherit the private folder.
	if (oldRuntime.empty())
		unsetenv("XDG_RUNTIME_DIR");
	else
		setenv("XDG_RUNTIME_DIR", oldRuntime.c_str(), 1);
	type_code type;
	int32 count = 0;
	ASSERT_EQ(selection.GetInfo("dir_ref", &type, &count), B_OK);
	EXPECT_EQ(count, 1);
	entry_ref added;
	ASSERT_EQ(selection.FindRef("dir_ref", &added), B_OK);
	EXPECT_EQ(added, dir);
}

}  // namespace
}  // namespace core
