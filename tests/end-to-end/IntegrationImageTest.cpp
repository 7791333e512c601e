// The built program is one ELF file that runs as a program and loads as a shared object
// with the soname "_APP_", exporting process_refs and nothing else of its own.
#include <dlfcn.h>

#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "kit/support/testing/ChildProcess.h"

namespace {

using kit::testing::CommandOutput;

std::string ProgramPath()
{
	return std::string(std::getenv("QUINDRAL_BINARY_DIR")) + "/quindral";
}

TEST(IntegrationImageTest, DynamicSectionNamesTheSonameAndExportsProcessRefsAlone)
{
	int status = -1;
	const std::string dynamic = CommandOutput({"readelf", "-d", "-W", ProgramPath()}, &status);
	ASSERT_EQ(status, 0);
	EXPECT_NE(dynamic.find("Library soname: [_APP_]"), std::string::npos) << dynamic;

	// Defined symbols of the dynamic table: imports (UND) aside, only process_refs.
	const std::string symbols =
		CommandOutput({"readelf", "--dyn-syms", "-W", ProgramPath()}, &status);
	ASSERT_EQ(status, 0);
	std::istringstream lines(symbols);
	std::string line;
	std::vector<std::string> defined;
	while (std::getline(lines, line)) {
		std::istringstream fields(line);
		std::string number, value, size, type, bind, visibility, index, name;
		if (!(fields >> number >> value >> size >> type >> bind >> visibility >> index >> name))
			continue;
		if (number == "Num:" || number.back() != ':' || index == "UND" || bind == "LOCAL")
			continue;
		defined.push_back(name + " " + type);
	}
	EXPECT_EQ(defined, std::vector<std::string>{"process_refs FUNC"}) << symbols;

	// It names a program interpreter, so the kernel can start it.
	const std::string headers = CommandOutput({"readelf", "-l", "-W", ProgramPath()}, &status);
	EXPECT_NE(headers.find("Requesting program interpreter"), std::string::npos) << headers;
}

TEST(IntegrationImageTest, LoadsAsASharedObjectWithProcessRefs)
{
	void* image = ::dlopen(ProgramPath().c_str(), RTLD_NOW | RTLD_LOCAL);
	ASSERT_NE(image, nullptr) << dlerror();
	EXPECT_NE(::dlsym(image, "process_refs"), nullptr);
	for (const char* hidden : {"main", "_start", "be_roster", "kProgramInterpreter"})
		EXPECT_EQ(::dlsym(image, hidden), nullptr) << hidden;
	// Left loaded: its static objects and threads belong to this process from now on.
}

}  // namespace
