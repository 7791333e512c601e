/*
 * Builds a small tree of files, folders, links and a FIFO, then compares SumInputSize with totals
 * known by hand.
 */
#include "core/InputSize.h"

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "core/testing/TestFolder.h"

namespace core {
namespace {

using test::TestFolder;

TEST(InputSize, CountsFilesAndWalksFoldersWithoutFollowingLinks)
{
	TestFolder folder;
	test::WriteFile(folder / "one", std::string(1000, '1'));
	test::MakeFolder(folder / "tree");
	test::MakeFolder(folder / "tree/empty");
	test::MakeFolder(folder / "tree/deep");
	test::MakeFolder(folder / "tree/deep/er");
	test::WriteFile(folder / "tree/two", std::string(20, '2'));
	test::WriteFile(folder / "tree/deep/er/three", std::string(300, '3'));
	// Following this link would add the 1000 bytes of "one" to the 320 expected for "tree" (20 +
	// 300).
	ASSERT_EQ(symlink("../one", (folder / "tree/to-file").c_str()), 0);
	ASSERT_EQ(symlink("/usr", (folder / "tree/to-folder").c_str()), 0);
	ASSERT_EQ(mkfifo((folder / "tree/fifo").c_str(), 0600), 0);
	ASSERT_EQ(symlink("tree", (folder / "link").c_str()), 0);
	std::atomic<bool> stop{false};

	const struct {
		std::vector<std::string> names;
		int64 size;
	} cases[] = {
		{{"one"}, 1000},
		{{"tree"}, 320},
		{{"one", "tree"}, 1320},
		{{"link"}, 0},
		{{"missing", "one"}, 1000},
		{{}, 0},
	};
	for (const auto& entry : cases) {
		EXPECT_EQ(SumInputSize(folder.Path(), entry.names, stop), entry.size)
			<< testing::PrintToString(entry.names);
	}
	// A base folder that can't be opened gives 0, since each name is skipped; -1 is kept for a
	// stopped walk.
	EXPECT_EQ(SumInputSize(folder / "nowhere", {"one"}, stop), 0);
	stop = true;
	// The flag is set before the call, so the walk ends at its first entry.
	EXPECT_EQ(SumInputSize(folder.Path(), {"tree"}, stop), -1);
}

}  // namespace
}  // namespace core
