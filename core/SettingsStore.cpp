#include "core/SettingsStore.h"

#include <string>

#include "core/ConfigLocation.h"
#include "core/DefaultRule.h"
#include "core/FileContents.h"
#include "kit/storage/File.h"
#include "kit/storage/FileReplacement.h"

namespace core {

namespace {

// Whether the regular file at path holds exactly bytes.
bool Holds(const BPath& path, const std::string& bytes)
{
	BFile file(path.Path(), B_READ_ONLY);
	std::string current;
	return file.InitCheck() == B_OK && ReadWholeFile(file, kMaxSettingsBytes, &current)
		&& current == bytes;
}

}  // namespace

void SettingsStore::AddDefaults(BMessage& settings)
{
	settings.AddInt32("compression thread priority", 5);
	settings.AddPoint("windowPosition", BPoint(200, 200));
	settings.AddBool("closeWindow", true);
	settings.AddString("file description", kDefaultRule[0]);
	settings.AddString("file variation", kDefaultRule[1]);
	settings.AddString("file mime type", kDefaultRule[2]);
	settings.AddString("file extension", kDefaultRule[3]);
	for (size_t i = 4; i < kDefaultRuleFieldCount; i++)
		settings.AddString("arg_v", kDefaultRule[i]);
}

void SettingsStore::Load(BMessage& settings)
{
	BPath path;
	bool located = Locate(&path) == B_OK;

	if (located) {
		// Opened for writing as well, so that a file the next save could not replace is
		// treated as missing, as it always was.
		BFile file(path.Path(), B_READ_WRITE);
		if (file.InitCheck() == B_OK) {
			std::string bytes;
			BMessage loaded;
			if (ReadWholeFile(file, kMaxSettingsBytes, &bytes)
				&& loaded.Unflatten(bytes.data(), static_cast<ssize_t>(bytes.size())) == B_OK) {
				settings = loaded;
			} else {
				// A damaged file: defaults in memory, the file kept for the user to see.
				settings = BMessage();
				AddDefaults(settings);
			}
			return;
		}
	}

	settings = BMessage();
	AddDefaults(settings);
	if (!located)
		return;
	MakeConfigFolder(path);
	// Only a file that does not exist is created, whole or not at all; anything found at
	// the path stays.
	std::string bytes;
	if (settings.Flatten(&bytes) == B_OK)
		kit::CreateFileWhole(path.Path(), bytes.data(), bytes.size());
}

status_t SettingsStore::Save(const BMessage& settings)
{
	BPath path;
	status_t status = Locate(&path);
	if (status != B_OK)
		return status;
	std::string bytes;
	status = settings.Flatten(&bytes);
	if (status != B_OK)
		return status;
	// The window saves at every end, mostly what it loaded: a file that holds the record
	// already is left alone rather than replaced and synced again.
	if (Holds(path, bytes))
		return B_OK;
	MakeConfigFolder(path);
	return kit::WriteFileAtomically(path.Path(), bytes.data(), bytes.size());
}

status_t SettingsStore::Change(BMessage& settings, const BMessage& newSettings)
{
	if (&settings != &newSettings)
		settings = newSettings;
	return Save(settings);
}

status_t SettingsStore::Locate(BPath* path)
{
	return LocateConfigFile(B_USER_SETTINGS_DIRECTORY, kSettingsFileName, path);
}

}  // namespace core
