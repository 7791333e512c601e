#include "core/InputSize.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <memory>

#include "kit/support/Fd.h"

namespace core {

namespace {

struct DirCloser {
	void operator()(DIR* dir) const { ::closedir(dir); }
};
using Folder = std::unique_ptr<DIR, DirCloser>;

Folder OpenFolder(int parent, const char* name)
{
	kit::Fd fd(::openat(parent, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
	if (!fd.IsValid())
		return nullptr;
	Folder folder(::fdopendir(fd.Get()));
	if (folder != nullptr)
		fd.Release();  // the folder closes it now
	return folder;
}

// Depth first, one open folder per level: a million files in one folder cost no memory.
class SizeWalk {
public:
	explicit SizeWalk(const std::atomic<bool>& stop) : fStop(stop) {}

	// The size of one entry of parent; false when stopped.
	bool Add(int parent, const char* name)
	{
		if (fStop.load(std::memory_order_relaxed))
			return false;
		struct stat info;
		if (::fstatat(parent, name, &info, AT_SYMLINK_NOFOLLOW) != 0)
			return true;
		if (S_ISREG(info.st_mode)) {
			fTotal += info.st_size;
			return true;
		}
		if (!S_ISDIR(info.st_mode))
			return true;
		Folder folder = OpenFolder(parent, name);
		if (folder == nullptr)
			return true;
		const int fd = ::dirfd(folder.get());
		while (struct dirent* entry = ::readdir(folder.get())) {
			if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0)
				continue;
			// Links and special files need no look: they count nothing.
			if (entry->d_type != DT_UNKNOWN && entry->d_type != DT_REG && entry->d_type != DT_DIR)
				continue;
			if (!Add(fd, entry->d_name))
				return false;
		}
		return true;
	}

	int64 Total() const { return fTotal; }

private:
	const std::atomic<bool>& fStop;
	int64 fTotal = 0;
};

}  // namespace

int64 SumInputSize(const std::string& folder, const std::vector<std::string>& names,
	const std::atomic<bool>& stop)
{
	const kit::Fd base(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
	SizeWalk walk(stop);
	bool complete = true;
	for (const std::string& name : names) {
		if (base.IsValid() && !(complete = walk.Add(base.Get(), name.c_str())))
			break;
	}
	if (!complete || stop.load())
		return -1;
	return walk.Total();
}

}  // namespace core
