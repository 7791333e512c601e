#include "kit/interface/accessibility/Accessibility.h"

#include <dlfcn.h>

#include <atomic>
#include <mutex>
#include <string>
#include <thread>

#include "kit/app/Application.h"
#include "kit/app/ApplicationService.h"
#include "kit/app/Messenger.h"
#include "kit/app/WindowRegistry.h"
#include "kit/interface/View.h"
#include "kit/interface/accessibility/AccessibilityBridge.h"
#include "kit/interface/accessibility/AccessibilityStatus.h"
#include "kit/support/ProgramModule.h"

// Where the module lies relative to the program's own folder once installed; the build
// tree keeps it beside the program.
#ifndef KIT_ACCESSIBILITY_MODULE_DIR
#define KIT_ACCESSIBILITY_MODULE_DIR "."
#endif

namespace kit::accessibility {

namespace {

constexpr const char* kServiceKey = "accessibility";
constexpr const char* kModuleName = "kit-accessibility.so";

// The windows' road to the bridge: set while the bridge serves the bus.
std::atomic<std::shared_ptr<Bridge>> sBridge;

// The module is never unloaded: the object types it registers with GLib stay registered.
void* LoadModule()
{
	std::string unused;
	return LoadProgramModule(kModuleName, KIT_ACCESSIBILITY_MODULE_DIR, unused);
}

// The application's name as the bus shows it: the last part of its signature
// ("application/Example" gives "Example").
std::string ApplicationName(const BApplication& application)
{
	std::string signature = application.Signature();
	size_t slash = signature.rfind('/');
	return slash == std::string::npos ? signature : signature.substr(slash + 1);
}

void AskWindowsToPublish()
{
	for (const WindowRegistry::Entry& entry : WindowRegistry::Default().Snapshot())
		entry.messenger.SendMessage(kMsgPublish);
}

// Looks on a thread of its own whether anyone listens, and if so serves the bus there
// until the application goes.
class Service : public ApplicationService, public BridgeHost {
public:
	explicit Service(std::string name) : fName(std::move(name)), fThread([this] { Serve(); }) {}

	~Service() override
	{
		{
			std::lock_guard<std::mutex> guard(fLock);
			fEnding = true;
			if (fBridge)
				fBridge->Quit();
		}
		fThread.join();
	}

	void PerformAction(int32 windowToken, int32 viewToken, int32 index) override
	{
		BMessage message(kMsgPerformAction);
		message.AddInt32("index", index);
		BMessenger::kit_FromTokens(viewToken, windowToken).SendMessage(&message);
	}

private:
	void Serve()
	{
		if (!IsDesktopAccessibilityOn())
			return;
		void* module = LoadModule();
		if (module == nullptr)
			return;
		auto create = reinterpret_cast<CreateBridgeFunction>(::dlsym(module, kCreateBridgeSymbol));
		if (create == nullptr)
			return;
		std::shared_ptr<Bridge> bridge(create(this, fName.c_str()));
		if (!bridge)
			return;
		{
			std::lock_guard<std::mutex> guard(fLock);
			fBridge = bridge;
			// Ending already: Run only takes the bridge off the bus again.
			if (fEnding)
				bridge->Quit();
		}
		sBridge.store(bridge);
		AskWindowsToPublish();
		bridge->Run();
		sBridge.store(nullptr);
	}

	std::string fName;
	std::mutex fLock;
	bool fEnding = false;
	std::shared_ptr<Bridge> fBridge;
	std::thread fThread;
};

}  // namespace

void StartFor(BApplication* application)
{
	// Without a session bus (or with the bridge turned off) not even the thread is made.
	if (application == nullptr || !MayBeListening())
		return;
	application->kit_Service(kServiceKey,
		[application] { return std::make_unique<Service>(ApplicationName(*application)); });
}

std::shared_ptr<Bridge> CurrentBridge()
{
	return sBridge.load();
}

void PerformAction(BView* view, BMessage* message)
{
	int32 index = 0;
	if (message->FindInt32("index", &index) != B_OK)
		return;
	if (index == BridgeHost::kFocusAction) {
		if ((view->Flags() & B_NAVIGABLE) != 0 && !view->IsHidden())
			view->MakeFocus(true);
		return;
	}
	view->kit_PerformAccessibleAction(index);
}

}  // namespace kit::accessibility
