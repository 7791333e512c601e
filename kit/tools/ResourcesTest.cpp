#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "kit/app/Message.h"
#include "kit/storage/Resources.h"
#include "kit/tools/ResourceDefinition.h"
#include "kit/support/testing/TempFolder.h"

namespace {

std::string ReadFile(const std::string& path)
{
	std::ifstream in(path, std::ios::binary);
	std::stringstream text;
	text << in.rdbuf();
	return text.str();
}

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
	EXPECT_EQ(read.CountResources(), 2);
	size_t size = 0;
	const char* data = static_cast<const char*>(read.LoadResource(FourCC("RAWT"), 7, &size));
	ASSERT_NE(data, nullptr);
	EXPECT_EQ(std::string(data, size), "longer");
	EXPECT_NE(read.LoadResource(FourCC("MIMS"), "first", &size), nullptr);
	EXPECT_EQ(read.LoadResource(FourCC("MIMS"), 2, &size), nullptr);

	EXPECT_EQ(system(program.c_str()), 0);
}

TEST(ResourcesTest, DamagedBlocksAreRefused)
{
	BResources resources;
	resources.AddResource(FourCC("ICON"), 101, "0123456789", 10, "BEOS:L:STD_ICON");
	std::string block = resources.Block();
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
	file += std::string("\xff\xff\xff\xff\xff\xff\xff\x7f", 8) + "QRESTAIL";
	size_t start, size;
	EXPECT_EQ(BResources::FindBlock(file, &start, &size), B_BAD_DATA);
}

TEST(ResourcesTest, DefinitionCompilesToTheExpectedResources)
{
	std::string definition = ReadFile(KIT_TEST_IMAGE_DEFINITION);
	BResources resources;
	std::string error;
	ASSERT_EQ(kit::CompileResourceDefinition(definition, &resources, &error), B_OK) << error;

	struct Expected {
		const char* type;
		int32 id;
		const char* name;
		size_t size;
	} expected[] = {
		{"ICON", 101, "BEOS:L:STD_ICON", 1024},
		{"MICN", 101, "BEOS:M:STD_ICON", 256},
		{"MIMS", 1, "BEOS:APP_SIG", 27},
		{"MIMS", 2, "BEOS:TYPE", 35},
		{"APPV", 1, "BEOS:APP_VERSION", 680},
		{"APPF", 1, "BEOS:APP_FLAGS", 4},
	};
	for (const Expected& e : expected) {
		size_t size = 0;
		const void* data =
			resources.LoadResource(FourCC({e.type[0], e.type[1], e.type[2], e.type[3], 0}), e.id,
				&size);
		ASSERT_NE(data, nullptr) << e.name;
		EXPECT_EQ(size, e.size) << e.name;
		EXPECT_EQ(resources.LoadResource(FourCC({e.type[0], e.type[1], e.type[2], e.type[3], 0}),
					  e.name, &size),
			data);
	}
	size_t size = 0;
	EXPECT_STREQ(static_cast<const char*>(resources.LoadResource(FourCC("MIMS"), 1, &size)),
		"application/x-vnd.kit-test");

	const auto* version =
		static_cast<const unsigned char*>(resources.LoadResource(FourCC("APPV"), 1, &size));
	EXPECT_EQ(version[0], 2);  // major
	EXPECT_EQ(version[4], 3);  // middle
	EXPECT_EQ(version[8], 1);  // minor
	EXPECT_STREQ(reinterpret_cast<const char*>(version + 20), "Test image");
	EXPECT_STREQ(reinterpret_cast<const char*>(version + 84),
		"An image that the tools' tests attach resources to.");

	const void* typesData = resources.LoadResource(FourCC("MSGG"), 1, &size);
	BMessage types;
	ASSERT_EQ(types.Unflatten(static_cast<const char*>(typesData), ssize_t(size)), B_OK);
	EXPECT_EQ(types.what, 0u);
	EXPECT_STREQ(types.GetString("types"), "application/octet-stream");

	// The icons are transparent around the picture and drawn inside it.
	const auto* icon =
		static_cast<const unsigned char*>(resources.LoadResource(FourCC("ICON"), 101, &size));
	EXPECT_EQ(icon[0], 255);
	EXPECT_EQ(icon[32 * 32 - 1], 255);
	EXPECT_NE(icon[20 * 32 + 10], 255);
}

TEST(ResourcesTest, DefinitionErrorsNameTheLine)
{
	BResources resources;
	std::string error;
	EXPECT_EQ(kit::CompileResourceDefinition("resource MIMS 1 X string a\nbogus\n", &resources,
				  &error),
		B_BAD_DATA);
	EXPECT_NE(error.find("line 2"), std::string::npos) << error;
	EXPECT_EQ(kit::CompileResourceDefinition("resource ICON 1 X icon 16\n....\n", &resources,
				  &error),
		B_BAD_DATA);
}

}  // namespace
