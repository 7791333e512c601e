/*
 * Opens the process's one display on the first Get and hands out that same object from then on.
 * What the setters leave in the statics matters only while the display is being opened, so it has
 * to be in place by then. Get takes headless first, then the backend ChooseBackend picks, and ends
 * the process when none opens. sLock guards the statics and is held through the whole opening, so
 * threads racing into Get share one display.
 */
#include "kit/display/Display.h"

#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>

#include "kit/display/HeadlessDisplay.h"
#include "kit/display/WaylandModule.h"
#include "kit/display/X11Display.h"
#include "kit/support/AppIdentity.h"
#include "kit/support/ProgramModule.h"

// Where the installed modules (the Wayland backend) lie relative to the installed program's
// folder.
#ifndef KIT_DISPLAY_MODULE_DIR
#define KIT_DISPLAY_MODULE_DIR "."
#endif

namespace kit {

namespace {

std::mutex sLock;
bool sHeadless = false;
std::unique_ptr<DisplayBackend> sDisplay;
// Points into the object sDisplay owns, because Headless must return the derived type; stays null
// when a real display was opened.
HeadlessDisplay* sHeadlessDisplay = nullptr;
std::function<void(const std::string& why)> sEndedHandler;
std::string sApplicationId;

bool IsSet(const char* name)
{
	const char* value = std::getenv(name);
	return value != nullptr && *value != '\0';
}

// kWayland means the program's own variable insists; kGuessedWayland is only a hint from the
// session, and Get lets only the guess fall back to X11.
enum class Choice { kX11, kWayland, kGuessedWayland };

Choice ChooseBackend()
{
	// Any value but these two names is passed over, and the session decides as if the variable
	// were not set.
	if (const char* forced = GetAppEnv("DISPLAY")) {
		if (std::strcmp(forced, "wayland") == 0)
			return Choice::kWayland;
		if (std::strcmp(forced, "x11") == 0)
			return Choice::kX11;
	}
	const char* session = std::getenv("XDG_SESSION_TYPE");
	// Either sign is enough: a set WAYLAND_DISPLAY guesses Wayland even with XDG_SESSION_TYPE=x11,
	// while an empty one counts as unset.
	if (IsSet("WAYLAND_DISPLAY") || (session != nullptr && std::strcmp(session, "wayland") == 0))
		return Choice::kGuessedWayland;
	return Choice::kX11;
}

std::unique_ptr<DisplayBackend> OpenWayland(const std::string& appId, std::string& error,
	const std::function<void(const std::string& why)>& ended)
{
	// The handle is not closed afterwards: the backend's code lives in the module, which must stay
	// loaded as long as the display is used.
	void* module = LoadProgramModule(kWaylandModuleName, KIT_DISPLAY_MODULE_DIR, error);
	if (module == nullptr)
		return nullptr;
	auto open =
		reinterpret_cast<OpenWaylandDisplayFunction>(::dlsym(module, kOpenWaylandDisplaySymbol));
	if (open == nullptr) {
		error =
			std::string(kWaylandModuleName) + " has no entry point " + kOpenWaylandDisplaySymbol;
		return nullptr;
	}
	return std::unique_ptr<DisplayBackend>(open(nullptr, appId, GetAppIdentity(), error, ended));
}

}  // namespace

void Display::SetEndedHandler(std::function<void(const std::string& why)> handler)
{
	std::lock_guard<std::mutex> lock(sLock);
	sEndedHandler = std::move(handler);
}

void Display::SetApplicationId(const std::string& id)
{
	std::lock_guard<std::mutex> lock(sLock);
	sApplicationId = id;
}

void Display::UseHeadless()
{
	std::lock_guard<std::mutex> lock(sLock);
	sHeadless = true;
}

DisplayBackend& Display::Get()
{
	std::lock_guard<std::mutex> lock(sLock);
	if (sDisplay)
		return *sDisplay;
	if (sHeadless) {
		auto headless = std::make_unique<HeadlessDisplay>();
		sHeadlessDisplay = headless.get();
		sDisplay = std::move(headless);
		return *sDisplay;
	}
	std::string error;
	Choice choice = ChooseBackend();
	if (choice != Choice::kX11) {
		sDisplay = OpenWayland(sApplicationId, error, sEndedHandler);
		if (sDisplay)
			return *sDisplay;
		// With a guess and DISPLAY set, control goes on to X11 below. A forced Wayland, or no X
		// display to try, ends here.
		if (choice == Choice::kWayland || !IsSet("DISPLAY")) {
			const char* name = std::getenv("WAYLAND_DISPLAY");
			std::fprintf(stderr, "%s: cannot open the Wayland display %s (%s)\n",
				GetAppIdentity().name.c_str(),
				name != nullptr && *name != '\0' ? name : "wayland-0", error.c_str());
			std::exit(1);
		}
		// Otherwise a failing X11 attempt could print the Wayland reason as its own.
		error.clear();
	}
	sDisplay = X11Display::Open(nullptr, error, sEndedHandler);
	if (!sDisplay) {
		const char* name = std::getenv("DISPLAY");
		std::fprintf(stderr,
			"%s: cannot open the X display %s%s: set DISPLAY or start an X server\n",
			GetAppIdentity().name.c_str(),
			name != nullptr && *name != '\0' ? name : "(DISPLAY is not set)",
			error.empty() ? "" : (" (" + error + ")").c_str());
		std::exit(1);
	}
	return *sDisplay;
}

DisplayBackend* Display::IfOpen()
{
	std::lock_guard<std::mutex> lock(sLock);
	return sDisplay.get();
}

HeadlessDisplay* Display::Headless()
{
	std::lock_guard<std::mutex> lock(sLock);
	// A test may come here before anything has called Get, so the display is made now and a later
	// Get returns the same object.
	if (sHeadless && !sDisplay) {
		auto headless = std::make_unique<HeadlessDisplay>();
		sHeadlessDisplay = headless.get();
		sDisplay = std::move(headless);
	}
	return sHeadlessDisplay;
}

}  // namespace kit
