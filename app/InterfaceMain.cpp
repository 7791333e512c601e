// The interface library's entry points (app/InterfaceEntry.h): the instance's whole run,
// from the application object to the end of the last job.
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "app/InterfaceEntry.h"
#include "app/ProgramEnd.h"
#include "app/QuindralApp.h"
#include "core/CompressJob.h"
#include "kit/display/Display.h"
#include "kit/interface/Alert.h"
#include "kit/support/AppIdentity.h"

namespace {

// Long enough for stopped compressors to end and their partial archives to go.
constexpr bigtime_t kJobEndTimeout = 5000000;
// At an end asked for from outside: a few seconds, then SIGKILL, then as long again.
constexpr bigtime_t kAskedEndTimeout = 2000000;

// The desktop entry's name, by which a Wayland compositor knows the windows; the name of
// the program's messages and windows' class, and the prefix of the variables it reads
// (QUINDRAL_DISPLAY).
void NameTheProgram()
{
	kit::Display::SetApplicationId("quindral");
	kit::SetAppIdentity({"quindral", "Quindral", "QUINDRAL"});
}

}  // namespace

extern "C" __attribute__((visibility("default"))) int quindral_run_instance(int count,
	const char* const* files, const InstanceStart* start)
{
	static_assert(std::is_same_v<decltype(&quindral_run_instance), RunInstanceFunction>);
	NameTheProgram();
	// Before the application starts any thread: they all leave the signals to the watcher.
	ProgramEnd::Watch();
	// The files alone, without the options, are what the application reads as its launch.
	BApplication::kit_SetArgs(std::vector<std::string>(files, files + count));

	std::function<void()> fontConfigRead;
	if (start != nullptr && start->waitForFontConfig != nullptr)
		fontConfigRead = [wait = start->waitForFontConfig, read = start->fontConfigRead] {
			wait(read);
		};
	std::unique_ptr<QuindralApp> app = std::make_unique<QuindralApp>(std::move(fontConfigRead));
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

extern "C" __attribute__((visibility("default"))) void quindral_show_start_failure(const char* text)
{
	static_assert(std::is_same_v<decltype(&quindral_show_start_failure), ShowStartFailureFunction>);
	NameTheProgram();
	BAlert* alert = new BAlert(kit::Tr("Quindral"), text, kit::Tr("OK"), nullptr, nullptr,
		B_WIDTH_AS_USUAL, B_STOP_ALERT);
	alert->Go();
}
