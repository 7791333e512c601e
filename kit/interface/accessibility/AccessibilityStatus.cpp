#include "kit/interface/accessibility/AccessibilityStatus.h"

#include <gio/gio.h>
#include <sys/stat.h>

#include <cstdlib>
#include <cstring>
#include <string>

namespace kit::accessibility {

namespace {

// How long the bus may take to answer; it answers at once when it is alive.
constexpr int kCallTimeoutMs = 2000;

bool TurnedOffByUser()
{
	const char* bridge = std::getenv("NO_AT_BRIDGE");
	if (bridge != nullptr && std::atoi(bridge) == 1)
		return true;
	const char* gtk = std::getenv("GTK_A11Y");
	return gtk != nullptr && std::strcmp(gtk, "none") == 0;
}

// The session bus's address as the desktop gives it. Empty rather than one that GLib would
// make up by starting a bus of its own.
std::string SessionBusAddress()
{
	const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS");
	if (address != nullptr && address[0] != '\0')
		return address;
	const char* runtime = std::getenv("XDG_RUNTIME_DIR");
	if (runtime == nullptr || runtime[0] != '/')
		return std::string();
	std::string socket = std::string(runtime) + "/bus";
	struct stat info;
	if (::stat(socket.c_str(), &info) != 0 || !S_ISSOCK(info.st_mode))
		return std::string();
	gchar* escaped = g_dbus_address_escape_value(socket.c_str());
	std::string result = std::string("unix:path=") + escaped;
	g_free(escaped);
	return result;
}

bool IsTrue(GVariant* properties, const char* name)
{
	gboolean value = FALSE;
	return g_variant_lookup(properties, name, "b", &value) && value;
}

}  // namespace

bool IsDesktopAccessibilityOn()
{
	if (TurnedOffByUser())
		return false;
	std::string address = SessionBusAddress();
	if (address.empty())
		return false;

	GDBusConnection* bus = g_dbus_connection_new_for_address_sync(address.c_str(),
		GDBusConnectionFlags(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT
			| G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
		nullptr, nullptr, nullptr);
	if (bus == nullptr)
		return false;
	// Not started for us: with no accessibility service running, nobody is listening.
	GVariant* reply = g_dbus_connection_call_sync(bus, "org.a11y.Bus", "/org/a11y/bus",
		"org.freedesktop.DBus.Properties", "GetAll", g_variant_new("(s)", "org.a11y.Status"),
		G_VARIANT_TYPE("(a{sv})"), G_DBUS_CALL_FLAGS_NO_AUTO_START, kCallTimeoutMs, nullptr,
		nullptr);
	bool on = false;
	if (reply != nullptr) {
		GVariant* properties = g_variant_get_child_value(reply, 0);
		on = IsTrue(properties, "IsEnabled") || IsTrue(properties, "ScreenReaderEnabled");
		g_variant_unref(properties);
		g_variant_unref(reply);
	}
	g_dbus_connection_close_sync(bus, nullptr, nullptr);
	g_object_unref(bus);
	return on;
}

}  // namespace kit::accessibility
