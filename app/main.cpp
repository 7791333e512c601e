// The program itself: the options, the resources and single launch. A later start hands
// its files to the running instance from here, with nothing of the interface loaded; the
// instance loads its interface library (app/InterfaceLibrary.h) and runs there.
#include <cstdio>
#include <string>
#include <vector>

#include "app/FontConfigWarmUp.h"
#include "app/InterfaceEntry.h"
#include "app/InterfaceLibrary.h"
#include "app/ProgramOptions.h"
#include "core/AppSignature.h"
#include "kit/app/ImageIdentity.h"
#include "kit/app/LaunchHandOver.h"
#include "kit/storage/Resources.h"
#include "kit/support/AppIdentity.h"
#include "kit/support/Translation.h"

namespace {

// The program cannot go on without its interface library: says so (there is no window to
// say it in) and gives the exit status.
int ReportMissingInterface(const std::string& error)
{
	const std::string text = kit::Format(
		// TRANSLATORS: %s says which file is missing or why it cannot be loaded.
		kit::Tr("Quindral cannot start: its interface cannot be loaded (%s); reinstall the "
				"program."),
		error.c_str());
	std::fprintf(stderr, "quindral: %s\n", text.c_str());
	return 1;
}

// A program whose file lost its resources (a packaging step removed their section) has
// no icon and no signature for the file managers' way in: it says so instead of going on
// half-working, on standard error and, for a user who started it from the desktop, in a
// window.
bool ReportMissingResources()
{
	const void* self = reinterpret_cast<const void*>(&ReportMissingResources);
	BResources resources;
	if (resources.SetToImageOf(self) == B_OK && resources.CountResources() > 0)
		return false;
	kit::StartTranslation("quindral");
	std::string path = kit::Tr("its file");
	kit::ImageFileOf(self, &path);
	const std::string text = kit::Format(
		// TRANSLATORS: %s is the program's file, then the name of a section of that file.
		kit::Tr("Quindral cannot start: %s carries none of "
				"its resources (its signature, version and icons). A step after the build probably "
				"removed its \"%s\" section; reinstall the program."),
		path.c_str(), kit::kResourceSectionName);
	std::fprintf(stderr, "quindral: %s\n", text.c_str());
	std::fflush(stderr);
	std::string error;
	if (auto show = reinterpret_cast<ShowStartFailureFunction>(
			InterfaceEntryPoint(kShowStartFailureSymbol, &error)))
		show(text.c_str());
	return true;
}

}  // namespace

int main(int argc, char** argv)
{
	// The name of the program's messages and the prefix of the variables it reads
	// (QUINDRAL_DISPLAY); the interface library names itself as well.
	kit::SetAppIdentity({"quindral", "Quindral", "QUINDRAL"});
	const ProgramOptions options = ProgramOptions::Parse(argc, argv);
	switch (options.action) {
		case ProgramOptions::Action::kHelp:
			kit::StartTranslation("quindral");
			std::fputs(ProgramUsage().c_str(), stdout);
			return std::fflush(stdout) == 0 ? 0 : 1;
		case ProgramOptions::Action::kVersion:
			std::printf("%s\n", ProgramVersion().c_str());
			return std::fflush(stdout) == 0 ? 0 : 1;
		case ProgramOptions::Action::kUnknownOption:
			kit::StartTranslation("quindral");
			std::fprintf(stderr,
				kit::Tr("quindral: unknown option \"%s\"\nTry \"quindral --help\".\n"),
				options.unknownOption.c_str());
			return 2;
		case ProgramOptions::Action::kRun: break;
	}
	if (ReportMissingResources())
		return 1;
	// Ends here when an instance runs and takes the files: a hand-over shows no text, so
	// the user's locale is not even read for it.
	kit::HandOverBeforeApplication(kAppSignature, options.arguments);
	kit::StartTranslation("quindral");

	std::string error;
	auto run =
		reinterpret_cast<RunInstanceFunction>(InterfaceEntryPoint(kRunInstanceSymbol, &error));
	if (run == nullptr)
		return ReportMissingInterface(error);
	// This is the instance: fontconfig reads its configuration while the instance starts.
	FontConfigWarmUp fontConfig;
	std::vector<const char*> files;
	for (const std::string& each : options.arguments)
		files.push_back(each.c_str());
	const InstanceStart start{&FontConfigWarmUp::WaitFor, &fontConfig};
	return run(int(files.size()), files.data(), &start);
}
