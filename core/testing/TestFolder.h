// A temporary folder for one test, with the config home pointed into it.
#pragma once

#include <string>
#include <vector>

#include "kit/storage/EntryRef.h"

namespace core::test {

/// Makes a fresh folder under the temporary folder and removes it with everything in it
/// when destroyed. With a config home, XDG_CONFIG_HOME names <folder>/config (created)
/// for the test's lifetime.
class TestFolder {
public:
	enum class ConfigHome { kNone, kCreate, kMissing };
	explicit TestFolder(ConfigHome config = ConfigHome::kCreate);
	~TestFolder();
	TestFolder(const TestFolder&) = delete;
	TestFolder& operator=(const TestFolder&) = delete;

	const std::string& Path() const { return fPath; }
	std::string Config() const { return fPath + "/config"; }
	std::string operator/(const std::string& leaf) const { return fPath + "/" + leaf; }

private:
	std::string fPath;
	std::string fOldConfigHome;
	bool fHadConfigHome = false;
	bool fSetConfigHome = false;
};

void WriteFile(const std::string& path, const std::string& bytes);
/// The file's bytes, or "<missing>" when it cannot be read.
std::string ReadFile(const std::string& path);
bool Exists(const std::string& path);
void MakeFolder(const std::string& path);
/// The leaf names in a folder, sorted.
std::vector<std::string> List(const std::string& folder);
/// The ref of the entry at path; a failure of the test when it has none.
entry_ref Ref(const std::string& path);
/// Runs a shell command and gives its standard output, lines split.
std::vector<std::string> CommandLines(const std::string& command);

}  // namespace core::test
