/*
 * Compiles a definition file and compares the result with what the caller expects. A table of
 * type, id, name and size comes first and stops the function when a listed resource is missing,
 * because the later checks of signature, version record and large icon read their data without
 * asking again.
 */
#include "kit/tools/testing/ApplicationResources.h"

#include <gtest/gtest.h>

#include <cstring>

#include "kit/app/Message.h"
#include "kit/storage/Resources.h"
#include "kit/support/testing/TempFolder.h"
#include "kit/tools/ResourceDefinition.h"

namespace kit::testing {

void ExpectApplicationResources(const std::string& path, const ApplicationDefinition& expected)
{
	SCOPED_TRACE(path);
	BResources resources;
	std::string error;
	ASSERT_EQ(CompileResourceDefinition(ReadAll(path), &resources, &error), B_OK) << error;

	// An icon has one byte per pixel, so the large one is 32 * 32 = 1024; APPV is two records of
	// 340 bytes.
	struct Resource {
		const char* type;
		int32 id;
		const char* name;
		size_t size;
	} listed[] = {
		{"ICON", 101, "BEOS:L:STD_ICON", 1024},
		{"MICN", 101, "BEOS:M:STD_ICON", 256},
		{"MIMS", 1, "BEOS:APP_SIG", std::strlen(expected.signature) + 1},
		{"MIMS", 2, "BEOS:TYPE", 35},
		{"APPV", 1, "BEOS:APP_VERSION", 680},
		{"APPF", 1, "BEOS:APP_FLAGS", 4},
	};
	for (const Resource& r : listed) {
		const type_code type = FourCC({r.type[0], r.type[1], r.type[2], r.type[3], 0});
		size_t size = 0;
		const void* data = resources.LoadResource(type, r.id, &size);
		ASSERT_NE(data, nullptr) << r.name;
		EXPECT_EQ(size, r.size) << r.name;
		// The same pointer means that name and id lead to one entry.
		EXPECT_EQ(resources.LoadResource(type, r.name, &size), data) << r.name;
	}
	size_t size = 0;
	EXPECT_STREQ(static_cast<const char*>(resources.LoadResource(FourCC("MIMS"), 1, &size)),
		expected.signature);

	const auto* version =
		static_cast<const unsigned char*>(resources.LoadResource(FourCC("APPV"), 1, &size));
	// Numbers are stored lowest byte first, so one byte is enough for values below 256.
	EXPECT_EQ(version[0], expected.major);
	EXPECT_EQ(version[4], expected.middle);
	EXPECT_EQ(version[8], expected.minor);
	// The texts start after five 4-byte numbers, at 20, and 64 bytes later, at 84.
	EXPECT_STREQ(reinterpret_cast<const char*>(version + 20), expected.shortInfo);
	EXPECT_STREQ(reinterpret_cast<const char*>(version + 84), expected.longInfo);

	const void* typesData = resources.LoadResource(FourCC("MSGG"), 1, &size);
	BMessage types;
	ASSERT_EQ(types.Unflatten(static_cast<const char*>(typesData), ssize_t(size)), B_OK);
	EXPECT_EQ(types.what, 0u);
	EXPECT_STREQ(types.GetString("types"), "application/octet-stream");

	// The icons are transparent around the picture and drawn inside it.
	const auto* icon =
		static_cast<const unsigned char*>(resources.LoadResource(FourCC("ICON"), 101, &size));
	// 255 is the transparent index; the checks take both ends of the data and row 20, column 10.
	EXPECT_EQ(icon[0], 255);
	EXPECT_EQ(icon[32 * 32 - 1], 255);
	EXPECT_NE(icon[20 * 32 + 10], 255);
}

}  // namespace kit::testing
