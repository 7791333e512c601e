/*
 * Answers whether a screen reader may be listening, with the cheapest tests first: environment
 * variables, then a stat of the bus socket, and last a blocking question over D-Bus. The question
 * goes through libdbus opened at run time, with each function looked up into a pointer before the
 * first call. A failure on the way, be it a missing library, no connection or no reply, counts as
 * accessibility being off. A yes also keeps the library loaded after the asking object is
 * destroyed.
 */
#include "kit/interface/accessibility/AccessibilityStatus.h"

#include <dbus/dbus.h>
#include <dlfcn.h>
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
	// atoi reads the leading number, so "1" turns the bridge off, while "0", "true" and an empty
	// value do not.
	if (bridge != nullptr && std::atoi(bridge) == 1)
		return true;
	const char* gtk = std::getenv("GTK_A11Y");
	return gtk != nullptr && std::strcmp(gtk, "none") == 0;
}

// The session bus's socket when the desktop names none by address.
std::string SessionBusSocket()
{
	const char* runtime = std::getenv("XDG_RUNTIME_DIR");
	// A relative path is ignored, and so is an empty value, whose first character is the
	// terminator.
	if (runtime == nullptr || runtime[0] != '/')
		return std::string();
	std::string socket = std::string(runtime) + "/bus";
	struct stat info;
	// A socket file shows only that a bus may be there; whether one answers is found out by
	// connecting.
	if (::stat(socket.c_str(), &info) != 0 || !S_ISSOCK(info.st_mode))
		return std::string();
	return socket;
}

// libdbus, loaded for the one question. Where nobody listens it is shut down and let go
// after it: the session keeps no library, no connection and no thread of it. (The bus
// libraries that GLib offers keep two threads for the rest of the process.) Where
// accessibility is on it stays, for the accessibility module uses it too.
class SessionBus {
public:
	// RTLD_NOW makes a library with unresolved symbols fail here and not in the middle of a call.
	// On failure fLibrary stays null and Load returns false.
	SessionBus() : fLibrary(::dlopen("libdbus-1.so.3", RTLD_NOW | RTLD_LOCAL)) {}
	~SessionBus()
	{
		if (fLibrary == nullptr || fKeep)
			return;
		// Nothing else in the program has used libdbus: its own memory goes with it.
		if (shutdown != nullptr)
			shutdown();
		::dlclose(fLibrary);
	}
	// A copy would close the same library handle a second time.
	SessionBus(const SessionBus&) = delete;
	SessionBus& operator=(const SessionBus&) = delete;

	// Whether org.a11y.Status says IsEnabled or ScreenReaderEnabled.
	bool AccessibilityEnabled(std::string address)
	{
		// The calls below use the pointers unchecked, so nothing may run before Load has found
		// them all.
		if (!Load())
			return false;
		// A path must be escaped inside a D-Bus address: a space becomes %20, while
		// /run/user/1000/bus passes unchanged and gives unix:path=/run/user/1000/bus.
		if (address.empty()) {
			std::string socket = SessionBusSocket();
			if (socket.empty())
				return false;
			char* escaped = address_escape_value(socket.c_str());
			if (escaped == nullptr)
				return false;
			address = std::string("unix:path=") + escaped;
			free_memory(escaped);
		}
		DBusError error;
		error_init(&error);
		// A private connection belongs to this call alone, so it may be closed here; libdbus
		// forbids closing a shared one.
		DBusConnection* bus = connection_open_private(address.c_str(), &error);
		bool enabled = false;
		if (bus != nullptr) {
			// A connection opened by address has not greeted the bus yet, and the bus accepts no
			// other message before that.
			if (bus_register(bus, &error))
				enabled = Ask(bus, &error);
			// libdbus wants a private connection closed before its last reference is dropped.
			connection_close(bus);
			connection_unref(bus);
		}
		error_free(&error);
		fKeep = enabled;
		return enabled;
	}

private:
	// The function type is deduced from the member pointer, whose type comes from the libdbus
	// header, so a lookup needs no signature written out.
	template <typename Function>
	bool Find(Function*& function, const char* name)
	{
		function = reinterpret_cast<Function*>(::dlsym(fLibrary, name));
		return function != nullptr;
	}

	bool Load()
	{
		// The chain stops at the first missing name. shutdown comes first, so the destructor can
		// still call it when a later name is not found.
		return fLibrary != nullptr && Find(shutdown, "dbus_shutdown")
			&& Find(error_init, "dbus_error_init") && Find(error_free, "dbus_error_free")
			&& Find(free_memory, "dbus_free")
			&& Find(address_escape_value, "dbus_address_escape_value")
			&& Find(connection_open_private, "dbus_connection_open_private")
			&& Find(bus_register, "dbus_bus_register")
			&& Find(connection_close, "dbus_connection_close")
			&& Find(connection_unref, "dbus_connection_unref")
			&& Find(message_new_method_call, "dbus_message_new_method_call")
			&& Find(message_append_args, "dbus_message_append_args")
			&& Find(message_set_auto_start, "dbus_message_set_auto_start")
			&& Find(send_with_reply_and_block, "dbus_connection_send_with_reply_and_block")
			&& Find(message_unref, "dbus_message_unref")
			&& Find(iter_init, "dbus_message_iter_init")
			&& Find(iter_get_arg_type, "dbus_message_iter_get_arg_type")
			&& Find(iter_recurse, "dbus_message_iter_recurse")
			&& Find(iter_next, "dbus_message_iter_next")
			&& Find(iter_get_basic, "dbus_message_iter_get_basic");
	}

	// GetAll brings both flags in one reply: an array of entries, each a property name and a
	// variant.
	bool Ask(DBusConnection* bus, DBusError* error)
	{
		DBusMessage* call = message_new_method_call("org.a11y.Bus", "/org/a11y/bus",
			"org.freedesktop.DBus.Properties", "GetAll");
		if (call == nullptr)
			return false;
		const char* interface = "org.a11y.Status";
		message_append_args(call, DBUS_TYPE_STRING, &interface, DBUS_TYPE_INVALID);
		// Not started for us: with no accessibility service running, nobody is listening.
		message_set_auto_start(call, FALSE);
		// Returns null on an error reply or a timeout, and also when nobody owns the name, since
		// auto start is off.
		DBusMessage* reply = send_with_reply_and_block(bus, call, kCallTimeoutMs, error);
		message_unref(call);
		if (reply == nullptr)
			return false;
		bool enabled = false;
		DBusMessageIter top, entries;
		if (iter_init(reply, &top) && iter_get_arg_type(&top) == DBUS_TYPE_ARRAY) {
			iter_recurse(&top, &entries);
			while (iter_get_arg_type(&entries) == DBUS_TYPE_DICT_ENTRY) {
				DBusMessageIter entry, variant;
				iter_recurse(&entries, &entry);
				// The string read into name belongs to the reply and is valid only until the reply
				// is released.
				const char* name = nullptr;
				if (iter_get_arg_type(&entry) == DBUS_TYPE_STRING) {
					iter_get_basic(&entry, &name);
					iter_next(&entry);
				}
				if (name != nullptr && iter_get_arg_type(&entry) == DBUS_TYPE_VARIANT) {
					iter_recurse(&entry, &variant);
					// libdbus writes a 32-bit dbus_bool_t; a C++ bool here would be overrun.
					dbus_bool_t value = FALSE;
					if (iter_get_arg_type(&variant) == DBUS_TYPE_BOOLEAN)
						iter_get_basic(&variant, &value);
					// Either flag is enough and a later false does not undo it, so the order of
					// the entries does not matter.
					if (value
						&& (std::strcmp(name, "IsEnabled") == 0
							|| std::strcmp(name, "ScreenReaderEnabled") == 0))
						enabled = true;
				}
				iter_next(&entries);
			}
		}
		message_unref(reply);
		return enabled;
	}

	void* fLibrary;
	bool fKeep = false;
	decltype(dbus_shutdown)* shutdown = nullptr;
	decltype(dbus_error_init)* error_init = nullptr;
	decltype(dbus_error_free)* error_free = nullptr;
	decltype(dbus_free)* free_memory = nullptr;
	decltype(dbus_address_escape_value)* address_escape_value = nullptr;
	decltype(dbus_connection_open_private)* connection_open_private = nullptr;
	decltype(dbus_bus_register)* bus_register = nullptr;
	decltype(dbus_connection_close)* connection_close = nullptr;
	decltype(dbus_connection_unref)* connection_unref = nullptr;
	decltype(dbus_message_new_method_call)* message_new_method_call = nullptr;
	decltype(dbus_message_append_args)* message_append_args = nullptr;
	decltype(dbus_message_set_auto_start)* message_set_auto_start = nullptr;
	decltype(dbus_connection_send_with_reply_and_block)* send_with_reply_and_block = nullptr;
	decltype(dbus_message_unref)* message_unref = nullptr;
	decltype(dbus_message_iter_init)* iter_init = nullptr;
	decltype(dbus_message_iter_get_arg_type)* iter_get_arg_type = nullptr;
	decltype(dbus_message_iter_recurse)* iter_recurse = nullptr;
	decltype(dbus_message_iter_next)* iter_next = nullptr;
	decltype(dbus_message_iter_get_basic)* iter_get_basic = nullptr;
};

}  // namespace

// An address that is set counts without being tried; the socket is looked for only when there is
// none.
bool MayBeListening()
{
	if (TurnedOffByUser())
		return false;
	const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS");
	return (address != nullptr && address[0] != '\0') || !SessionBusSocket().empty();
}

bool IsDesktopAccessibilityOn()
{
	if (!MayBeListening())
		return false;
	const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS");
	SessionBus bus;
	return bus.AccessibilityEnabled(address != nullptr ? address : "");
}

}  // namespace kit::accessibility
