/*
 * Maps a folder constant to a path taken from the environment, and offers a separate route through
 * the password database. find_directory picks the folder, stores it in the caller's BPath and only
 * then creates it from that stored path; a failure at any of these stages leaves the BPath unset.
 * FallbackConfigDirectory reads no environment and creates nothing.
 */
#include "kit/storage/FindDirectory.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <vector>

#include "kit/storage/Path.h"

namespace {

// An environment folder counts only when it is absolute, as the XDG rules say.
const char* AbsoluteVariable(const char* name)
{
	const char* value = getenv(name);
	return value != nullptr && value[0] == '/' ? value : nullptr;
}

status_t CreateFolders(const char* path)
{
	std::string partial;
	std::string full = path;
	// Makes each prefix in turn: "/a/b" gives "/a", then "/a/b". Starting at 1 skips the leading
	// slash, whose prefix would be empty.
	for (size_t i = 1; i <= full.size(); i++) {
		if (i < full.size() && full[i] != '/')
			continue;
		partial = full.substr(0, i);
		if (mkdir(partial.c_str(), 0700) != 0 && errno != EEXIST)
			return status_from_errno(errno);
	}
	struct stat st;
	// EEXIST is also what mkdir reports for a plain file of that name, so the end result is
	// checked.
	if (stat(path, &st) != 0)
		return status_from_errno(errno);
	return S_ISDIR(st.st_mode) ? B_OK : B_NOT_A_DIRECTORY;
}

}  // namespace

status_t find_directory(directory_which which, BPath* path, bool create, void* volume)
{
	if (path == nullptr)
		return B_BAD_VALUE;
	std::string folder;
	const char* home = AbsoluteVariable("HOME");
	switch (which) {
		case B_USER_DIRECTORY:
			if (home != nullptr)
				folder = home;
			break;
		case B_USER_SETTINGS_DIRECTORY:
		case B_COMMON_ETC_DIRECTORY:
			if (const char* config = AbsoluteVariable("XDG_CONFIG_HOME"))
				folder = config;
			else if (home != nullptr)
				folder = std::string(home) + "/.config";
			break;
		default: path->Unset(); return B_BAD_VALUE;
	}
	if (folder.empty()) {
		path->Unset();
		return B_ENTRY_NOT_FOUND;
	}
	status_t status = path->SetTo(folder.c_str());
	if (status == B_OK && create)
		status = CreateFolders(path->Path());
	if (status != B_OK)
		path->Unset();
	return status;
}

namespace kit {

std::string FallbackConfigDirectory()
{
	long hint = sysconf(_SC_GETPW_R_SIZE_MAX);
	std::vector<char> buffer(hint > 0 ? size_t(hint) : 1024);
	struct passwd entry;
	struct passwd* result = nullptr;
	int error;
	// ERANGE means the entry did not fit; the buffer doubles until it reaches 1 MiB.
	while ((error = getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &result)) == ERANGE
		&& buffer.size() < (1u << 20))
		buffer.resize(buffer.size() * 2);
	if (error != 0 || result == nullptr || result->pw_dir == nullptr || result->pw_dir[0] != '/')
		return {};
	std::string home = result->pw_dir;
	while (home.size() > 1 && home.back() == '/')
		home.pop_back();
	// A home of "/" becomes "", giving "/.config/" and not "//.config/".
	return (home == "/" ? "" : home) + "/.config/";
}

}  // namespace kit
