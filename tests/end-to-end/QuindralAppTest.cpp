// A refs message that reaches the application after its window has gone is not lost: it
// goes back to the roster once this instance has stopped taking launches, and a new
// instance of the real program makes the archive.
#include "app/QuindralApp.h"

#include <sys/inotify.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "tests/end-to-end/testing/Program.h"
#include "tests/end-to-end/testing/X11Probe.h"
#include "core/AppSignature.h"
#include "kit/app/Message.h"
#include "kit/app/Messenger.h"
#include "kit/app/Roster.h"
#include "kit/interface/Window.h"
#include "kit/interface/testing/InterfaceTesting.h"
#include "kit/storage/EntryRef.h"
#include "views/testing/SettingsTestSupport.h"

namespace {

namespace fs = std::filesystem;

TEST(QuindralAppTest, RefsAfterTheWindowHasGoneStartANewInstance)
{
	ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "the new instance needs the X server";
	settings_test::TempConfig config;
	const std::string runtime = config / "run";
	fs::create_directories(runtime);
	fs::permissions(runtime, fs::perms::owner_all);
	::setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
	const std::string file = config / "late.txt";
	std::ofstream(file) << "late\n";
	const std::string archive = file + ".zip";

	kit::testing::UseHeadlessDisplay();
	BApplication::kit_SetArgs({"QuindralAppTest"});
	BRoster::kit_RegisterExecutable(kAppSignature, shell_test::ProgramPath().c_str());
	auto app = std::make_unique<QuindralApp>();
	ASSERT_EQ(app->InitCheck(), B_OK);

	// The request is queued while the window still stands; the window then closes, and
	// its quit request follows the refs in the queue.
	BMessage refs(B_REFS_RECEIVED);
	entry_ref ref;
	ASSERT_EQ(get_ref_for_path(file.c_str(), &ref), B_OK);
	refs.AddRef("refs", &ref);
	ASSERT_EQ(app->PostMessage(&refs), B_OK);
	BMessenger window(app->WindowAt(0));
	ASSERT_TRUE(window.LockTarget());
	BLooper* looper = nullptr;
	window.Target(&looper);
	static_cast<BWindow*>(looper)->Quit();
	ASSERT_FALSE(window.IsValid());

	const int watch = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
	ASSERT_GE(watch, 0);
	::inotify_add_watch(watch, config.Path().c_str(), IN_MOVED_TO | IN_CLOSE_WRITE);
	app->Run();
	EXPECT_FALSE(fs::exists(archive)) << "no job ran in the closed window";
	app->HandBackRefs();

	shell_test::X11Probe probe;
	EXPECT_TRUE(probe.WaitFor(
		[&] {
			char events[4096];
			while (::read(watch, events, sizeof events) > 0) {
			}
			return shell_test::Shell("unzip -l '" + archive + "' >/dev/null 2>&1") == 0;
		},
		30000, watch))
		<< "the new instance made the archive";
	::close(watch);
	app.reset();
}

}  // namespace
