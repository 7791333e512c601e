// The image's identity and icon, read from the resources attached to this test program
// (the tools' test definition) and from a shared object that carries none.
#include <dlfcn.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "kit/app/AppRegistry.h"
#include "kit/app/ImageIdentity.h"
#include "kit/interface/ApplicationIcon.h"

namespace {

std::string SelfPath()
{
	char path[PATH_MAX];
	EXPECT_NE(::realpath("/proc/self/exe", path), nullptr);
	return path;
}

TEST(ImageIdentityTest, NamesTheFileOfTheProgramAndOfALoadedObject)
{
	std::string path;
	bool isProgram = false;
	ASSERT_EQ(kit::ImageFileOf(reinterpret_cast<const void*>(&SelfPath), &path, &isProgram), B_OK);
	EXPECT_EQ(path, SelfPath());
	EXPECT_TRUE(isProgram);

	Dl_info info{};
	ASSERT_NE(dladdr(reinterpret_cast<const void*>(&::getpid), &info), 0);
	char library[PATH_MAX];
	ASSERT_NE(::realpath(info.dli_fname, library), nullptr);
	ASSERT_EQ(kit::ImageFileOf(reinterpret_cast<const void*>(&::getpid), &path, &isProgram), B_OK);
	EXPECT_EQ(path, library);
	EXPECT_FALSE(isProgram);

	EXPECT_EQ(kit::ImageFileOf(reinterpret_cast<const void*>(uintptr_t(8)), &path),
		B_ENTRY_NOT_FOUND);
}

TEST(ImageIdentityTest, RegistersTheImageUnderItsSignatureResource)
{
	ASSERT_EQ(kit::RegisterImageOf(reinterpret_cast<const void*>(&SelfPath)), B_OK);
	std::string found;
	ASSERT_EQ(kit::AppRegistry::Find("application/x-vnd.kit-test", "/nonexistent/registry", &found),
		B_OK);
	EXPECT_EQ(found, SelfPath());

	// The C library carries no resources, so no signature.
	EXPECT_EQ(kit::RegisterImageOf(reinterpret_cast<const void*>(&::getpid)), B_NAME_NOT_FOUND);
}

TEST(ImageIdentityTest, TheLargeIconAsWindowIconPixels)
{
	std::vector<uint32> argb;
	int32 width = 0, height = 0;
	ASSERT_EQ(kit::GetApplicationIcon(&argb, &width, &height), B_OK);
	ASSERT_EQ(width, 32);
	ASSERT_EQ(height, 32);
	ASSERT_EQ(argb.size(), 32u * 32u);
	// Row 1 of the picture: transparent, then the square's black outline from column 8.
	EXPECT_EQ(argb[0], 0u);
	EXPECT_EQ(argb[32 + 7], 0u);
	EXPECT_EQ(argb[32 + 8], 0xff000000u);
	// Its light inside at row 8, column 14.
	EXPECT_EQ(argb[8 * 32 + 14], 0xffffcc99u);
}

}  // namespace
