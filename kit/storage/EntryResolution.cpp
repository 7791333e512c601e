/*
 * Normalizes path text, measures it against the length limits, and ties a ref back to the folder
 * on disk it was made from. Text work and disk work are kept apart: cleaning, the ".." scan, the
 * limits and joining a ref touch no entry, while RealPath and OpenRefFolder ask the file system.
 * Results go to the out parameter only once the steps have succeeded, so a failed call leaves the
 * caller's value alone.
 */
#include "kit/storage/EntryResolution.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <memory>
#include <utility>

#include "kit/storage/StorageDefs.h"

namespace kit {

status_t CleanPath(const char* path, std::string* clean)
{
	if (path == nullptr || path[0] == '\0')
		return B_BAD_VALUE;
	std::string input;
	if (path[0] != '/') {
		std::unique_ptr<char, decltype(&free)> cwd(getcwd(nullptr, 0), &free);
		if (!cwd)
			return status_from_errno(errno);
		input = cwd.get();
		input += '/';
	}
	input += path;

	std::string out;
	out.reserve(input.size());
	size_t i = 0;
	while (i < input.size()) {
		while (i < input.size() && input[i] == '/')
			i++;
		size_t end = input.find('/', i);
		if (end == std::string::npos)
			end = input.size();
		// With "/w" as the working directory, "a//./b/" becomes "/w/a/b". A ".." is copied,
		// because after a link it may lead somewhere the text can't tell.
		if (end > i && !(end - i == 1 && input[i] == '.')) {
			out += '/';
			out.append(input, i, end - i);
		}
		i = end;
	}
	if (out.empty())
		out = "/";
	*clean = std::move(out);
	return B_OK;
}

bool HasParentComponent(const std::string& path)
{
	for (size_t i = 0; (i = path.find("..", i)) != std::string::npos; i += 2) {
		// "/a/../b" matches, but "/a..b" and "/..." do not.
		bool startsComponent = i == 0 || path[i - 1] == '/';
		bool endsComponent = i + 2 == path.size() || path[i + 2] == '/';
		if (startsComponent && endsComponent)
			return true;
	}
	return false;
}

status_t CheckPathLimits(const std::string& path)
{
	if (path.size() >= B_PATH_NAME_LENGTH)
		return B_NAME_TOO_LONG;
	size_t start = 0;
	while (start <= path.size()) {
		size_t end = path.find('/', start);
		if (end == std::string::npos)
			end = path.size();
		if (end - start >= B_FILE_NAME_LENGTH)
			return B_NAME_TOO_LONG;
		start = end + 1;
	}
	return B_OK;
}

status_t RealPath(const std::string& path, std::string* real)
{
	std::unique_ptr<char, decltype(&free)> resolved(realpath(path.c_str(), nullptr), &free);
	if (!resolved)
		return status_from_errno(errno);
	*real = resolved.get();
	return B_OK;
}

status_t OpenRefFolder(const entry_ref& ref, Fd* folder)
{
	if (ref.name.empty() || ref.name == ".." || ref.name.find('/') != std::string::npos)
		return B_BAD_VALUE;
	if (ref.directoryPath.empty() || ref.directoryPath[0] != '/')
		return B_ENTRY_NOT_FOUND;
	Fd fd(open(ref.directoryPath.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
	if (!fd.IsValid())
		return errno == ENAMETOOLONG ? B_NAME_TOO_LONG : B_ENTRY_NOT_FOUND;
	struct stat st;
	// Checking the opened descriptor, not the path again, makes the folder compared the same one
	// handed out, even if the path is renamed in between.
	if (fstat(fd.Get(), &st) != 0)
		return status_from_errno(errno);
	if (int64(st.st_dev) != ref.device || int64(st.st_ino) != ref.directory)
		return B_ENTRY_NOT_FOUND;
	*folder = std::move(fd);
	return B_OK;
}

std::string JoinRefPath(const entry_ref& ref)
{
	if (ref.name == ".")
		return ref.directoryPath;
	if (ref.directoryPath == "/")
		return "/" + ref.name;
	return ref.directoryPath + "/" + ref.name;
}

}  // namespace kit
