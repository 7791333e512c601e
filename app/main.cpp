#include <cstdio>
#include <memory>
#include <string>

#include "app/ProgramEnd.h"
#include "app/ProgramOptions.h"
#include "app/QuindralApp.h"
#include "core/CompressJob.h"
#include "kit/app/ImageIdentity.h"
#include "kit/display/Display.h"
#include "kit/interface/Alert.h"
#include "kit/storage/Resources.h"
#include "kit/support/Translation.h"

namespace {

// Long enough for stopped compressors to end and their partial archives to go.
constexpr bigtime_t kJobEndTimeout = 5000000;
// At an end asked for from outside: a few seconds, then SIGKILL, then as long again.
constexpr bigtime_t kAskedEndTimeout = 2000000;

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
	std::string path = kit::Tr("its file");
	kit::ImageFileOf(self, &path);
	// TRANSLATORS: %s is the program's file, then the name of a section of that file.
	const std::string text = kit::Format(kit::Tr("Quindral cannot start: %s carries none of "
		"its resources (its signature, version and icons). A step after the build probably "
		"removed its \"%s\" section; reinstall the program."), path.c_str(),
		kit::kResourceSectionName);
	std::fprintf(stderr, "quindral: %s\n", text.c_str());
	std::fflush(stderr);
	BAlert* alert = new BAlert(kit::Tr("Quindral"), text.c_str(), kit::Tr("OK"), nullptr, nullptr,
		B_WIDTH_AS_USUAL, B_STOP_ALERT);
	alert->Go();
	return true;
}

}  // namespace

int main(int argc, char** argv)
{
	kit::StartTranslation("quindral");
	// The desktop entry's name, by which a Wayland compositor knows the windows.
	kit::Display::SetApplicationId("quindral");
	const ProgramOptions options = ProgramOptions::Parse(argc, argv);
	switch (options.action) {
		case ProgramOptions::Action::kHelp:
			std::fputs(ProgramUsage().c_str(), stdout);
			return std::fflush(stdout) == 0 ? 0 : 1;
		case ProgramOptions::Action::kVersion:
			std::printf("%s\n", ProgramVersion().c_str());
			return std::fflush(stdout) == 0 ? 0 : 1;
		case ProgramOptions::Action::kUnknownOption:
			std::fprintf(stderr, kit::Tr("quindral: unknown option \"%s\"\nTry \"quindral --help\".\n"),
				options.unknownOption.c_str());
			return 2;
		case ProgramOptions::Action::kRun:
			break;
	}
	if (ReportMissingResources())
		return 1;
	// Before the application starts any thread: they all leave the signals to the watcher.
	ProgramEnd::Watch();
	// The files alone, without the options, are what the application reads as its launch.
	BApplication::kit_SetArgs(options.arguments);

	std::unique_ptr<QuindralApp> app = std::make_unique<QuindralApp>();
	app->Run();
	const int status = ProgramEnd::Status();
	if (status == 0) {
		app->HandBackRefs();
		core::CompressJob::WaitForJobs(kJobEndTimeout);
	} else {
		// Asked to end (a logout, the display gone): no new instance for late requests.
		core::CompressJob::WaitForJobs(kAskedEndTimeout);
	}
	return status;
}
