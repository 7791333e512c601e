#include "kit/interface/accessibility/bridge/AtkToolkit.h"

#include <map>
#include <string>
#include <utility>

namespace kit::accessibility::atk {

namespace {

// ATK asks these through class functions without any user data.
AtkObject* sRoot = nullptr;
std::map<guint, std::pair<guint, gulong>> sListeners;  // id: signal, emission hook
guint sNextListener = 1;

AtkObject* GetRoot()
{
	return sRoot;
}

const gchar* GetToolkitName()
{
	return "kit";
}

const gchar* GetToolkitVersion()
{
	return "1.0";
}

// event_type reads "Toolkit:Type:signal" or "Toolkit:Type:signal:detail", where Type is
// an ATK class or interface; atk-bridge listens to every signal it forwards this way. Any
// other form is refused, so that atk-bridge takes the windows' events from AtkWindow.
guint AddGlobalEventListener(GSignalEmissionHook listener, const gchar* eventType)
{
	gchar** parts = g_strsplit(eventType, ":", 4);
	guint id = 0;
	if (g_strv_length(parts) >= 3) {
		GType type = g_type_from_name(parts[1]);
		guint signal = 0;
		if (type != 0) {
			// A type's signals exist once its class (or interface) has been made.
			if (G_TYPE_IS_INTERFACE(type)) {
				gpointer iface = g_type_default_interface_ref(type);
				signal = g_signal_lookup(parts[2], type);
				g_type_default_interface_unref(iface);
			} else {
				gpointer klass = g_type_class_ref(type);
				signal = g_signal_lookup(parts[2], type);
				g_type_class_unref(klass);
			}
		}
		if (signal != 0) {
			GQuark detail = parts[3] != nullptr ? g_quark_from_string(parts[3]) : 0;
			gulong hook = g_signal_add_emission_hook(signal, detail, listener, nullptr, nullptr);
			id = sNextListener++;
			sListeners.emplace(id, std::make_pair(signal, hook));
		}
	}
	g_strfreev(parts);
	return id;
}

void RemoveGlobalEventListener(guint id)
{
	auto found = sListeners.find(id);
	if (found == sListeners.end())
		return;
	g_signal_remove_emission_hook(found->second.first, found->second.second);
	sListeners.erase(found);
}

// Keys reach the program through the display, not through ATK.
guint AddKeyEventListener(AtkKeySnoopFunc, gpointer)
{
	return 0;
}

void RemoveKeyEventListener(guint) {}

}  // namespace

void InstallToolkit(AtkObject* root)
{
	sRoot = root;
	auto* util = ATK_UTIL_CLASS(g_type_class_ref(ATK_TYPE_UTIL));
	util->get_root = GetRoot;
	util->get_toolkit_name = GetToolkitName;
	util->get_toolkit_version = GetToolkitVersion;
	util->add_global_event_listener = AddGlobalEventListener;
	util->remove_global_event_listener = RemoveGlobalEventListener;
	util->add_key_event_listener = AddKeyEventListener;
	util->remove_key_event_listener = RemoveKeyEventListener;
	// The class stays referenced: the answers must hold for the process's life.
}

}  // namespace kit::accessibility::atk
