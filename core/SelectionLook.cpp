#include "core/SelectionLook.h"

#include <fcntl.h>
#include <sched.h>
#include <sys/stat.h>

#include <algorithm>
#include <map>
#include <system_error>
#include <thread>
#include <tuple>

#include "kit/app/Message.h"
#include "kit/storage/EntryRef.h"
#include "kit/storage/EntryResolution.h"
#include "kit/support/Fd.h"

namespace core {

namespace {

// The kernel takes one to two microseconds to look an entry up: 10,000 of them are tens of
// milliseconds before the compressor may start. Fewer than this many per thread are not
// worth another thread.
constexpr size_t kEntriesPerLooker = 2048;
constexpr size_t kMaxLookers = 4;

enum class Kind : uint8 { kMissing, kFolder, kFile, kOther };

struct Looked {
	Kind kind = Kind::kMissing;
	int64 size = 0;
};

// One entry, in its folder (-1: its folder could not be opened, or its name is impossible).
Looked LookAt(int folder, const std::string& name)
{
	struct stat st;
	if (folder < 0 || fstatat(folder, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
		return {};
	if (S_ISDIR(st.st_mode))
		return {Kind::kFolder, 0};
	if (S_ISREG(st.st_mode))
		return {Kind::kFile, int64(st.st_size)};
	return {Kind::kOther, 0};
}

// Looks at the "refs" from begin to end, each distinct folder opened (and checked against
// its ref) once: a selection is mostly files of one folder.
void LookAtRefs(const BMessage& request, size_t begin, size_t end, std::vector<std::string>* names,
	std::vector<Looked>* looked)
{
	std::map<std::tuple<int64, int64, std::string>, kit::Fd> folders;
	entry_ref ref;
	for (size_t i = begin; i < end && request.FindRef("refs", int32(i), &ref) == B_OK; i++) {
		int fd = -1;
		// A name no entry can have: its folder is not opened for it, so that the folder's
		// other entries are still found.
		if (!ref.name.empty() && ref.name != ".." && ref.name.find('/') == std::string::npos) {
			auto key = std::make_tuple(ref.device, ref.directory, ref.directoryPath);
			auto folder = folders.find(key);
			if (folder == folders.end()) {
				kit::Fd opened;
				kit::OpenRefFolder(ref, &opened);
				folder = folders.emplace(std::move(key), std::move(opened)).first;
			}
			fd = folder->second.Get();
		}
		(*looked)[i] = LookAt(fd, ref.name);
		(*names)[i] = std::move(ref.name);
	}
}

// The processors this thread may run on.
size_t UsableProcessors()
{
	cpu_set_t set;
	if (sched_getaffinity(0, sizeof set, &set) != 0)
		return 1;
	return size_t(std::max(1, CPU_COUNT(&set)));
}

}  // namespace

SelectionLook LookAtSelection(const BMessage& request)
{
	type_code type;
	int32 count = 0;
	if (request.GetInfo("refs", &type, &count) != B_OK || type != B_REF_TYPE)
		count = 0;
	const size_t total = size_t(count);
	std::vector<std::string> names(total);
	// An entry left unlooked at (its ref could not be read) counts as missing.
	std::vector<Looked> looked(total);
	const auto lookAt = [&](size_t begin, size_t end) {
		LookAtRefs(request, begin, end, &names, &looked);
	};
	const size_t lookers =
		std::clamp(total / kEntriesPerLooker, size_t(1), std::min(kMaxLookers, UsableProcessors()));
	const size_t share = (total + lookers - 1) / lookers;
	{
		std::vector<std::jthread> helpers;
		size_t done = share;
		for (; done < total; done += share) {
			try {
				helpers.emplace_back(lookAt, done, std::min(total, done + share));
			} catch (const std::system_error&) {
				break;  // no thread to be had: this one looks at the rest
			}
		}
		lookAt(0, std::min(total, share));
		lookAt(std::min(total, done), total);
	}

	SelectionLook result;
	int64 size = 0;
	for (size_t i = 0; i < names.size(); i++) {
		switch (looked[i].kind) {
			case Kind::kMissing: result.missing.push_back(names[i]); break;
			case Kind::kFolder: size = -1; break;
			case Kind::kFile:
				if (size >= 0)
					size += looked[i].size;
				break;
			case Kind::kOther: break;
		}
	}
	result.filesSize = result.missing.empty() ? size : -1;
	return result;
}

}  // namespace core
