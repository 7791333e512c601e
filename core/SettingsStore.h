// The settings record and the settings file "quindral.settings" that holds it flattened.
#pragma once

#include "kit/app/Message.h"
#include "kit/storage/Path.h"

namespace core {

/// The bodies of QuindralWindow's four settings members, which wrap them:
///   LoadDefaultSettings: if (!fSettings) create it; SettingsStore::AddDefaults(*fSettings)
///   LoadSettings:        if (!fSettings) create it; SettingsStore::Load(*fSettings)
///   SaveSettings:        if (fSettings) SettingsStore::Save(*fSettings)
///   ChangeSettings(m):   SettingsStore::Change(*fSettings, *m)
class SettingsStore {
public:
	/// Appends the eight default fields in their order ("compression thread priority" 5,
	/// "windowPosition" (200, 200), "closeWindow" true, the default rule's description,
	/// variation, MIME type and extension, and the five "arg_v" words). Removes nothing.
	static void AddDefaults(BMessage& settings);

	/// Fills settings from the settings file (replacing what it held). A file that opens
	/// for reading and writing is taken as it is and never written; one that holds no
	/// valid record, is no regular file (a FIFO, a device) or holds more than kMaxSettingsBytes
	/// gives the defaults in memory and stays untouched. When the file cannot
	/// be opened so (missing, read-only, no folder) the defaults are loaded, and a file
	/// that does not exist yet is created with them, whole or not at all, if its folder
	/// exists.
	static void Load(BMessage& settings);

	/// Replaces the settings file with the flattened record: a new file is written beside
	/// it and renamed over it, so the old or the new content survives a crash. A file that
	/// cannot be opened for writing is left as it is. The folder is never created.
	static status_t Save(const BMessage& settings);

	/// settings becomes an equal copy of newSettings (what code and every field); then it
	/// is saved. newSettings stays the caller's.
	static status_t Change(BMessage& settings, const BMessage& newSettings);

	/// The settings file's path, looked up anew each time.
	static status_t Locate(BPath* path);
};

}  // namespace core
