/*
 * Implements BEntry as a stored entry_ref and a status, with no descriptor kept open between
 * calls. SetTo turns a path or a ref into the stored ref; the queries and Remove then reopen the
 * folder, which fails once its path names another folder, and reach the entry by leaf name
 * relative to that descriptor. Nothing about the entry is cached, so two calls in a row may give
 * different answers when the disk changes.
 */
#include "kit/storage/Entry.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "kit/storage/EntryResolution.h"
#include "kit/storage/Path.h"
#include "kit/storage/StorageDefs.h"

namespace {

// Stats the entry through its checked folder, so a folder moved or replaced since the
// entry was made is not mistaken for it.
status_t StatEntry(const entry_ref& ref, struct stat* st)
{
	kit::Fd folder;
	status_t status = kit::OpenRefFolder(ref, &folder);
	if (status != B_OK)
		return status;
	// Does not follow a link, so a broken link still counts as existing, and a link to a file is a
	// link and not a file.
	if (fstatat(folder.Get(), ref.name.c_str(), st, AT_SYMLINK_NOFOLLOW) != 0)
		return status_from_errno(errno);
	return B_OK;
}

}  // namespace

BEntry::BEntry(const char* path, bool traverse)
{
	SetTo(path, traverse);
}

BEntry::BEntry(const entry_ref* ref, bool traverse)
{
	SetTo(ref, traverse);
}

status_t BEntry::SetTo(const char* path, bool traverse)
{
	// Cleared first, so that a failure leaves an empty ref next to its error, not the previous
	// entry.
	Unset();
	entry_ref ref;
	status_t status = get_ref_for_path(path, &ref);
	if (status == B_OK && traverse) {
		struct stat st;
		std::string full = kit::JoinRefPath(ref);
		// A failing lstat is no error here: a leaf that does not exist yet is a valid entry. For a
		// link, the target's own folder and leaf replace the link's: /a/link pointing to /b/file
		// ends up as folder /b, leaf file.
		if (lstat(full.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
			std::string target;
			status = kit::RealPath(full, &target);
			if (status == B_OK)
				status = get_ref_for_path(target.c_str(), &ref);
		}
	}
	if (status != B_OK)
		return fStatus = status;
	fRef = std::move(ref);
	return fStatus = B_OK;
}

status_t BEntry::SetTo(const entry_ref* ref, bool traverse)
{
	Unset();
	if (ref == nullptr)
		return fStatus = B_BAD_VALUE;
	std::string path;
	// Checks that the folder still is the one in the ref before its path is used again.
	status_t status = entry_ref_to_path(*ref, &path);
	if (status != B_OK)
		return fStatus = status;
	return SetTo(path.c_str(), traverse);
}

void BEntry::Unset()
{
	fRef = entry_ref();
	fStatus = B_NO_INIT;
}

bool BEntry::Exists() const
{
	struct stat st;
	return fStatus == B_OK && StatEntry(fRef, &st) == B_OK;
}

bool BEntry::IsFile() const
{
	struct stat st;
	return fStatus == B_OK && StatEntry(fRef, &st) == B_OK && S_ISREG(st.st_mode);
}

bool BEntry::IsDirectory() const
{
	struct stat st;
	return fStatus == B_OK && StatEntry(fRef, &st) == B_OK && S_ISDIR(st.st_mode);
}

bool BEntry::IsSymLink() const
{
	struct stat st;
	return fStatus == B_OK && StatEntry(fRef, &st) == B_OK && S_ISLNK(st.st_mode);
}

status_t BEntry::GetPath(BPath* path) const
{
	if (path == nullptr)
		return B_BAD_VALUE;
	if (fStatus != B_OK) {
		path->Unset();
		return fStatus;
	}
	return path->SetTo(&fRef);
}

status_t BEntry::GetParent(BEntry* parent) const
{
	if (parent == nullptr)
		return B_BAD_VALUE;
	if (fStatus != B_OK)
		return fStatus;
	// The root is stored with the leaf ".", since no folder holds it.
	if (fRef.name == ".")
		return B_ENTRY_NOT_FOUND;
	// Opened only for the check that the folder is still the same one; the descriptor itself is
	// not used.
	kit::Fd folder;
	status_t status = kit::OpenRefFolder(fRef, &folder);
	if (status != B_OK)
		return status;
	return parent->SetTo(fRef.directoryPath.c_str(), false);
}

status_t BEntry::GetRef(entry_ref* ref) const
{
	if (ref == nullptr)
		return B_BAD_VALUE;
	if (fStatus != B_OK)
		return fStatus;
	*ref = fRef;
	return B_OK;
}

// Copies the terminating NUL too, so a leaf of 255 bytes fills 256 bytes of the buffer.
status_t BEntry::GetName(char* buffer) const
{
	if (buffer == nullptr)
		return B_BAD_VALUE;
	if (fStatus != B_OK)
		return fStatus;
	// Leaves are at most 255 bytes, checked when the entry was set.
	memcpy(buffer, fRef.name.c_str(), fRef.name.size() + 1);
	return B_OK;
}

status_t BEntry::Remove()
{
	if (fStatus != B_OK)
		return fStatus;
	if (fRef.name == ".")
		return B_NOT_ALLOWED;
	kit::Fd folder;
	status_t status = kit::OpenRefFolder(fRef, &folder);
	if (status != B_OK)
		return status;
	struct stat st;
	if (fstatat(folder.Get(), fRef.name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
		return status_from_errno(errno);
	// unlinkat removes a folder only with AT_REMOVEDIR and anything else only without it, hence
	// the stat before. POSIX lets a folder with contents fail with EEXIST as well as ENOTEMPTY, so
	// EEXIST is mapped here.
	if (unlinkat(folder.Get(), fRef.name.c_str(), S_ISDIR(st.st_mode) ? AT_REMOVEDIR : 0) != 0)
		return errno == EEXIST ? B_DIRECTORY_NOT_EMPTY : status_from_errno(errno);
	return B_OK;
}

bool BEntry::operator==(const BEntry& other) const
{
	// Unset entries are equal even when their errors differ; a set and an unset one never are.
	if (fStatus != B_OK || other.fStatus != B_OK)
		return fStatus != B_OK && other.fStatus != B_OK;
	return fRef == other.fRef;
}
