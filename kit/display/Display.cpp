#include "kit/display/Display.h"

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>

#include "kit/display/HeadlessDisplay.h"
#include "kit/display/X11Display.h"

namespace kit {

namespace {

std::mutex sLock;
bool sHeadless = false;
std::unique_ptr<DisplayBackend> sDisplay;
HeadlessDisplay* sHeadlessDisplay = nullptr;
std::function<void(const std::string& why)> sEndedHandler;

}  // namespace

void Display::SetEndedHandler(std::function<void(const std::string& why)> handler)
{
	std::lock_guard<std::mutex> lock(sLock);
	sEndedHandler = std::move(handler);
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
	sDisplay = X11Display::Open(nullptr, error, sEndedHandler);
	if (!sDisplay) {
		const char* name = std::getenv("DISPLAY");
		std::fprintf(stderr, "quindral: cannot open the X display %s%s: set DISPLAY or start an X server\n",
			name != nullptr && *name != '\0' ? name : "(DISPLAY is not set)",
			error.empty() ? "" : (" (" + error + ")").c_str());
		std::exit(1);
	}
	return *sDisplay;
}

HeadlessDisplay* Display::Headless()
{
	std::lock_guard<std::mutex> lock(sLock);
	if (sHeadless && !sDisplay) {
		auto headless = std::make_unique<HeadlessDisplay>();
		sHeadlessDisplay = headless.get();
		sDisplay = std::move(headless);
	}
	return sHeadlessDisplay;
}

}  // namespace kit
