// The program's resource definition compiles to the resources the program and its
// install rely on: its signature, types, flags, version and icons.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "kit/app/Message.h"
#include "kit/storage/Resources.h"
#include "kit/tools/ResourceDefinition.h"

namespace {

std::string ReadFile(const std::string& path)
{
	std::ifstream in(path, std::ios::binary);
	std::stringstream text;
	text << in.rdbuf();
	return text.str();
}

TEST(ProgramResourcesTest, DefinitionCompilesToTheExpectedResources)
{
	std::string definition = ReadFile(PROGRAM_RESOURCE_DEFINITION);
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
		{"MIMS", 1, "BEOS:APP_SIG", 21},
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
		"application/Quindral");

	const auto* version =
		static_cast<const unsigned char*>(resources.LoadResource(FourCC("APPV"), 1, &size));
	EXPECT_EQ(version[0], 1);  // major
	EXPECT_EQ(version[8], 1);  // minor
	EXPECT_STREQ(reinterpret_cast<const char*>(version + 20), "Tracker add-on");
	EXPECT_STREQ(reinterpret_cast<const char*>(version + 84),
		"Quindral is an Tracker Add-On making archiving files really easy and fast.");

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

}  // namespace
