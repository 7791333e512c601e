// The look at a selection's entries before its compressor starts, a large one shared among
// threads: every entry is looked at once, in order, wherever the shares divide it.
#include <gtest/gtest.h>

#include <unistd.h>

#include <string>
#include <vector>

#include "core/SelectionLook.h"
#include "core/testing/TestFolder.h"
#include "kit/app/Message.h"

namespace core {
namespace {

using test::Ref;
using test::TestFolder;

std::string Name(int i)
{
	return "entry" + std::to_string(i) + ".txt";
}

TEST(SelectionLook, NamesTheMissingInOrderAndSumsTheFilesWhenNoneIs)
{
	struct Case {
		const char* what;
		int count;
		std::vector<int> missing;  // removed after their refs are taken
		int folderAt;  // -1: no folder in the selection
	};
	// 10,000 entries are divided among as many threads as may run, up to four.
	const Case cases[] = {
		{"a few files", 3, {}, -1},
		{"a few with one gone", 3, {1}, -1},
		{"many files", 10000, {}, -1},
		{"many with some gone at the ends and the shares' edges", 10000,
			{0, 2047, 2048, 2499, 2500, 4999, 5000, 7499, 7500, 9999}, -1},
		{"many with a folder late among them", 10000, {}, 9000},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.what);
		TestFolder folder;
		BMessage request;
		int64 expectedSize = 0;
		for (int i = 0; i < c.count; i++) {
			if (i == c.folderAt) {
				test::MakeFolder(folder / Name(i));
			} else {
				// Sizes that differ, so that a file counted twice or not at all shows.
				test::WriteFile(folder / Name(i), std::string(size_t(i % 7 + 1), 'x'));
				expectedSize += i % 7 + 1;
			}
			const entry_ref ref = Ref(folder / Name(i));
			request.AddRef("refs", &ref);
		}
		std::vector<std::string> expectedMissing;
		for (int i : c.missing) {
			ASSERT_EQ(unlink((folder / Name(i)).c_str()), 0);
			expectedMissing.push_back(Name(i));
		}
		const SelectionLook look = LookAtSelection(request);
		EXPECT_EQ(look.missing, expectedMissing);
		EXPECT_EQ(look.filesSize, c.missing.empty() && c.folderAt < 0 ? expectedSize : -1);
	}
}

TEST(SelectionLook, LinksAndImpossibleNamesAreWhatTheyAre)
{
	TestFolder folder;
	test::WriteFile(folder / "file", "12345");
	ASSERT_EQ(symlink("file", (folder / "link").c_str()), 0);
	ASSERT_EQ(symlink("nowhere", (folder / "dangling").c_str()), 0);
	BMessage request;
	for (const char* leaf : {"file", "link", "dangling"}) {
		const entry_ref ref = Ref(folder / leaf);
		request.AddRef("refs", &ref);
	}
	// A link counts as nothing, whatever it points at.
	EXPECT_EQ(LookAtSelection(request).filesSize, 5);
	EXPECT_TRUE(LookAtSelection(request).missing.empty());

	for (const char* bad : {"..", ""}) {
		entry_ref impossible = Ref(folder / "file");
		impossible.name = bad;
		request.AddRef("refs", &impossible);
	}
	const SelectionLook look = LookAtSelection(request);
	EXPECT_EQ(look.missing, (std::vector<std::string>{"..", ""}));
	EXPECT_EQ(look.filesSize, -1);
}

}  // namespace
}  // namespace core
