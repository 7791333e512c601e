// The program's options, read as the program reads them and as a user meets them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/ProgramOptions.h"

namespace {

using Action = ProgramOptions::Action;

struct Case {
	std::vector<const char*> argv;
	Action action;
	std::vector<std::string> arguments;
	// Stays empty unless action is kUnknownOption, the one case in which Parse sets unknownOption.
	std::string unknown;
};

TEST(ProgramOptionsTest, ReadsOptionsUntilTheEndMarker)
{
	// Options are compared whole, so "--help=x" is unknown. In "--help --frobnicate -q" the first
	// unknown option replaces kHelp, and "-q" then changes nothing. A second "--" is a file,
	// because the first has already ended the options.
	const Case cases[] = {
		{{"quindral"}, Action::kRun, {"quindral"}, ""},
		{{"quindral", "/a/b", "c"}, Action::kRun, {"quindral", "/a/b", "c"}, ""},
		{{"quindral", "--help"}, Action::kHelp, {"quindral"}, ""},
		{{"quindral", "/a", "--version"}, Action::kVersion, {"quindral", "/a"}, ""},
		{{"quindral", "--", "--version", "-x"}, Action::kRun, {"quindral", "--version", "-x"}, ""},
		{{"quindral", "--", "--"}, Action::kRun, {"quindral", "--"}, ""},
		{{"quindral", "-"}, Action::kRun, {"quindral", "-"}, ""},
		{{"quindral", "-v"}, Action::kUnknownOption, {"quindral"}, "-v"},
		{{"quindral", "--help", "--frobnicate", "-q"}, Action::kUnknownOption, {"quindral"},
			"--frobnicate"},
		{{"quindral", "--help=x"}, Action::kUnknownOption, {"quindral"}, "--help=x"},
		{{"quindral", "/tmp/-x"}, Action::kRun, {"quindral", "/tmp/-x"}, ""},
	};
	for (const Case& c : cases) {
		// Parse stops at the count it is given, so the vector needs no closing null.
		const ProgramOptions options = ProgramOptions::Parse(int(c.argv.size()), c.argv.data());
		std::string line;
		// The joined command line tells which row failed, as the rows share these three checks.
		for (const char* word : c.argv)
			line += std::string(word) + " ";
		EXPECT_EQ(options.action, c.action) << line;
		EXPECT_EQ(options.arguments, c.arguments) << line;
		EXPECT_EQ(options.unknownOption, c.unknown) << line;
	}
}

}  // namespace
