#include "app/ProgramOptions.h"

#include <cstring>

#include "kit/storage/Resources.h"
#include "kit/app/Message.h"
#include "kit/support/Translation.h"

namespace {

// One version record: five uint32 (major, middle, minor, variety, internal), then the
// short and the long info.
constexpr size_t kVersionNumbersSize = 20;

uint32 ReadU32(const unsigned char* p)
{
	return uint32(p[0]) | uint32(p[1]) << 8 | uint32(p[2]) << 16 | uint32(p[3]) << 24;
}

}  // namespace

ProgramOptions ProgramOptions::Parse(int argc, const char* const* argv)
{
	ProgramOptions options;
	options.arguments.emplace_back(argc > 0 && argv[0] != nullptr ? argv[0] : "quindral");
	bool optionsEnded = false;
	for (int i = 1; i < argc; i++) {
		const char* argument = argv[i];
		if (!optionsEnded && argument[0] == '-' && argument[1] != '\0') {
			if (std::strcmp(argument, "--") == 0) {
				optionsEnded = true;
			} else if (std::strcmp(argument, "--help") == 0) {
				if (options.action == Action::kRun)
					options.action = Action::kHelp;
			} else if (std::strcmp(argument, "--version") == 0) {
				if (options.action == Action::kRun)
					options.action = Action::kVersion;
			} else {
				// The first unknown option wins over any request for a text.
				if (options.action != Action::kUnknownOption) {
					options.action = Action::kUnknownOption;
					options.unknownOption = argument;
				}
			}
			continue;
		}
		options.arguments.emplace_back(argument);
	}
	return options;
}

std::string ProgramUsage()
{
	return kit::Tr(
		// TRANSLATORS: the output of --help; the program's name and the options stay as they
		// are, and the lines should stay below 80 characters.
		"Usage: quindral [OPTION...] [--] [FILE...]\n"
		"Makes one archive of the given files and folders, in the folder of the first one,\n"
		"and shows the job in a small window. Without files it shows its settings.\n"
		"\n"
		"  --help     show this help and exit\n"
		"  --version  show the version and exit\n"
		"  --         end the options: every later argument is a file\n");
}

std::string ProgramVersion()
{
	std::string text = "Quindral";
	BResources resources;
	if (resources.SetToImageOf(reinterpret_cast<const void*>(&ProgramVersion)) != B_OK)
		return text;
	size_t size = 0;
	const auto* record = static_cast<const unsigned char*>(
		resources.LoadResource(FourCC("APPV"), "BEOS:APP_VERSION", &size));
	if (record == nullptr || size < kVersionNumbersSize)
		return text;
	text += " " + std::to_string(ReadU32(record)) + "." + std::to_string(ReadU32(record + 4)) + "."
		+ std::to_string(ReadU32(record + 8));
	return text;
}
