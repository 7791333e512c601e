// Archive names chosen by jobs of this program that have not ended yet.
#pragma once

#include <functional>
#include <string>

#include "core/JobFolder.h"

namespace core {

/// Holds one archive name reserved in the process-wide table, so that no other job of
/// this program picks it while the job runs; the reservation ends with the object or with
/// Release. A name is kept by its folder's device and inode and its leaf, so that two
/// paths to one folder (through a link) are one name. Move-only. Thread-safe.
class NameReservation {
public:
	NameReservation() = default;
	NameReservation(NameReservation&& other) noexcept;
	NameReservation& operator=(NameReservation&& other) noexcept;
	NameReservation(const NameReservation&) = delete;
	NameReservation& operator=(const NameReservation&) = delete;
	~NameReservation();

	/// Reserves leaf in folder when neither a reservation nor, by isFree, the disk holds
	/// it. isFree runs under the table's lock, so the test and the reservation are one
	/// step. A reservation *out held before is ended.
	static bool TryReserve(const FolderId& folder, const std::string& leaf,
		const std::function<bool()>& isFree, NameReservation* out);

	/// Whether a job of this program holds the name at path now (its folder looked up).
	static bool IsReserved(const std::string& path);

	/// Ends the reservation (again harmless).
	void Release();
	bool IsHeld() const { return fHeld; }
	const std::string& Leaf() const { return fLeaf; }
	const FolderId& Folder() const { return fFolder; }

private:
	FolderId fFolder;
	std::string fLeaf;
	bool fHeld = false;
};

}  // namespace core
