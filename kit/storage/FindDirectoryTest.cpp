/*
 * Checks the folder look-up against controlled values of XDG_CONFIG_HOME and HOME, folder creation
 * inside a temporary folder, and the password database fallback. The tests change the environment
 * of the whole process, so every change goes through a ScopedVariable, which puts the old state
 * back when its scope ends, even when an ASSERT leaves the test early.
 */
#include "kit/storage/FindDirectory.h"

#include <pwd.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>

#include "kit/storage/Path.h"
#include "kit/support/testing/TempFolder.h"

namespace {

// Sets or clears one environment variable for the life of the object.
class ScopedVariable {
public:
	ScopedVariable(const char* name, const char* value) : fName(name)
	{
		// The old value is copied because setenv may invalidate the pointer getenv returned. An
		// unset variable leaves fOld empty, which differs from one set to "".
		if (const char* old = getenv(name))
			fOld = old;
		if (value != nullptr)
			setenv(name, value, 1);
		else
			unsetenv(name);
	}
	~ScopedVariable()
	{
		if (fOld)
			setenv(fName, fOld->c_str(), 1);
		else
			unsetenv(fName);
	}

private:
	// Only the pointer is kept, so the name must outlive the object; the tests pass literals.
	const char* fName;
	std::optional<std::string> fOld;
};

}  // namespace

TEST(FindDirectoryTest, ConfigHomeFromTheEnvironment)
{
	kit::testing::TempFolder dir;
	std::string home = dir / "home";
	std::string config = dir / "config";
	// With this value the expected path has no final slash.
	std::string configSlash = config + "/";
	struct Case {
		const char* xdg;
		const char* home;
		status_t status;
		std::string path;
	} cases[] = {
		{config.c_str(), home.c_str(), B_OK, config},
		{configSlash.c_str(), nullptr, B_OK, config},
		{nullptr, home.c_str(), B_OK, home + "/.config"},
		{"", home.c_str(), B_OK, home + "/.config"},
		{"relative/config", home.c_str(), B_OK, home + "/.config"},
		{nullptr, nullptr, B_ENTRY_NOT_FOUND, ""},
		{"relative", "", B_ENTRY_NOT_FOUND, ""},
		{nullptr, "relative/home", B_ENTRY_NOT_FOUND, ""},
	};
	for (const Case& c : cases) {
		std::string label = std::string("XDG_CONFIG_HOME=") + (c.xdg ? c.xdg : "(unset)")
			+ " HOME=" + (c.home ? c.home : "(unset)");
		// Both variables are restored at the end of each round, so no case sees the values of the
		// one before.
		ScopedVariable xdg("XDG_CONFIG_HOME", c.xdg);
		ScopedVariable homeVariable("HOME", c.home);
		for (directory_which which : {B_USER_SETTINGS_DIRECTORY, B_COMMON_ETC_DIRECTORY}) {
			BPath path;
			EXPECT_EQ(find_directory(which, &path, false, nullptr), c.status) << label;
			if (c.status == B_OK) {
				EXPECT_EQ(std::string(path.Path() ? path.Path() : ""), c.path) << label;
			} else {
				EXPECT_NE(path.InitCheck(), B_OK) << label;
			}
		}
	}
	// Finding a folder never makes it.
	EXPECT_FALSE(std::filesystem::exists(config));
	EXPECT_FALSE(std::filesystem::exists(home));
}

TEST(FindDirectoryTest, CreatesOnlyWhenAsked)
{
	kit::testing::TempFolder dir;
	// The temporary string may die after this line, since setenv copies the value.
	ScopedVariable xdg("XDG_CONFIG_HOME", (dir / "a/b").c_str());
	BPath path;
	ASSERT_EQ(find_directory(B_USER_SETTINGS_DIRECTORY, &path, true), B_OK);
	EXPECT_TRUE(std::filesystem::is_directory(dir / "a/b"));
	// A constant outside the enum's named values takes the default branch.
	EXPECT_EQ(find_directory(directory_which(12345), &path), B_BAD_VALUE);
}

TEST(FindDirectoryTest, FallbackIsThePasswordEntrysHome)
{
	ScopedVariable home("HOME", "/somewhere/else");
	struct passwd* entry = getpwuid(getuid());
	ASSERT_NE(entry, nullptr);
	std::string expected = std::string(entry->pw_dir) + "/.config/";
	if (std::string(entry->pw_dir) == "/")
		expected = "/.config/";
	EXPECT_EQ(kit::FallbackConfigDirectory(), expected);
}
