// Shared by the settings panel and switch tests: a private config folder holding the
// rules and settings files, and rules-file lines.
#pragma once

#include <string>
#include <vector>

#include "core/testing/TestFolder.h"

namespace settings_test {

/// A fresh folder that XDG_CONFIG_HOME names for the object's lifetime; removed with
/// everything in it afterwards.
class TempConfig {
public:
	TempConfig();

	const std::string& Path() const { return fPath; }
	std::string operator/(const std::string& leaf) const { return fPath + "/" + leaf; }
	/// Writes the rules file from lines made by Rule.
	void WriteRules(const std::vector<std::string>& lines) const;

private:
	core::test::TestFolder fFolder;
	std::string fPath;
};

/// One rules-file line: the fields joined by tabs, and a newline.
std::string Rule(const std::vector<std::string>& fields);

/// The default rule's line, with another description or variation when given.
std::string ZipRule(const std::string& description = "ZIP compressed file",
	const std::string& variation = "maximum compression",
	const std::string& mimeType = "application/x-zip-compressed");

}  // namespace settings_test
