// The program's resource definition compiles to the resources the program and its
// install rely on: its signature, types, flags, version and icons.
#include <gtest/gtest.h>

#include "kit/tools/testing/ApplicationResources.h"

namespace {

TEST(ProgramResourcesTest, DefinitionCompilesToTheExpectedResources)
{
	kit::testing::ExpectApplicationResources(PROGRAM_RESOURCE_DEFINITION,
		{"application/Quindral", 1, 0, 1, "Tracker add-on",
			"Quindral is an Tracker Add-On making archiving files really easy and fast."});
}

}  // namespace
