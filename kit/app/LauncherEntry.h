// A program's progress on the desktop's task bar or dock, beside its launcher.
#pragma once

#include <string>

typedef struct _GDBusConnection GDBusConnection;

namespace kit {

/// Sends the launcher-entry signal (com.canonical.Unity.LauncherEntry.Update, read by
/// KDE's task manager and the GNOME docks) for the desktop entry desktopId on the
/// session bus. Without a session bus (no DBUS_SESSION_BUS_ADDRESS and no
/// $XDG_RUNTIME_DIR/bus) it does nothing and costs nothing: no bus is ever started for
/// it. It connects at the first progress it has to show. Not thread-safe.
class LauncherEntry {
public:
	/// desktopId: the desktop file's name, such as "archiver.desktop".
	explicit LauncherEntry(std::string desktopId);
	/// Takes the progress off the launcher if it showed any.
	~LauncherEntry();
	LauncherEntry(const LauncherEntry&) = delete;
	LauncherEntry& operator=(const LauncherEntry&) = delete;

	/// Shows fraction (0 to 1) on the launcher, or takes the progress off (visible
	/// false). Only a change of what shows is sent.
	void SetProgress(bool visible, double fraction);

	/// The session bus's address as this process would find it, or "" when there is none.
	static std::string SessionBusAddress();

private:
	bool Connect();
	void Send(bool visible, double fraction);

	std::string fDesktopId;
	GDBusConnection* fConnection = nullptr;
	bool fTried = false;
	bool fShown = false;
	double fFraction = -1;
};

}  // namespace kit
