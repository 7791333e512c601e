// The desktop's settings as an XSETTINGS manager (the desktop's settings daemon, or
// xsettingsd) publishes them to X clients: Net/IconThemeName, Net/ThemeName, Xft/DPI and
// the like, read from the _XSETTINGS_SETTINGS property of the manager's window.
#pragma once

#include <xcb/xcb.h>

#include <map>
#include <string>
#include <string_view>

#include "kit/support/SupportDefs.h"

namespace kit {

struct XSetting {
	enum class Type { kInteger, kString, kColor };
	Type type = Type::kInteger;
	int32 integer = 0;
	std::string string;
	/// Red, green, blue, alpha, 16 bits each.
	uint16 color[4] = {};
	uint32 lastChangeSerial = 0;
};

using XSettings = std::map<std::string, XSetting>;

/// Parses the bytes of a _XSETTINGS_SETTINGS property (either byte order). False for
/// anything malformed or cut short; *settings is then left empty.
bool ParseXSettings(std::string_view bytes, XSettings* settings);

/// The settings the manager of screen publishes on connection. False when no manager
/// owns the screen's _XSETTINGS_S<screen> selection or its property cannot be read.
bool FetchXSettings(xcb_connection_t* connection, int screen, XSettings* settings);

/// The same over a connection of its own to the named display (null: $DISPLAY), closed
/// again before it returns. False also when the display cannot be opened.
bool FetchXSettings(const char* displayName, XSettings* settings);

/// The string setting name, or "" when it is missing or of another type.
std::string XSettingString(const XSettings& settings, const std::string& name);

}  // namespace kit
