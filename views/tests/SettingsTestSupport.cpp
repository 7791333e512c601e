/*
 * Points XDG_CONFIG_HOME at a fresh temporary folder for an object's lifetime, and builds
 * tab-separated rule lines for its rules file.
 */
#include "views/tests/SettingsTestSupport.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace settings_test {

TempConfig::TempConfig()
{
	std::string pattern = (std::filesystem::temp_directory_path() / "settings-test-XXXXXX").string();
	if (::mkdtemp(pattern.data()) != nullptr)
		fPath = pattern;
	// Copied before setenv, which may invalidate getenv's pointer; the flag tells unset from set
	// but empty.
	if (const char* old = std::getenv("XDG_CONFIG_HOME")) {
		fHadConfigHome = true;
		fOldConfigHome = old;
	}
	::setenv("XDG_CONFIG_HOME", fPath.c_str(), 1);
}

TempConfig::~TempConfig()
{
	if (fHadConfigHome)
		::setenv("XDG_CONFIG_HOME", fOldConfigHome.c_str(), 1);
	else
		::unsetenv("XDG_CONFIG_HOME");
	// With an error code, a failed removal doesn't throw out of the destructor.
	std::error_code ignored;
	if (!fPath.empty())
		std::filesystem::remove_all(fPath, ignored);
}

void TempConfig::WriteRules(const std::vector<std::string>& lines) const
{
	// Replaces earlier rules; lines must bring their own newline, as Rule's do.
	std::ofstream file(*this / "quindral.rules", std::ios::binary | std::ios::trunc);
	for (const std::string& line : lines)
		file << line;
}

std::string Rule(const std::vector<std::string>& fields)
{
	std::string line;
	// {"a", "b"} gives "a\tb\n"; an empty field keeps its tab.
	for (size_t i = 0; i < fields.size(); i++)
		line += (i > 0 ? "\t" : "") + fields[i];
	return line + "\n";
}

std::string ZipRule(const std::string& description, const std::string& variation,
	const std::string& mimeType)
{
	return Rule({description, variation, mimeType, ".zip", "/usr/bin/zip", "-9", "-r", "-y",
		"FILENAME"});
}

}  // namespace settings_test
