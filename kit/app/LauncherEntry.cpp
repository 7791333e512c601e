/*
 * Emits one desktop entry's progress as a D-Bus signal over a connection of its own, opened at
 * most once and kept until destruction. SetProgress drops calls that change nothing, has Connect
 * open the connection on first need and hands the rest to Send, which records what it emitted.
 * That record drives both the filter and the destructor's closing signal.
 */
#include "kit/app/LauncherEntry.h"

#include <sys/stat.h>

#include <cstdlib>
#include <functional>
#include <utility>

#include <gio/gio.h>

namespace kit {

namespace {

constexpr const char* kInterface = "com.canonical.Unity.LauncherEntry";

}  // namespace

LauncherEntry::LauncherEntry(std::string desktopId) : fDesktopId(std::move(desktopId)) {}

LauncherEntry::~LauncherEntry()
{
	if (fConnection == nullptr)
		return;
	if (fShown)
		Send(false, 0);
	// Emitting only queues the signal; without this wait the closing one could be lost with the
	// connection.
	g_dbus_connection_flush_sync(fConnection, nullptr, nullptr);
	g_object_unref(fConnection);
}

std::string LauncherEntry::SessionBusAddress()
{
	const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS");
	if (address != nullptr && address[0] != '\0')
		return address;
	// The bus a systemd user session runs; never an autolaunched one.
	const char* runtime = std::getenv("XDG_RUNTIME_DIR");
	if (runtime == nullptr || runtime[0] != '/')
		return "";
	const std::string socket = std::string(runtime) + "/bus";
	struct stat info;
	if (::stat(socket.c_str(), &info) != 0 || !S_ISSOCK(info.st_mode))
		return "";
	return "unix:path=" + socket;
}

bool LauncherEntry::Connect()
{
	// One attempt only: after a failure later calls return false at once instead of blocking on
	// the bus again.
	if (fTried)
		return fConnection != nullptr;
	fTried = true;
	const std::string address = SessionBusAddress();
	if (address.empty())
		return false;
	GError* error = nullptr;
	fConnection = g_dbus_connection_new_for_address_sync(address.c_str(),
		GDBusConnectionFlags(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT
			| G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
		nullptr, nullptr, &error);
	if (error != nullptr)
		g_error_free(error);
	if (fConnection != nullptr)
		g_dbus_connection_set_exit_on_close(fConnection, FALSE);
	return fConnection != nullptr;
}

void LauncherEntry::SetProgress(bool visible, double fraction)
{
	if (!visible && !fShown)
		return;
	// fFraction holds the very value last sent, so exact comparison works: after 0.25 a second
	// 0.25 stops here, 0.5 goes on.
	if (visible && fShown && fraction == fFraction)
		return;
	if (!Connect())
		return;
	Send(visible, fraction);
}

void LauncherEntry::Send(bool visible, double fraction)
{
	const std::string uri = "application://" + fDesktopId;
	// Any valid path will do; the docks match the entry by its URI.
	const std::string path =
		"/com/canonical/unity/launcherentry/" + std::to_string(std::hash<std::string>()(uri));
	GVariantBuilder properties;
	g_variant_builder_init(&properties, G_VARIANT_TYPE("a{sv}"));
	g_variant_builder_add(&properties, "{sv}", "progress", g_variant_new_double(fraction));
	g_variant_builder_add(&properties, "{sv}", "progress-visible", g_variant_new_boolean(visible));
	// g_variant_new consumes the builder and the signal takes the floating result, so nothing is
	// left to free.
	g_dbus_connection_emit_signal(fConnection, nullptr, path.c_str(), kInterface, "Update",
		g_variant_new("(sa{sv})", uri.c_str(), &properties), nullptr);
	fShown = visible;
	fFraction = fraction;
}

}  // namespace kit
