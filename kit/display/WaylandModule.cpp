// The Wayland module's entry point (WaylandModule.h).
#include "kit/display/WaylandModule.h"

#include "kit/display/WaylandDisplay.h"

extern "C" __attribute__((visibility("default"))) kit::DisplayBackend*
kit_open_wayland_display(const char* name, const std::string& appId,
	const kit::AppIdentity& identity, std::string& error,
	std::function<void(const std::string& why)> ended)
{
	// A lookup by symbol name carries no type, so a signature that drifts from the header's
	// function type has to fail here, at build time.
	static_assert(
		std::is_same_v<decltype(&kit_open_wayland_display), kit::OpenWaylandDisplayFunction>);
	kit::SetAppIdentity(identity);
	return kit::WaylandDisplay::Open(name, appId, error, std::move(ended)).release();
}
