#include "core/testing/TestSettings.h"

#include <sys/stat.h>

#include <fstream>

#include "core/SettingsStore.h"

namespace core::test {

BMessage SettingsWithCommand(const std::vector<std::string>& command,
	std::optional<bool> closeWindow)
{
	BMessage settings;
	core::SettingsStore::AddDefaults(settings);
	settings.RemoveName("arg_v");
	for (const std::string& word : command)
		settings.AddString("arg_v", word);
	if (closeWindow)
		settings.ReplaceBool("closeWindow", *closeWindow);
	return settings;
}

std::string WriteScript(const std::string& path, const std::string& body)
{
	std::ofstream(path) << "#!/bin/sh\n" << body << "\n";
	::chmod(path.c_str(), 0755);
	return path;
}

}  // namespace core::test
