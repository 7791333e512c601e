/*
 * Builds an absolute path from text, a ref or an entry and keeps it as text beside a status. Text
 * goes through one SetTo, which cleans it, consults the disk only when asked or when a ".."
 * remains, checks the limits and then stores it; refs are first turned into text, while an entry
 * fills the object through its own GetPath. The text counts only while fStatus is B_OK, so the
 * accessors test that first.
 */
#include "kit/storage/Path.h"

#include "kit/storage/Entry.h"
#include "kit/storage/EntryRef.h"
#include "kit/storage/EntryResolution.h"

BPath::BPath(const char* dir, const char* leaf, bool normalize)
{
	SetTo(dir, leaf, normalize);
}

BPath::BPath(const BPath& dir, const char* leaf, bool normalize)
{
	SetTo(dir, leaf, normalize);
}

BPath::BPath(const entry_ref* ref)
{
	SetTo(ref);
}

BPath::BPath(const BEntry* entry)
{
	SetTo(entry);
}

BPath& BPath::operator=(const char* path)
{
	if (path == nullptr)
		Unset();
	else
		SetTo(path);
	return *this;
}

status_t BPath::SetTo(const char* dir, const char* leaf, bool normalize)
{
	// This empties fPath before dir and leaf are read, so neither may point into it.
	Unset();
	if (dir == nullptr || dir[0] == '\0')
		return fStatus = B_BAD_VALUE;
	if (leaf != nullptr && leaf[0] == '/')
		return fStatus = B_BAD_VALUE;
	std::string full = dir;
	if (leaf != nullptr && leaf[0] != '\0')
		full.append("/").append(leaf);

	std::string clean;
	status_t status = kit::CleanPath(full.c_str(), &clean);
	if (status == B_OK && (normalize || kit::HasParentComponent(clean))) {
		entry_ref ref;
		status = get_ref_for_path(clean.c_str(), &ref);
		if (status == B_OK)
			clean = kit::JoinRefPath(ref);
	}
	// Checked last because resolving links can change the length.
	if (status == B_OK)
		status = kit::CheckPathLimits(clean);
	if (status != B_OK)
		return fStatus = status;
	fPath = std::move(clean);
	return fStatus = B_OK;
}

status_t BPath::SetTo(const BPath& dir, const char* leaf, bool normalize)
{
	if (dir.InitCheck() != B_OK) {
		Unset();
		return fStatus = B_BAD_VALUE;
	}
	// dir may be this very path.
	std::string folder = dir.fPath;
	return SetTo(folder.c_str(), leaf, normalize);
}

status_t BPath::SetTo(const entry_ref* ref)
{
	Unset();
	if (ref == nullptr)
		return fStatus = B_BAD_VALUE;
	std::string path;
	status_t status = entry_ref_to_path(*ref, &path);
	if (status != B_OK)
		return fStatus = status;
	return SetTo(path.c_str());
}

status_t BPath::SetTo(const BEntry* entry)
{
	if (entry == nullptr) {
		Unset();
		return fStatus = B_BAD_VALUE;
	}
	return entry->GetPath(this);
}

status_t BPath::Append(const char* leaf, bool normalize)
{
	if (fStatus != B_OK)
		return B_BAD_VALUE;
	if (leaf != nullptr && leaf[0] == '/')
		return B_BAD_VALUE;
	if ((leaf == nullptr || leaf[0] == '\0') && !normalize)
		return B_OK;
	// Built aside so that a failure leaves this path as it was. For the root, "/" and "etc" join
	// as "//etc", which cleaning reduces to "/etc".
	BPath joined(fPath.c_str(), leaf, normalize);
	if (joined.InitCheck() != B_OK)
		return joined.InitCheck();
	*this = joined;
	return B_OK;
}

void BPath::Unset()
{
	fPath.clear();
	fStatus = B_NO_INIT;
}

const char* BPath::Leaf() const
{
	if (fStatus != B_OK)
		return nullptr;
	return fPath.c_str() + fPath.rfind('/') + 1;
}

status_t BPath::GetParent(BPath* parent) const
{
	if (parent == nullptr)
		return B_BAD_VALUE;
	if (fStatus != B_OK)
		return fStatus;
	if (fPath == "/")
		return B_ENTRY_NOT_FOUND;
	size_t slash = fPath.rfind('/');
	// "/x" has its only slash at 0 and gives "/"; "/home/user" has its last at 5 and gives
	// "/home".
	std::string folder = slash == 0 ? "/" : fPath.substr(0, slash);
	parent->fPath = std::move(folder);
	parent->fStatus = B_OK;
	return B_OK;
}

bool BPath::operator==(const BPath& other) const
{
	// Two unset paths are equal whatever error each holds.
	if (fStatus != B_OK || other.fStatus != B_OK)
		return fStatus != B_OK && other.fStatus != B_OK;
	return fPath == other.fPath;
}

bool BPath::operator==(const char* path) const
{
	if (fStatus != B_OK || path == nullptr)
		return fStatus != B_OK && path == nullptr;
	return fPath == path;
}
