// A named entry in a folder: a file, a folder, a link, or a name where nothing is yet.
#pragma once

#include "kit/storage/EntryRef.h"
#include "kit/storage/StorageDefs.h"
#include "kit/support/SupportDefs.h"

class BPath;

class BEntry {
public:
	BEntry() = default;
	/// See SetTo.
	explicit BEntry(const char* path, bool traverse = false);
	explicit BEntry(const entry_ref* ref, bool traverse = false);
	BEntry(const BEntry&) = default;
	BEntry& operator=(const BEntry&) = default;

	/// Names the entry at path (relative paths start at the working directory). Its folder
	/// must exist, the entry itself need not. With traverse, a final symbolic link is
	/// replaced by the entry it points to (a broken link then fails with
	/// B_ENTRY_NOT_FOUND); without it the entry is the link. B_BAD_VALUE for a null or
	/// empty path, B_NAME_TOO_LONG for a component over 255 bytes, B_ENTRY_NOT_FOUND or
	/// B_NOT_A_DIRECTORY when the folder is missing.
	status_t SetTo(const char* path, bool traverse = false);
	/// Names the entry a ref names; fails as entry_ref_to_path does.
	status_t SetTo(const entry_ref* ref, bool traverse = false);
	void Unset();
	/// B_OK when the entry is set, B_NO_INIT before, the error of the last SetTo after it.
	status_t InitCheck() const { return fStatus; }

	/// Whether something, a broken link included, is at the entry now. False unset.
	bool Exists() const;
	bool IsFile() const;
	bool IsDirectory() const;
	bool IsSymLink() const;

	/// The entry's absolute path; its folder part is resolved (no link, "." or "..").
	status_t GetPath(BPath* path) const;
	/// The folder that holds the entry. B_ENTRY_NOT_FOUND for the root, which has none.
	status_t GetParent(BEntry* parent) const;
	status_t GetRef(entry_ref* ref) const;
	/// Copies the leaf name into buffer, which holds B_FILE_NAME_LENGTH bytes.
	status_t GetName(char* buffer) const;
	/// The leaf name, or null unset.
	const char* Name() const { return fStatus == B_OK ? fRef.name.c_str() : nullptr; }

	/// Removes what is at the entry: a file, a link (not its target) or an empty folder.
	/// B_DIRECTORY_NOT_EMPTY for a folder with contents; B_ENTRY_NOT_FOUND when nothing
	/// is there or the folder no longer is the one the entry was made in.
	status_t Remove();

	/// Same folder and leaf name; two unset entries are equal.
	bool operator==(const BEntry& other) const;
	bool operator!=(const BEntry& other) const { return !(*this == other); }

private:
	entry_ref fRef;
	status_t fStatus = B_NO_INIT;
};
