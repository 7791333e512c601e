#include "core/NameReservation.h"

#include <mutex>
#include <set>
#include <utility>

namespace core {

namespace {

struct Table {
	std::mutex lock;
	std::set<std::string> paths;
};

Table& TheTable()
{
	// Deliberately immortal: a job thread may still release its name while the program exits.
	static Table* table = new Table;
	return *table;
}

}  // namespace

NameReservation::NameReservation(NameReservation&& other) noexcept
	: fPath(std::exchange(other.fPath, std::string()))
{
}

NameReservation& NameReservation::operator=(NameReservation&& other) noexcept
{
	if (this != &other) {
		Release();
		fPath = std::exchange(other.fPath, std::string());
	}
	return *this;
}

NameReservation::~NameReservation()
{
	Release();
}

bool NameReservation::TryReserve(const std::string& path,
	const std::function<bool(const std::string&)>& isFree, NameReservation* out)
{
	Table& table = TheTable();
	std::lock_guard<std::mutex> guard(table.lock);
	if (table.paths.count(path) != 0 || !isFree(path))
		return false;
	table.paths.insert(path);
	if (!out->fPath.empty())
		table.paths.erase(out->fPath);
	out->fPath = path;
	return true;
}

bool NameReservation::IsReserved(const std::string& path)
{
	Table& table = TheTable();
	std::lock_guard<std::mutex> guard(table.lock);
	return table.paths.count(path) != 0;
}

void NameReservation::Release()
{
	if (fPath.empty())
		return;
	Table& table = TheTable();
	std::lock_guard<std::mutex> guard(table.lock);
	table.paths.erase(fPath);
	fPath.clear();
}

}  // namespace core
