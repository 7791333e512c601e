/*
 * Turns the refs message of a job into what the compressor needs: a folder, an archive path that
 * is free, and entry names relative to that folder. CompleteFolder has to come before
 * ChooseArchiveName, which resolves "dir_ref" and fails without it. The chosen name comes out as a
 * path and a reservation, and it stays taken only while the caller keeps the reservation.
 */
#include "core/JobRequest.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <utility>

#include "core/Utf8Cut.h"
#include "kit/storage/Entry.h"
#include "kit/storage/StorageDefs.h"
#include "kit/support/Translation.h"

namespace core {

namespace {

// Both B_ lengths count the terminating null, so the text gets one byte less.
constexpr size_t kMaxLeafBytes = B_FILE_NAME_LENGTH - 1;
constexpr size_t kMaxPathBytes = B_PATH_NAME_LENGTH - 1;

}  // namespace

void JobRequest::CompleteFolder(BMessage* request)
{
	type_code type;
	if (request == nullptr || request->GetInfo("dir_ref", &type) == B_OK)
		return;
	entry_ref first;
	if (request->FindRef("refs", 0, &first) != B_OK)
		return;
	BEntry entry(&first, false);
	BEntry parent;
	entry_ref folder;
	if (entry.InitCheck() != B_OK || entry.GetParent(&parent) != B_OK
		|| parent.GetRef(&folder) != B_OK)
		return;
	request->AddRef("dir_ref", &folder);
}

int32 JobRequest::CountRefs(const BMessage& request)
{
	type_code type;
	int32 count = 0;
	if (request.GetInfo("refs", &type, &count) != B_OK)
		return 0;
	return count;
}

status_t JobRequest::ChooseArchiveName(const BMessage& request, int32 refCount,
	const BMessage& settings, BPath* path, NameReservation* reservation, std::string* reason)
{
	path->Unset();
	JobFolder resolved;
	status_t status = JobFolder::Resolve(request, &resolved, reason);
	if (status != B_OK)
		return status;
	std::string folder = resolved.Path();
	if (folder.empty() || folder.back() != '/')
		folder += '/';

	std::string extension;
	if (const char* value = settings.GetString("file extension"))
		extension = value;

	std::string base = "Archive";
	entry_ref first;
	if (refCount == 1 && request.FindRef("refs", 0, &first) == B_OK && !first.name.empty())
		base = first.name;

	// The leaf is bound by its own limit and by what the path has left: a folder of kMaxPathBytes
	// - 12 bytes, "/" included, leaves 12.
	size_t leafRoom = kMaxLeafBytes;
	if (folder.size() >= kMaxPathBytes)
		leafRoom = 0;
	else if (kMaxPathBytes - folder.size() < leafRoom)
		leafRoom = kMaxPathBytes - folder.size();

	for (int64 n = 0;; n++) {
		// The suffix grows with n, so the base is cut afresh from the full name in every round.
		std::string suffix = n == 0 ? extension : " " + std::to_string(n) + extension;
		// At least one byte of the base must stay, or the name would be only a number.
		if (suffix.size() + 1 > leafRoom) {
			*reason = kit::Tr("There is no room for the archive's name in the folder's path.");
			return B_NAME_TOO_LONG;
		}
		size_t baseBytes = Utf8PrefixLength(base, leafRoom - suffix.size());
		// Happens when the first character alone is wider than the room left.
		if (baseBytes == 0) {
			*reason = kit::Tr("There is no room for the archive's name in the folder's path.");
			return B_NAME_TOO_LONG;
		}
		std::string leaf = base.substr(0, baseBytes) + suffix;
		// Looks through the open folder's descriptor, so the answer holds for the folder that was
		// resolved even if its path changes meanwhile.
		auto nothingThere = [&] {
			struct stat st;
			return fstatat(resolved.Descriptor(), leaf.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0
				&& errno == ENOENT;
		};
		if (NameReservation::TryReserve(resolved.Id(), leaf, nothingThere, reservation)) {
			status = path->SetTo((folder + leaf).c_str(), nullptr, false);
			if (status != B_OK) {
				// Without this the caller would hold a name for which it has no path.
				reservation->Release();
				*reason = kit::Tr("The archive's name cannot be used in this folder.");
				return status;
			}
			return B_OK;
		}
	}
}

status_t JobRequest::EntryNames(const BMessage& request, const JobFolder& folder,
	std::vector<std::string>* names, std::string* reason)
{
	names->clear();
	entry_ref ref;
	for (int32 i = 0; request.FindRef("refs", i, &ref) == B_OK; i++) {
		std::string relative;
		// On failure names keeps the entries converted before the bad one, so it is complete only
		// with B_OK.
		status_t status = folder.RelativePath(ref, &relative, reason);
		if (status != B_OK)
			return status;
		names->push_back(std::move(relative));
	}
	return B_OK;
}

std::string JobRequest::CommandLineName(const std::string& leaf)
{
	if (!leaf.empty() && leaf[0] == '-')
		return "./" + leaf;
	return leaf;
}

}  // namespace core
