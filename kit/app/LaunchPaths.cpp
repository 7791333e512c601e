/*
 * Derives the launch file paths of a signature in three steps: check the signature, find a private
 * folder, then join the two into a common stem. The order matters, since a rejected signature
 * returns before LaunchFolder can create anything. Both candidate folders go through
 * IsPrivateFolder.
 */
#include "kit/app/LaunchPaths.h"

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace kit {

namespace {

// strchr also finds the terminating NUL, so c must not be 0; IsValidAppSignature ensures that by
// stopping at strlen.
bool IsTokenChar(unsigned char c)
{
	return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')
		|| std::strchr("!#$%&'*+-.^_`|~", c) != nullptr;
}

// A folder that only this user can reach: owned by us, not a link, no group or other bits.
bool IsPrivateFolder(const std::string& path)
{
	struct stat st;
	if (::lstat(path.c_str(), &st) != 0)
		return false;
	// Mode 0700 passes; 0750 fails, as its group bits leave 050 under the mask.
	return S_ISDIR(st.st_mode) && st.st_uid == ::getuid() && (st.st_mode & 077) == 0;
}

}  // namespace

bool IsValidAppSignature(const char* signature)
{
	if (!signature)
		return false;
	const size_t length = std::strlen(signature);
	static const char kPrefix[] = "application/";
	const size_t prefix = sizeof kPrefix - 1;
	// The prefix is 12 bytes, so a signature needs at least 13: an empty subtype is rejected. Case
	// does not matter in the prefix.
	if (length <= prefix || length > 255 || ::strncasecmp(signature, kPrefix, prefix) != 0)
		return false;
	for (size_t i = prefix; i < length; i++) {
		if (!IsTokenChar(static_cast<unsigned char>(signature[i])))
			return false;
	}
	return true;
}

status_t LaunchFolder(std::string* folder)
{
	const char* runtime = std::getenv("XDG_RUNTIME_DIR");
	// An unsuitable runtime folder is no error: the search goes on with the temporary folder.
	if (runtime && runtime[0] == '/' && IsPrivateFolder(runtime)) {
		*folder = runtime;
		return B_OK;
	}
	const char* tmp = std::getenv("TMPDIR");
	std::string base = tmp && tmp[0] == '/' ? tmp : "/tmp";
	std::string path = base + "/kit-launch-" + std::to_string(::getuid());
	if (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST)
		return status_from_errno(errno);
	// Someone else may have made it first: use it only if it passes the same check.
	if (!IsPrivateFolder(path))
		return B_PERMISSION_DENIED;
	*folder = path;
	return B_OK;
}

std::string SanitizedSignature(const char* signature)
{
	std::string name = signature ? signature : "";
	for (char& c : name) {
		const unsigned char u = static_cast<unsigned char>(c);
		const bool keep = (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9')
			|| u == '.' || u == '_' || u == '-';
		// "application/x-foo" becomes "application_x-foo"; with no slash left, the name stays
		// directly inside the launch folder.
		if (!keep)
			c = '_';
	}
	return name;
}

status_t GetLaunchPaths(const char* signature, LaunchPaths* paths)
{
	if (!IsValidAppSignature(signature))
		return B_BAD_VALUE;
	std::string folder;
	const status_t status = LaunchFolder(&folder);
	if (status != B_OK)
		return status;
	const std::string stem = folder + "/" + SanitizedSignature(signature);
	paths->socket = stem + ".socket";
	paths->lock = stem + ".lock";
	paths->instance = stem + ".instance";
	paths->registry = stem + ".exe";
	// The terminating NUL must fit too, so a path exactly as long as sun_path is already too long.
	if (paths->socket.size() >= sizeof(sockaddr_un{}.sun_path))
		return B_NAME_TOO_LONG;
	return B_OK;
}

}  // namespace kit
