/*
 * Builds tab-separated rules lines and writes them to a file in the test's own config folder.
 */
#include "views/testing/SettingsTestSupport.h"

#include <fstream>

namespace settings_test {

// fPath is read from fFolder, so fFolder must stay declared before it.
TempConfig::TempConfig() : fPath(fFolder.Config()) {}

void TempConfig::WriteRules(const std::vector<std::string>& lines) const
{
	// Replaces earlier rules; the lines bring their own newlines, so none is added.
	std::ofstream file(*this / "quindral.rules", std::ios::binary | std::ios::trunc);
	for (const std::string& line : lines)
		file << line;
}

std::string Rule(const std::vector<std::string>& fields)
{
	std::string line;
	for (size_t i = 0; i < fields.size(); i++)
		line += (i > 0 ? "\t" : "") + fields[i];
	return line + "\n";
}

std::string ZipRule(const std::string& description, const std::string& variation,
	const std::string& mimeType)
{
	return Rule(
		{description, variation, mimeType, ".zip", "/usr/bin/zip", "-9", "-r", "-y", "FILENAME"});
}

}  // namespace settings_test
