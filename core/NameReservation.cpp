/*
 * Keeps the names of running jobs in one set behind one mutex, keyed by folder identity and leaf.
 * TryReserve puts a name in; Release, the destructor and a move assignment take it out.
 */
#include "core/NameReservation.h"

#include <mutex>
#include <set>
#include <utility>

namespace core {

namespace {

using Key = std::pair<FolderId, std::string>;

struct Table {
	std::mutex lock;
	std::set<Key> names;
};

Table& TheTable()
{
	// Deliberately immortal: a job thread may still release its name while the program exits.
	static Table* table = new Table;
	return *table;
}

}  // namespace

NameReservation::NameReservation(NameReservation&& other) noexcept
	: fFolder(other.fFolder),
	  fLeaf(std::exchange(other.fLeaf, std::string())),
	  fHeld(std::exchange(other.fHeld, false))
{
}

NameReservation& NameReservation::operator=(NameReservation&& other) noexcept
{
	if (this != &other) {
		Release();
		fFolder = other.fFolder;
		fLeaf = std::exchange(other.fLeaf, std::string());
		fHeld = std::exchange(other.fHeld, false);
	}
	return *this;
}

NameReservation::~NameReservation()
{
	Release();
}

bool NameReservation::TryReserve(const FolderId& folder, const std::string& leaf,
	const std::function<bool()>& isFree, NameReservation* out)
{
	Table& table = TheTable();
	std::lock_guard<std::mutex> guard(table.lock);
	Key key(folder, leaf);
	// The disk is asked only when the table has no such name. isFree must not call back into this
	// class, as the mutex is not recursive.
	if (table.names.count(key) != 0 || !isFree())
		return false;
	table.names.insert(key);
	// Erased directly because Release would lock again. The old key cannot equal the new one,
	// which would have failed the test above.
	if (out->fHeld)
		table.names.erase(Key(out->fFolder, out->fLeaf));
	out->fFolder = folder;
	out->fLeaf = leaf;
	out->fHeld = true;
	return true;
}

bool NameReservation::IsReserved(const std::string& path)
{
	// Without a "/" rfind gives npos, and npos + 1 is 0, so the whole path is the leaf.
	Key key(FolderOfPath(path), path.substr(path.rfind('/') + 1));
	Table& table = TheTable();
	std::lock_guard<std::mutex> guard(table.lock);
	return table.names.count(key) != 0;
}

void NameReservation::Release()
{
	if (!fHeld)
		return;
	Table& table = TheTable();
	std::lock_guard<std::mutex> guard(table.lock);
	table.names.erase(Key(fFolder, fLeaf));
	fHeld = false;
	fLeaf.clear();
}

}  // namespace core
