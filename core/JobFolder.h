// The folder a job works in: the request's "dir_ref", followed as chdir would follow it.
#pragma once

#include <string>

#include "kit/app/Message.h"
#include "kit/storage/EntryRef.h"
#include "kit/support/Fd.h"

namespace core {

/// A folder as the kernel knows it, whatever path or link led to it.
struct FolderId {
	int64 device = -1;
	int64 inode = -1;

	bool operator==(const FolderId& other) const = default;
	auto operator<=>(const FolderId& other) const = default;
};

class JobFolder {
public:
	/// Opens the folder the request's "dir_ref" names; a link to a folder is followed, as
	/// chdir would. On failure *reason says why: no folder, or a path too long to use.
	static status_t Resolve(const BMessage& request, JobFolder* folder, std::string* reason);

	/// The folder's absolute path, links resolved.
	const std::string& Path() const { return fPath; }
	FolderId Id() const { return fId; }
	/// The open folder (O_PATH); names are looked up from it, not from the path.
	int Descriptor() const { return fFd.Get(); }

	/// The path of ref relative to this folder ("x.txt", "sub/x.txt"). B_BAD_VALUE, with
	/// *reason naming the entry, when ref is not inside the folder's tree or is the folder
	/// itself.
	status_t RelativePath(const entry_ref& ref, std::string* relative, std::string* reason) const;

private:
	std::string fPath;
	FolderId fId;
	kit::Fd fFd;
};

/// The folder that holds path (not following a final link), or an unset id.
FolderId FolderOfPath(const std::string& path);

}  // namespace core
