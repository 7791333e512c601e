// The hidden folder of one job in the job's folder, where its compressor makes the archive.
#pragma once

#include <functional>
#include <string>

#include "core/JobFolder.h"
#include "kit/support/Fd.h"

namespace core {

/// The compressor never writes under the archive's own name: it is given
/// ".quindral-XXXXXX/NAME" (a folder made for this job alone, mode 0700, in the job's
/// folder, and NAME the archive's chosen name, extension included, so that compressors
/// that go by the name still work). Only a finished archive is moved out, under a name
/// that nothing holds, and the folder goes with whatever the compressor left in it. So no
/// file of anyone else is ever replaced or removed. Removed when destroyed.
class WorkFolder {
public:
	WorkFolder() = default;
	~WorkFolder() { Remove(); }
	WorkFolder(const WorkFolder&) = delete;
	WorkFolder& operator=(const WorkFolder&) = delete;

	/// The prefix of every work folder's name.
	static constexpr const char* kPrefix = ".quindral-";

	/// Makes a new work folder in folder, created exclusively. On failure *reason says why.
	status_t Make(const JobFolder& folder, std::string* reason);
	/// The folder's name in the job's folder; "" before Make.
	const std::string& Name() const { return fName; }

	/// Whether the compressor left an archive named leaf: a regular file that is not empty
	/// (no archive format is empty).
	bool HoldsArchive(const std::string& leaf) const;

	/// Moves leaf into the job's folder under target, never over anything there: while
	/// something holds the name, nextName is asked for another one (it sets *target and
	/// gives B_OK, or an error to give up). *target is the name used in the end.
	status_t Publish(const std::string& leaf, std::string* target,
		const std::function<status_t(std::string*)>& nextName, std::string* reason);

	/// Removes the folder and what is in it, if it is still the folder made here (same
	/// device and inode under its name). Again harmless.
	void Remove();

private:
	kit::Fd fParent;
	std::string fName;
	int64 fDevice = -1;
	int64 fInode = -1;
};

}  // namespace core
