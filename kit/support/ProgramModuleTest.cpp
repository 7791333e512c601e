/*
 * Checks the two failure messages of LoadProgramModule: the places searched when no file is there,
 * and the loader's own reason when one is. A temporary folder stands for the installed one.
 */
#include "kit/support/ProgramModule.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "kit/support/testing/TempFolder.h"

namespace {

namespace fs = std::filesystem;

TEST(ProgramModuleTest, SaysWhereItLookedOrWhyTheLoaderRefused)
{
	const kit::testing::TempFolder temp("program-module");
	const fs::path program = fs::read_symlink("/proc/self/exe").parent_path();
	// The installed folder is named relative to the program's: here, the temporary one.
	const std::string installed = fs::relative(temp.Path(), program).string();
	std::string error;

	EXPECT_EQ(kit::LoadProgramModule("kit-no-such-module.so", installed.c_str(), error), nullptr);
	EXPECT_EQ(error,
		"cannot find kit-no-such-module.so in " + program.string() + " or in " + program.string()
			+ "/" + installed);

	// Plain text passes the existence check, but dlopen refuses it, so the loader's reason must
	// take the place of the "cannot find" message.
	temp.Write("kit-not-a-module.so", "plain text\n");
	error.clear();
	EXPECT_EQ(kit::LoadProgramModule("kit-not-a-module.so", installed.c_str(), error), nullptr);
	EXPECT_NE(error.find("kit-not-a-module.so"), std::string::npos) << error;
	EXPECT_EQ(error.find("cannot find"), std::string::npos) << error;
}

}  // namespace
