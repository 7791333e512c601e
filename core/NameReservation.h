// Archive paths chosen by jobs of this program that have not ended yet.
#pragma once

#include <functional>
#include <string>

namespace core {

/// Holds one archive path reserved in the process-wide table, so that no other job of
/// this program picks it while the job runs; the reservation ends with the object or with
/// Release. Move-only. Thread-safe.
class NameReservation {
public:
	NameReservation() = default;
	NameReservation(NameReservation&& other) noexcept;
	NameReservation& operator=(NameReservation&& other) noexcept;
	NameReservation(const NameReservation&) = delete;
	NameReservation& operator=(const NameReservation&) = delete;
	~NameReservation();

	/// Reserves path when neither a reservation nor, by isFree, the disk holds it. isFree
	/// runs under the table's lock, so the test and the reservation are one step. A
	/// reservation *out held before is ended.
	static bool TryReserve(const std::string& path,
		const std::function<bool(const std::string&)>& isFree, NameReservation* out);

	/// Whether a job of this program holds path now.
	static bool IsReserved(const std::string& path);

	/// Ends the reservation (again harmless).
	void Release();
	bool IsHeld() const { return !fPath.empty(); }
	const std::string& Path() const { return fPath; }

private:
	std::string fPath;
};

}  // namespace core
