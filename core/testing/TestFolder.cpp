/*
 * Gives a test its own folder on disk and, if asked, points XDG_CONFIG_HOME into it. The
 * constructor remembers the variable's old value; the destructor puts it back and deletes the
 * tree. The variable belongs to the whole process, so overlapping folders that set it must be
 * destroyed in reverse order. The helper functions report trouble in different ways: by exception,
 * by a gtest failure or by an empty result.
 */
#include "core/testing/TestFolder.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include <gtest/gtest.h>

#include "kit/support/testing/TempFolder.h"

namespace core::test {

TestFolder::TestFolder(ConfigHome config)
{
	const char* tmp = getenv("TMPDIR");
	// An empty or relative TMPDIR is passed over for /tmp, which keeps the folder's path absolute.
	std::string pattern = std::string(tmp && tmp[0] == '/' ? tmp : "/tmp") + "/core-test-XXXXXX";
	// mkdtemp writes the chosen name over the X's in pattern itself, so fPath is copied from it
	// afterwards.
	if (mkdtemp(pattern.data()) == nullptr)
		throw std::runtime_error("mkdtemp failed");
	fPath = pattern;
	if (config == ConfigHome::kNone)
		return;
	// A variable that was unset must be unset again, not set to "", hence the separate flag.
	if (const char* old = getenv("XDG_CONFIG_HOME")) {
		fHadConfigHome = true;
		fOldConfigHome = old;
	}
	fSetConfigHome = true;
	setenv("XDG_CONFIG_HOME", Config().c_str(), 1);
	if (config == ConfigHome::kCreate)
		MakeFolder(Config());
}

TestFolder::~TestFolder()
{
	if (fSetConfigHome) {
		if (fHadConfigHome)
			setenv("XDG_CONFIG_HOME", fOldConfigHome.c_str(), 1);
		else
			unsetenv("XDG_CONFIG_HOME");
	}
	std::error_code ignored;
	// Permissions a test took away must not keep its folder around.
	std::filesystem::permissions(fPath, std::filesystem::perms::owner_all,
		std::filesystem::perm_options::add, ignored);
	std::filesystem::remove_all(fPath, ignored);
}

void WriteFile(const std::string& path, const std::string& bytes)
{
	std::ofstream out(path, std::ios::binary | std::ios::trunc);
	out << bytes;
	if (!out)
		throw std::runtime_error("cannot write " + path);
}

std::string ReadFile(const std::string& path)
{
	return kit::testing::ReadAll(path);
}

entry_ref Ref(const std::string& path)
{
	entry_ref ref;
	EXPECT_EQ(get_ref_for_path(path.c_str(), &ref), B_OK) << path;
	return ref;
}

bool Exists(const std::string& path)
{
	struct stat info;
	// lstat does not follow links, so a dangling link counts as existing.
	return lstat(path.c_str(), &info) == 0;
}

void MakeFolder(const std::string& path)
{
	if (mkdir(path.c_str(), 0755) != 0)
		throw std::runtime_error("cannot make " + path);
}

std::vector<std::string> List(const std::string& folder)
{
	std::vector<std::string> names;
	std::error_code error;
	// With an error code the iterator does not throw on a folder it cannot open but starts at its
	// end, so the list is empty.
	for (const auto& entry : std::filesystem::directory_iterator(folder, error))
		names.push_back(entry.path().filename().string());
	std::sort(names.begin(), names.end());
	return names;
}

std::vector<std::string> CommandLines(const std::string& command)
{
	std::vector<std::string> lines;
	FILE* pipe = popen(command.c_str(), "r");
	if (pipe == nullptr)
		return lines;
	std::string text;
	char buffer[4096];
	size_t got;
	while ((got = fread(buffer, 1, sizeof(buffer), pipe)) > 0)
		text.append(buffer, got);
	pclose(pipe);
	std::istringstream in(text);
	for (std::string line; std::getline(in, line);)
		lines.push_back(line);
	return lines;
}

}  // namespace core::test
