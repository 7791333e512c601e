// The Wayland backend lives in a module of its own, loaded only by a process that chooses
// Wayland: an X11 start maps none of the Wayland libraries. This is what Display looks up
// in it. The module links its own copy of the display pieces it uses; only the backend
// object crosses, through its virtual interface.
#pragma once

#include <functional>
#include <string>

#include "kit/support/AppIdentity.h"

namespace kit {

class DisplayBackend;

/// WaylandDisplay::Open (WaylandDisplay.h): the backend, owned by the caller, or null with
/// error saying why. The module's copy of the program's identity is set to identity first.
using OpenWaylandDisplayFunction = DisplayBackend* (*)(const char* name, const std::string& appId,
	const AppIdentity& identity, std::string& error,
	std::function<void(const std::string& why)> ended);

inline constexpr const char* kOpenWaylandDisplaySymbol = "kit_open_wayland_display";
inline constexpr const char* kWaylandModuleName = "kit-wayland.so";

}  // namespace kit
