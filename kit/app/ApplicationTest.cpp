// The application object: signature check, the launch message from the command line, the
// window list's quit protocol and the end of Run.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "kit/app/Application.h"
#include "kit/app/Message.h"
#include "kit/app/WindowRegistry.h"
#include "kit/support/testing/PrivateXdg.h"

namespace {

// Each test gets its own runtime folder (so its instance is alone) and working folder.
class ApplicationTest : public ::testing::Test {
protected:
	void SetUp() override
	{
		ASSERT_TRUE(fHome.IsMade());
		ASSERT_FALSE(fWorkFolder.Path().empty());
		fRuntime = fHome.Runtime();
		fWork = fWorkFolder.Path();
		// The working folder belongs to the whole process. TearDown restores it before the
		// fixture's members are destroyed, so the process has left fWork by the time fWorkFolder
		// ends.
		fOldCwd = std::filesystem::current_path();
		std::filesystem::current_path(fWork);
		// The arguments are kept in a global that outlives a test, so without this the files named
		// by one test would reach the next.
		BApplication::kit_SetArgs({"app"});
	}
	void TearDown() override { std::filesystem::current_path(fOldCwd); }
	void Touch(const std::string& name) { ::close(::open(name.c_str(), O_CREAT | O_WRONLY, 0600)); }

	kit::testing::PrivateXdg fHome{"kit-app"};
	kit::testing::TempFolder fWorkFolder{"kit-app-work"};
	std::string fRuntime, fWork;
	std::filesystem::path fOldCwd;
};

TEST_F(ApplicationTest, SignatureMustBeAnApplicationMimeType)
{
	// Covers mixed case, a wrong type, an empty or absent subtype, a space, a second slash and
	// null.
	const struct {
		const char* signature;
		status_t expected;
	} cases[] = {
		{"application/Archiver", B_OK},
		{"Application/x-vnd.Test-App", B_OK},
		{"text/plain", B_BAD_VALUE},
		{"application/", B_BAD_VALUE},
		{"application", B_BAD_VALUE},
		{"application/two words", B_BAD_VALUE},
		{"application/a/b", B_BAD_VALUE},
		{nullptr, B_BAD_VALUE},
	};
	for (const auto& each : cases) {
		status_t error = B_NO_INIT;
		BApplication* app = new BApplication(each.signature, &error);
		EXPECT_EQ(error, each.expected) << (each.signature ? each.signature : "(null)");
		EXPECT_EQ(app->InitCheck(), each.expected);
		// Init sets be_app only after the signature has passed, so a refused object leaves it
		// null.
		EXPECT_EQ(be_app == app, each.expected == B_OK);
		delete app;
		EXPECT_EQ(be_app, nullptr);
	}
}

// Looks into the queue from its own constructor, before any loop has run, to show that the base
// constructor has already put the launch message there. It then logs the order of the hooks and
// ends Run by posting a quit request from ReadyToRun.
class RecordingApp : public BApplication {
public:
	RecordingApp() : BApplication("application/x-kit-test")
	{
		// FindMessage leaves the message in the queue, so Run can still deliver it afterwards.
		for (int32 i = 0; BMessage* found = MessageQueue()->FindMessage(B_REFS_RECEIVED, i); i++) {
			fQueuedAtConstruction++;
			entry_ref ref;
			for (int32 r = 0; found->FindRef("refs", r, &ref) == B_OK; r++) {
				fQueuedNames.push_back(ref.name);
				fQueuedFolders.push_back(ref.directoryPath);
			}
		}
	}
	void RefsReceived(BMessage*) override { fEvents.push_back("refs"); }
	void ReadyToRun() override
	{
		fEvents.push_back("ready");
		PostMessage(B_QUIT_REQUESTED);
	}

	int32 fQueuedAtConstruction = 0;
	std::vector<std::string> fQueuedNames, fQueuedFolders, fEvents;
};

// Four paths go in and three refs come out: not-yet.txt is kept because its folder exists, while
// no-such-folder/x.txt is dropped because its folder does not.
TEST_F(ApplicationTest, CommandLinePathsAreTheLaunchMessageQueuedOnceAtConstruction)
{
	Touch("here.txt");
	std::filesystem::create_directory("sub");
	Touch("sub/deep.txt");
	BApplication::kit_SetArgs(
		{"app", "here.txt", "not-yet.txt", fWork + "/sub/deep.txt", "no-such-folder/x.txt"});
	RecordingApp* app = new RecordingApp;
	ASSERT_EQ(app->InitCheck(), B_OK);
	EXPECT_EQ(app->fQueuedAtConstruction, 1);
	EXPECT_EQ(app->fQueuedNames, (std::vector<std::string>{"here.txt", "not-yet.txt", "deep.txt"}));
	ASSERT_EQ(app->fQueuedFolders.size(), 3u);
	EXPECT_EQ(std::filesystem::path(app->fQueuedFolders[0]), std::filesystem::path(fWork));
	EXPECT_EQ(std::filesystem::path(app->fQueuedFolders[2]), std::filesystem::path(fWork) / "sub");

	// Run posts B_READY_TO_RUN behind the launch message already queued, which gives the order
	// expected below. With no windows to refuse, the quit request then ends the loop.
	app->Run();
	// Delivered once, before ReadyToRun, as a launch with files.
	EXPECT_EQ(app->fEvents, (std::vector<std::string>{"refs", "ready"}));
	delete app;
}

// The only path is dropped, and with no refs left there must be no message at all; an empty one
// would be counted as 1 here.
TEST_F(ApplicationTest, StartWithoutFilesQueuesNoLaunchMessage)
{
	BApplication::kit_SetArgs({"app", "no-such-folder/x.txt"});
	RecordingApp* app = new RecordingApp;
	EXPECT_EQ(app->fQueuedAtConstruction, 0);
	app->Run();
	EXPECT_EQ(app->fEvents, (std::vector<std::string>{"ready"}));
	delete app;
}

// Plays a window for the registry: a looper that enters itself when made and leaves when
// destroyed. fAgree is its answer to a quit request, and fDeleted points to a flag outside the
// object so that the test can read it once the object is gone.
class Window : public BLooper {
public:
	Window(bool agree, std::atomic<bool>* deleted)
		: BLooper("window"), fAgree(agree), fDeleted(deleted)
	{
		kit::WindowRegistry::Default().Add(AsWindow(), this);
	}
	~Window() override
	{
		kit::WindowRegistry::Default().Remove(AsWindow());
		*fDeleted = true;
	}
	bool QuitRequested() override
	{
		// The application must take the window's lock before it asks.
		EXPECT_TRUE(IsLocked());
		return fAgree;
	}
	// The app kit only stores and compares window pointers.
	BWindow* AsWindow() { return reinterpret_cast<BWindow*>(this); }

	std::atomic<bool> fAgree;
	std::atomic<bool>* fDeleted;
};

TEST_F(ApplicationTest, QuitRequestedQuitsWindowsThatAgreeAndStopsAtARefusal)
{
	BApplication* app = new BApplication("application/x-kit-test");
	std::atomic<bool> firstDeleted{false}, secondDeleted{false};
	Window* first = new Window(true, &firstDeleted);
	Window* second = new Window(false, &secondDeleted);
	first->Run();
	second->Run();
	EXPECT_EQ(app->CountWindows(), 2);
	EXPECT_EQ(app->WindowAt(1), second->AsWindow());
	// Index 2 equals the count, so it is the first one out of range.
	EXPECT_EQ(app->WindowAt(2), nullptr);

	// The first window agrees and is quit before the second is asked, so the later refusal does
	// not bring it back. Its flag must already be set when the call returns.
	EXPECT_FALSE(app->QuitRequested());
	EXPECT_TRUE(firstDeleted);
	EXPECT_FALSE(secondDeleted);
	EXPECT_EQ(app->CountWindows(), 1);
	// The remaining window moves down from index 1 to index 0.
	EXPECT_EQ(app->WindowAt(0), second->AsWindow());
	EXPECT_FALSE(second->IsLocked());  // left unlocked after its refusal

	second->fAgree = true;
	// Each call takes a new snapshot of the registry, so only the second window is asked this
	// time.
	EXPECT_TRUE(app->QuitRequested());
	EXPECT_TRUE(secondDeleted);
	EXPECT_EQ(app->CountWindows(), 0);
	delete app;
}

TEST_F(ApplicationTest, QuitRequestFromAnotherThreadEndsRun)
{
	BApplication* app = new BApplication("application/x-kit-test");
	// The request may be queued before or after Run starts its loop; Run must end in both cases.
	std::thread poster([] {
		// Posted through the global messenger, which finds the running application.
		while (be_app_messenger.SendMessage(B_QUIT_REQUESTED) != B_OK)
			std::this_thread::yield();
	});
	EXPECT_EQ(app->Run(), find_thread(nullptr));
	// The thread must be done with be_app_messenger before the delete, because the application's
	// destructor assigns to it.
	poster.join();
	delete app;
}

}  // namespace
