#include <cstdio>
#include <memory>

#include "app/ProgramOptions.h"
#include "app/QuindralApp.h"
#include "core/CompressJob.h"
#include "kit/support/Translation.h"

namespace {

// Long enough for stopped compressors to end and their partial archives to go.
constexpr bigtime_t kJobEndTimeout = 5000000;

}  // namespace

int main(int argc, char** argv)
{
	kit::StartTranslation("quindral");
	const ProgramOptions options = ProgramOptions::Parse(argc, argv);
	switch (options.action) {
		case ProgramOptions::Action::kHelp:
			std::fputs(ProgramUsage().c_str(), stdout);
			return std::fflush(stdout) == 0 ? 0 : 1;
		case ProgramOptions::Action::kVersion:
			std::printf("%s\n", ProgramVersion().c_str());
			return std::fflush(stdout) == 0 ? 0 : 1;
		case ProgramOptions::Action::kUnknownOption:
			std::fprintf(stderr, "quindral: unknown option \"%s\"\nTry \"quindral --help\".\n",
				options.unknownOption.c_str());
			return 2;
		case ProgramOptions::Action::kRun:
			break;
	}
	// The files alone, without the options, are what the application reads as its launch.
	BApplication::kit_SetArgs(options.arguments);

	std::unique_ptr<QuindralApp> app = std::make_unique<QuindralApp>();
	app->Run();
	app->HandBackRefs();
	core::CompressJob::WaitForJobs(kJobEndTimeout);
	return 0;
}
