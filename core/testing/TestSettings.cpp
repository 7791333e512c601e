/*
 * Builds what job tests feed in: settings with the test's own compressor command, a job message
 * made from paths, and an executable script that such a command can name.
 */
#include "core/testing/TestSettings.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <fstream>

#include "core/JobRequest.h"
#include "core/SettingsStore.h"
#include "kit/storage/EntryRef.h"

namespace core::test {

BMessage SettingsWithCommand(const std::vector<std::string>& command,
	std::optional<bool> closeWindow)
{
	BMessage settings;
	core::SettingsStore::AddDefaults(settings);
	// AddString appends to a field, so without this the new words would follow the default
	// command.
	settings.RemoveName("arg_v");
	for (const std::string& word : command)
		settings.AddString("arg_v", word);
	if (closeWindow)
		settings.ReplaceBool("closeWindow", *closeWindow);
	return settings;
}

BMessage JobOf(const std::vector<std::string>& paths)
{
	BMessage job(B_REFS_RECEIVED);
	for (const std::string& path : paths) {
		entry_ref ref;
		EXPECT_EQ(get_ref_for_path(path.c_str(), &ref), B_OK) << path;
		job.AddRef("refs", &ref);
	}
	core::JobRequest::CompleteFolder(&job);
	return job;
}

std::string WriteScript(const std::string& path, const std::string& body)
{
	// The temporary stream is closed at the end of this statement, so the script is complete
	// before it is made executable and run.
	std::ofstream(path) << "#!/bin/sh\n" << body << "\n";
	::chmod(path.c_str(), 0755);
	return path;
}

}  // namespace core::test
