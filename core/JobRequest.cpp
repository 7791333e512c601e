#include "core/JobRequest.h"

#include "core/Utf8Cut.h"
#include "kit/storage/Entry.h"
#include "kit/storage/StorageDefs.h"
#include "kit/support/Translation.h"

namespace core {

namespace {

constexpr size_t kMaxLeafBytes = B_FILE_NAME_LENGTH - 1;
constexpr size_t kMaxPathBytes = B_PATH_NAME_LENGTH - 1;

bool NothingAt(const std::string& path)
{
	BEntry entry;
	// A path the platform cannot even name ends the search, as a free name would.
	if (entry.SetTo(path.c_str(), false) != B_OK)
		return true;
	return !entry.Exists();
}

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
	entry_ref folderRef;
	BPath folderPath;
	if (request.FindRef("dir_ref", 0, &folderRef) != B_OK
		|| folderPath.SetTo(&folderRef) != B_OK) {
		*reason = kit::Tr("The folder of the selected files cannot be found.");
		return B_ENTRY_NOT_FOUND;
	}
	std::string folder = folderPath.Path();
	if (folder.empty() || folder.back() != '/')
		folder += '/';

	std::string extension;
	if (const char* value = settings.GetString("file extension"))
		extension = value;

	std::string base = "Archive";
	entry_ref first;
	if (refCount == 1 && request.FindRef("refs", 0, &first) == B_OK && !first.name.empty())
		base = first.name;

	size_t leafRoom = kMaxLeafBytes;
	if (folder.size() >= kMaxPathBytes)
		leafRoom = 0;
	else if (kMaxPathBytes - folder.size() < leafRoom)
		leafRoom = kMaxPathBytes - folder.size();

	for (int64 n = 0;; n++) {
		std::string suffix = n == 0 ? extension : " " + std::to_string(n) + extension;
		// At least one byte of the base must stay, or the name would be only a number.
		if (suffix.size() + 1 > leafRoom) {
			*reason = kit::Tr("There is no room for the archive's name in the folder's path.");
			return B_NAME_TOO_LONG;
		}
		size_t baseBytes = Utf8PrefixLength(base, leafRoom - suffix.size());
		if (baseBytes == 0) {
			*reason = kit::Tr("There is no room for the archive's name in the folder's path.");
			return B_NAME_TOO_LONG;
		}
		std::string candidate = folder + base.substr(0, baseBytes) + suffix;
		if (NameReservation::TryReserve(candidate, NothingAt, reservation)) {
			status_t status = path->SetTo(candidate.c_str(), nullptr, false);
			if (status != B_OK) {
				reservation->Release();
				*reason = kit::Tr("The archive's name cannot be used in this folder.");
				return status;
			}
			return B_OK;
		}
	}
}

std::string JobRequest::CommandLineName(const std::string& leaf)
{
	if (!leaf.empty() && leaf[0] == '-')
		return "./" + leaf;
	return leaf;
}

}  // namespace core
