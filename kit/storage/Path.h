// An absolute path held as text.
#pragma once

#include <string>

#include "kit/support/SupportDefs.h"

class BEntry;
struct entry_ref;

/// Paths are kept absolute: a relative one is joined to the working directory. Redundant
/// separators, "." components and a trailing "/" are always dropped, which changes no
/// meaning. Normalising further (resolving links and "..") touches the disk and needs the
/// folder to exist; it is done when asked for and whenever the path holds a ".."
/// component, since "link/.." cannot be resolved from the text. The final component is
/// never resolved. A path must fit B_PATH_NAME_LENGTH, a component B_FILE_NAME_LENGTH.
class BPath {
public:
	BPath() = default;
	/// See SetTo.
	BPath(const char* dir, const char* leaf = nullptr, bool normalize = false);
	BPath(const BPath& dir, const char* leaf, bool normalize = false);
	explicit BPath(const entry_ref* ref);
	explicit BPath(const BEntry* entry);
	BPath(const BPath&) = default;
	BPath& operator=(const BPath&) = default;
	BPath& operator=(const char* path);

	/// Sets the path to dir, or to dir "/" leaf when leaf is given. leaf must be relative
	/// (B_BAD_VALUE otherwise). B_BAD_VALUE for a null or empty dir; B_NAME_TOO_LONG past
	/// the limits; B_ENTRY_NOT_FOUND when normalising finds no folder. On failure the path
	/// is unset.
	status_t SetTo(const char* dir, const char* leaf = nullptr, bool normalize = false);
	status_t SetTo(const BPath& dir, const char* leaf, bool normalize = false);
	/// The path a ref names (entry_ref_to_path).
	status_t SetTo(const entry_ref* ref);
	status_t SetTo(const BEntry* entry);
	/// Joins leaf with exactly one "/". B_BAD_VALUE when unset or leaf is absolute; an
	/// empty or null leaf leaves the path as it is.
	status_t Append(const char* leaf, bool normalize = false);
	void Unset();
	status_t InitCheck() const { return fStatus; }

	/// The full path, or null unset.
	const char* Path() const { return fStatus == B_OK ? fPath.c_str() : nullptr; }
	/// The last component ("" for the root), or null unset.
	const char* Leaf() const;
	/// The folder part. B_ENTRY_NOT_FOUND for the root, B_NO_INIT unset.
	status_t GetParent(BPath* parent) const;

	bool operator==(const BPath& other) const;
	bool operator==(const char* path) const;
	bool operator!=(const BPath& other) const { return !(*this == other); }
	bool operator!=(const char* path) const { return !(*this == path); }

private:
	std::string fPath;
	status_t fStatus = B_NO_INIT;
};
