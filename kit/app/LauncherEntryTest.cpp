// The launcher entry on a session bus of the test's own, read as a dock reads it.
#include "kit/app/LauncherEntry.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gio/gio.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

namespace {

// One received signal. Progress stays at -1 when the signal carries no such property.
struct Update {
	std::string uri;
	double progress = -1;
	bool visible = false;
};

// A private session bus: dbus-daemon started for the test and ended with it.
class SessionBus {
public:
	SessionBus()
	{
		int out[2];
		if (::pipe2(out, O_CLOEXEC) != 0)
			return;
		fDaemon = ::fork();
		if (fDaemon == 0) {
			::dup2(out[1], STDOUT_FILENO);
			::execl("/usr/bin/dbus-daemon", "dbus-daemon", "--session", "--nofork",
				"--print-address=1", nullptr);
			::_exit(127);
		}
		::close(out[1]);
		char buffer[512];
		// Blocks until the daemon has printed its address. The parent's write end is closed by
		// now, so a daemon that fails to start gives end of file and an empty address, not a hang.
		ssize_t got = ::read(out[0], buffer, sizeof(buffer) - 1);
		::close(out[0]);
		if (got > 0) {
			buffer[got] = '\0';
			fAddress = buffer;
			// Cuts the trailing newline. For newlines alone, find_last_not_of gives npos, and npos
			// + 1 wraps to 0, which empties the string.
			fAddress.erase(fAddress.find_last_not_of("\n") + 1);
		}
	}
	~SessionBus()
	{
		if (fDaemon > 0) {
			::kill(fDaemon, SIGTERM);
			::waitpid(fDaemon, nullptr, 0);
		}
	}
	const std::string& Address() const { return fAddress; }

private:
	pid_t fDaemon = -1;
	std::string fAddress;
};

// Listens to the launcher entry's signal as a dock does.
class Dock {
public:
	explicit Dock(const std::string& address)
	{
		// GLib runs a subscription's callback in the context that was the thread's default when
		// subscribing. Pushing this one first means that Received runs inside Next, on the test's
		// own thread, so fUpdates needs no lock.
		fContext = g_main_context_new();
		g_main_context_push_thread_default(fContext);
		fConnection = g_dbus_connection_new_for_address_sync(address.c_str(),
			GDBusConnectionFlags(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT
				| G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
			nullptr, nullptr, nullptr);
		if (fConnection != nullptr) {
			fSubscription = g_dbus_connection_signal_subscribe(fConnection, nullptr,
				"com.canonical.Unity.LauncherEntry", "Update", nullptr, nullptr,
				G_DBUS_SIGNAL_FLAGS_NONE, &Dock::Received, this, nullptr);
		}
	}
	~Dock()
	{
		if (fConnection != nullptr) {
			g_dbus_connection_signal_unsubscribe(fConnection, fSubscription);
			g_object_unref(fConnection);
		}
		g_main_context_pop_thread_default(fContext);
		g_main_context_unref(fContext);
	}
	bool IsConnected() const { return fConnection != nullptr; }

	// The next update, dispatched from the bus; none within ten seconds gives nullopt.
	std::optional<Update> Next()
	{
		const gint64 deadline = g_get_monotonic_time() + 10 * G_USEC_PER_SEC;
		while (fUpdates.empty() && g_get_monotonic_time() < deadline)
			g_main_context_iteration(fContext, TRUE);
		if (fUpdates.empty())
			return std::nullopt;
		// Oldest first, so the test sees updates in the order they arrived.
		Update update = fUpdates.front();
		fUpdates.erase(fUpdates.begin());
		return update;
	}

private:
	static void Received(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*,
		GVariant* parameters, gpointer data)
	{
		Update update;
		const gchar* uri = nullptr;
		GVariant* properties = nullptr;
		// "&s" borrows the string from parameters, hence the copy into update.uri; "@a{sv}" gives
		// a reference of our own, released below.
		g_variant_get(parameters, "(&s@a{sv})", &uri, &properties);
		update.uri = uri;
		// The lookup writes a gboolean, which is an int, so it cannot write straight into the bool
		// field.
		gboolean visible = FALSE;
		g_variant_lookup(properties, "progress", "d", &update.progress);
		g_variant_lookup(properties, "progress-visible", "b", &visible);
		update.visible = visible;
		g_variant_unref(properties);
		static_cast<Dock*>(data)->fUpdates.push_back(update);
	}

	GMainContext* fContext = nullptr;
	GDBusConnection* fConnection = nullptr;
	guint fSubscription = 0;
	std::vector<Update> fUpdates;
};

TEST(LauncherEntry, SendsTheProgressWhenItChangesAndTakesItOffAtTheEnd)
{
	SessionBus bus;
	ASSERT_FALSE(bus.Address().empty()) << "dbus-daemon did not start";
	::setenv("DBUS_SESSION_BUS_ADDRESS", bus.Address().c_str(), 1);
	// A bus keeps no signals for late listeners, so the dock subscribes before the entry sends.
	Dock dock(bus.Address());
	ASSERT_TRUE(dock.IsConnected());
	{
		kit::LauncherEntry entry("archiver.desktop");
		entry.SetProgress(false, 0);  // nothing shown yet: nothing to take off
		entry.SetProgress(true, 0.25);
		entry.SetProgress(true, 0.25);  // no change: not sent again
		entry.SetProgress(true, 0.5);
		entry.SetProgress(false, 0);
		entry.SetProgress(true, 0.75);
	}  // shown at its end: taken off

	// Six calls and the destructor make five signals: the first and third calls are filtered out,
	// and the destructor adds the last, hidden one.
	const struct {
		double progress;
		bool visible;
	} expected[] = {{0.25, true}, {0.5, true}, {0, false}, {0.75, true}, {0, false}};
	for (const auto& want : expected) {
		std::optional<Update> update = dock.Next();
		ASSERT_TRUE(update.has_value()) << "an update was not sent";
		EXPECT_EQ(update->uri, "application://archiver.desktop");
		EXPECT_EQ(update->visible, want.visible);
		if (want.visible) {
			EXPECT_DOUBLE_EQ(update->progress, want.progress);
		}
	}
	::unsetenv("DBUS_SESSION_BUS_ADDRESS");
}

TEST(LauncherEntry, WithoutASessionBusNoneIsLookedForNorStarted)
{
	const char* runtime = std::getenv("XDG_RUNTIME_DIR");
	// Copied because the setenv below may invalidate the pointer from getenv.
	const std::string saved = runtime != nullptr ? runtime : "";
	::unsetenv("DBUS_SESSION_BUS_ADDRESS");
	::setenv("XDG_RUNTIME_DIR", "/nonexistent-runtime", 1);
	// Both sources fail: the address variable is unset and the runtime directory has no bus socket
	// to stat.
	EXPECT_EQ(kit::LauncherEntry::SessionBusAddress(), "");
	{
		kit::LauncherEntry entry("archiver.desktop");
		// Connect gets an empty address and gives up before Send, so the destructor finds no
		// connection and returns at once.
		entry.SetProgress(true, 0.5);
	}
	if (runtime != nullptr)
		::setenv("XDG_RUNTIME_DIR", saved.c_str(), 1);
	else
		::unsetenv("XDG_RUNTIME_DIR");
}

}  // namespace
