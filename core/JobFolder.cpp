/*
 * Turns a request's folder reference into an open descriptor, a device and inode pair and a
 * resolved path that all mean the same folder. Resolve must succeed before RelativePath is used,
 * because that compares entries with the stored path. FolderOfPath gives the same kind of id for a
 * path's parent, so the two can be compared.
 */
#include "core/JobFolder.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>

#include "kit/storage/EntryResolution.h"
#include "kit/storage/StorageDefs.h"
#include "kit/support/Translation.h"

namespace core {

namespace {

constexpr const char* kNoFolder = kit::TrMark("The folder of the selected files cannot be found.");
constexpr const char* kTooLong =
	kit::TrMark("The path of the folder of the selected files is too long.");

}  // namespace

status_t JobFolder::Resolve(const BMessage& request, JobFolder* folder, std::string* reason)
{
	entry_ref ref;
	if (request.FindRef("dir_ref", 0, &ref) != B_OK) {
		*reason = kit::Tr(kNoFolder);
		return B_ENTRY_NOT_FOUND;
	}
	kit::Fd parent;
	status_t status = kit::OpenRefFolder(ref, &parent);
	if (status != B_OK) {
		*reason = kit::Tr(status == B_NAME_TOO_LONG ? kTooLong : kNoFolder);
		return status;
	}
	// Without O_NOFOLLOW: a link to a folder leads into the folder, as chdir would.
	kit::Fd fd(openat(parent.Get(), ref.name.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
	struct stat st;
	if (!fd.IsValid() || fstat(fd.Get(), &st) != 0) {
		*reason = kit::Tr(errno == ENAMETOOLONG ? kTooLong : kNoFolder);
		return B_ENTRY_NOT_FOUND;
	}
	std::string path;
	status = kit::RealPath(kit::JoinRefPath(ref), &path);
	struct stat named;
	// A path of exactly B_PATH_NAME_LENGTH bytes is already refused.
	if (status == B_OK && path.size() >= B_PATH_NAME_LENGTH)
		status = B_NAME_TOO_LONG;
	// The path must still lead to the folder opened: it is where the compressor starts.
	if (status == B_OK
		&& (stat(path.c_str(), &named) != 0 || named.st_dev != st.st_dev
			|| named.st_ino != st.st_ino))
		status = B_ENTRY_NOT_FOUND;
	if (status != B_OK) {
		*reason = kit::Tr(status == B_NAME_TOO_LONG ? kTooLong : kNoFolder);
		return status;
	}
	// Filled in only after every check has passed, so a failed Resolve leaves *folder as it was.
	folder->fPath = std::move(path);
	folder->fId = {int64(st.st_dev), int64(st.st_ino)};
	folder->fFd = std::move(fd);
	return B_OK;
}

status_t JobFolder::RelativePath(const entry_ref& ref, std::string* relative,
	std::string* reason) const
{
	// The comparison is by text against the resolved path; a directoryPath that goes through a
	// link does not match.
	const std::string& where = ref.directoryPath;
	if (ref.name != "." && !ref.name.empty()) {
		if (where == fPath) {
			*relative = ref.name;
			return B_OK;
		}
		// The closing slash keeps "/a/bc" from passing as inside "/a/b"; the root already ends in
		// one. With fPath "/a/b", x.txt in "/a/b/sub" gives "sub/x.txt".
		const std::string prefix = fPath == "/" ? "/" : fPath + "/";
		if (where.compare(0, prefix.size(), prefix) == 0) {
			*relative = where.substr(prefix.size()) + "/" + ref.name;
			return B_OK;
		}
	}
	// TRANSLATORS: the selected entry's path, then the folder the archive is made in.
	*reason = kit::Format(kit::Tr("\u201C%s\u201D is not inside the folder \u201C%s\u201D in which "
								  "the archive is made."),
		kit::JoinRefPath(ref).c_str(), fPath.c_str());
	return B_BAD_VALUE;
}

FolderId FolderOfPath(const std::string& path)
{
	// "x" gives ".", "/x" gives "/" and "a/x" gives "a".
	size_t slash = path.rfind('/');
	std::string folder = slash == std::string::npos ? "."
		: slash == 0                                ? "/"
													: path.substr(0, slash);
	struct stat st;
	// Two unset ids compare equal, so a match alone does not prove that either folder exists.
	if (stat(folder.c_str(), &st) != 0)
		return {};
	return {int64(st.st_dev), int64(st.st_ino)};
}

}  // namespace core
