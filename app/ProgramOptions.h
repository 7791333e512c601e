// The program's own command line: the usual --help, --version and "--", then files.
#pragma once

#include <string>
#include <vector>

struct ProgramOptions {
	enum class Action { kRun, kHelp, kVersion, kUnknownOption };

	/// Reads argv (argv[0] first). "--help" and "--version" ask for their text; "--" ends
	/// the options; any other argument that begins with "-" before it is an unknown option
	/// (named in unknownOption). Everything else, and everything after "--", is a file.
	/// A lone "-" is a file too. File managers give absolute paths, never taken for options.
	static ProgramOptions Parse(int argc, const char* const* argv);

	Action action = Action::kRun;
	std::string unknownOption;
	/// argv[0] and then the files, as the application reads its command line.
	std::vector<std::string> arguments;
};

/// The short usage printed by --help.
std::string ProgramUsage();

/// "Quindral 1.0.1": the name and the version from the application version resource of
/// the image this code is part of; the name alone when that resource is missing.
std::string ProgramVersion();
