/*
 * Checks resources at three levels: a block attached to a copy of a real program and read back,
 * damaged blocks handed to the parser, and definition text compiled by CompileResourceDefinition.
 * The tests share no state, and the attaching one works in a temporary folder.
 */
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>

#include "kit/app/Message.h"
#include "kit/storage/Resources.h"
#include "kit/support/testing/TempFolder.h"
#include "kit/tools/ResourceDefinition.h"
#include "kit/tools/testing/ApplicationResources.h"

namespace {

TEST(ResourcesTest, AttachedBlockReadsBackAndTheProgramStillRuns)
{
	const kit::testing::TempFolder folder("resources-test");
	std::string program = folder / "true";
	ASSERT_EQ(system(("cp /bin/true " + program).c_str()), 0);

	BResources resources;
	ASSERT_EQ(resources.AddResource(FourCC("MIMS"), 1, "a\0", 2, "first"), B_OK);
	ASSERT_EQ(resources.AddResource(FourCC("RAWT"), 7, "xyz", 3, ""), B_OK);
	ASSERT_EQ(resources.WriteTo(program.c_str()), B_OK);
	// Attaching again replaces the block instead of stacking a second one.
	ASSERT_EQ(resources.AddResource(FourCC("RAWT"), 7, "longer", 6, "raw"), B_OK);
	ASSERT_EQ(resources.WriteTo(program.c_str()), B_OK);

	BResources read(program.c_str());
	ASSERT_EQ(read.InitCheck(), B_OK);
	// RAWT 7 was added twice, yet two resources remain: the same type and id replace the earlier
	// entry.
	EXPECT_EQ(read.CountResources(), 2);
	size_t size = 0;
	const char* data = static_cast<const char*>(read.LoadResource(FourCC("RAWT"), 7, &size));
	ASSERT_NE(data, nullptr);
	EXPECT_EQ(std::string(data, size), "longer");
	EXPECT_NE(read.LoadResource(FourCC("MIMS"), "first", &size), nullptr);
	EXPECT_EQ(read.LoadResource(FourCC("MIMS"), 2, &size), nullptr);

	// The copied program must still start and exit with 0 with the block attached.
	EXPECT_EQ(system(program.c_str()), 0);
}

TEST(ResourcesTest, DamagedBlocksAreRefused)
{
	BResources resources;
	resources.AddResource(FourCC("ICON"), 101, "0123456789", 10, "BEOS:L:STD_ICON");
	std::string block = resources.Block();
	// Tries each proper prefix, from the empty block to one byte short.
	for (size_t cut = 0; cut < block.size(); cut++) {
		BResources damaged;
		EXPECT_EQ(damaged.SetToBlock(block.data(), cut), B_BAD_DATA) << "cut at " << cut;
	}
	// A data length reaching past the block.
	std::string lying = block;
	lying[16 + 20] = char(0xff);
	EXPECT_EQ(BResources().SetToBlock(lying.data(), lying.size()), B_BAD_DATA);
	// A trailer naming an offset beyond the file.
	std::string file = "ELF";
	// The file is 3 + 8 + 8 = 19 bytes, far short of the offset.
	file += std::string("\xff\xff\xff\xff\xff\xff\xff\x7f", 8) + "QRESTAIL";
	size_t start, size;
	EXPECT_EQ(BResources::FindBlock(file, &start, &size), B_BAD_DATA);
}

TEST(ResourcesTest, DefinitionCompilesToTheExpectedResources)
{
	kit::testing::ExpectApplicationResources(KIT_TEST_IMAGE_DEFINITION,
		{"application/x-vnd.kit-test", 2, 3, 1, "Test image",
			"An image that the tools' tests attach resources to."});
}

TEST(ResourcesTest, DefinitionErrorsNameTheLine)
{
	BResources resources;
	std::string error;
	EXPECT_EQ(kit::CompileResourceDefinition("resource MIMS 1 X string a\nbogus\n", &resources,
				  &error),
		B_BAD_DATA);
	// The first line compiles, so the error must come from the second.
	EXPECT_NE(error.find("line 2"), std::string::npos) << error;
	// The row has 4 characters where 16 are due; the length is checked before the palette, which
	// is empty here.
	EXPECT_EQ(kit::CompileResourceDefinition("resource ICON 1 X icon 16\n....\n", &resources,
				  &error),
		B_BAD_DATA);
}

}  // namespace
