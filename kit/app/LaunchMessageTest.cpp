// The launch message made from a command line's paths: one ref per path whose folder
// exists, in the command line's order, each folder looked at once however many files it
// holds.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "kit/app/AppDefs.h"
#include "kit/app/LaunchMessage.h"
#include "kit/app/Message.h"
#include "kit/storage/EntryRef.h"
#include "kit/support/testing/TempFolder.h"

namespace {

namespace fs = std::filesystem;

struct Expected {
	std::string folder;  // the real folder that holds the entry
	std::string name;
};

// The refs of a launch message, each checked against the folder it should name.
void ExpectRefs(const BMessage* message, const std::vector<Expected>& expected)
{
	ASSERT_NE(message, nullptr);
	EXPECT_EQ(message->what, B_REFS_RECEIVED);
	type_code type;
	int32 count = 0;
	ASSERT_EQ(message->GetInfo("refs", &type, &count), B_OK);
	ASSERT_EQ(count, int32(expected.size()));
	for (int32 i = 0; i < count; i++) {
		SCOPED_TRACE(expected[i].folder + " / " + expected[i].name);
		entry_ref ref;
		ASSERT_EQ(message->FindRef("refs", i, &ref), B_OK);
		struct stat folder;
		ASSERT_EQ(::stat(expected[i].folder.c_str(), &folder), 0);
		EXPECT_EQ(ref.device, int64(folder.st_dev));
		EXPECT_EQ(ref.directory, int64(folder.st_ino));
		EXPECT_EQ(ref.name, expected[i].name);
		EXPECT_EQ(ref.directoryPath, expected[i].folder);
		std::string path;
		ASSERT_EQ(entry_ref_to_path(ref, &path), B_OK);
		EXPECT_EQ(path, expected[i].folder + "/" + expected[i].name);
	}
}

TEST(LaunchMessageTest, ManyFilesInFewFoldersKeepTheirOrderAndTheirNamesByteForByte)
{
	kit::testing::TempFolder dir("kit-launch-refs");
	const std::vector<std::string> folders = {dir.Path(), dir / "a", dir / "b"};
	fs::create_directory(folders[1]);
	fs::create_directory(folders[2]);
	const std::vector<std::string> odd = {"new\nline", "not utf-8 \xff\xfe", "-dash", "--help",
		" leading blank", "tab\there", std::string(255, 'n'), "..."};
	std::vector<std::string> arguments;
	std::vector<Expected> expected;
	for (int i = 0; i < 600; i++) {
		const std::string& folder = folders[i % folders.size()];
		const std::string name = i < int(odd.size()) ? odd[i] : "f" + std::to_string(i);
		arguments.push_back(folder + "/" + name);
		expected.push_back({folder, name});
	}
	// The same folder named in other ways is the same folder.
	arguments.push_back(dir / "a/./../b//f1");
	expected.push_back({folders[2], "f1"});
	ExpectRefs(kit::RefsFromArguments(arguments).get(), expected);
}

TEST(LaunchMessageTest, AFolderReachedThroughALinkIsTheFolderItNames)
{
	kit::testing::TempFolder dir("kit-launch-link");
	fs::create_directories(dir / "real/inner");
	fs::create_directory_symlink(dir / "real", dir / "alias");
	fs::create_directory_symlink("inner", dir / "real/hop");
	const std::vector<std::string> arguments = {dir / "alias/x", dir / "real/y", dir / "alias/z",
		dir / "alias/hop/w", dir / "real/inner/v", dir / "alias/.."};
	ExpectRefs(kit::RefsFromArguments(arguments).get(),
		{{dir / "real", "x"}, {dir / "real", "y"}, {dir / "real", "z"}, {dir / "real/inner", "w"},
			{dir / "real/inner", "v"},
			{fs::path(dir.Path()).parent_path().string(),
				fs::path(dir.Path()).filename().string()}});
}

TEST(LaunchMessageTest, PathsInAFolderRemovedMeanwhileAreLeftOut)
{
	kit::testing::TempFolder dir("kit-launch-gone");
	fs::create_directory(dir / "kept");
	fs::create_directory(dir / "gone");
	dir.Write("kept/file", "");
	std::vector<std::string> arguments = {dir / "gone/1", dir / "kept/a", dir / "gone/2",
		dir / "kept/file/under-a-file", dir / "kept/b"};
	fs::remove_all(dir / "gone");
	ExpectRefs(kit::RefsFromArguments(arguments).get(), {{dir / "kept", "a"}, {dir / "kept", "b"}});

	// Nothing left: no launch message at all.
	fs::remove_all(dir / "kept");
	EXPECT_EQ(kit::RefsFromArguments(arguments), nullptr);
}

}  // namespace
