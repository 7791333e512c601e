// The job request: the refs message of one job, with its folder ("dir_ref") and, in a
// progress view's copy, the archive's leaf name ("ArchiveName").
#pragma once

#include <string>
#include <vector>

#include "core/JobFolder.h"
#include "core/NameReservation.h"
#include "kit/app/Message.h"
#include "kit/storage/Path.h"

namespace core {

class JobRequest {
public:
	/// The folder completion the application applies to every job request: a request
	/// without "dir_ref" gets the folder that holds its first ref (a selected link gives
	/// the link's folder). One that has "dir_ref" is left as it is. When no folder can be
	/// had (no "refs", or the first ref is the root or is gone) nothing is added, and the
	/// job built from the request fails with a reason instead of running anywhere else.
	static void CompleteFolder(BMessage* request);

	/// The number of "refs" values (0 without the field).
	static int32 CountRefs(const BMessage& request);

	/// Chooses the archive's full path in the folder "dir_ref" names (a link to a folder
	/// followed, the path given with links resolved): the single ref's
	/// leaf name, or "Archive" for any other count, then "file extension" (empty when
	/// missing); while that is taken, a blank and 1, 2, … go before the extension. An
	/// entry of any kind (a broken link too) or a reservation of a running job of this
	/// program makes a name taken; the name chosen is reserved in *reservation. A leaf over
	/// 255 bytes, or a path longer than B_PATH_NAME_LENGTH allows, shortens the base name at
	/// a character boundary.
	/// On failure (no folder, no room for any name) *path is unset, *reason says why and
	/// an error is returned.
	static status_t ChooseArchiveName(const BMessage& request, int32 refCount,
		const BMessage& settings, BPath* path, NameReservation* reservation, std::string* reason);

	/// The request's entries as the compressor in folder is to be given them: each by its
	/// path relative to folder ("x.txt", "sub/x.txt"). Fails, with *reason naming the
	/// entry, when one is outside folder's tree.
	static status_t EntryNames(const BMessage& request, const JobFolder& folder,
		std::vector<std::string>* names, std::string* reason);

	/// The leaf as it goes on the compressor's command line: a name beginning with "-" is
	/// given as "./" and the name, so that no name is read as an option.
	static std::string CommandLineName(const std::string& leaf);
};

}  // namespace core
