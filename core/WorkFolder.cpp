/*
 * Gives one job a private folder to build its archive in, then moves the result out. Make creates
 * the folder and records its parent's descriptor, its name, device and inode; the later calls work
 * relative to that descriptor, so they still find the folder if the job's folder is renamed.
 * Publish moves a file out without replacing anything and needs a successful Make before it.
 * Remove deletes the folder after checking the recorded identity.
 */
#include "core/WorkFolder.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "kit/support/Translation.h"

namespace core {

namespace {

// A compressor's work files are few and flat; deeper trees are not followed further.
constexpr int kMaxDepth = 16;

std::string RandomSuffix()
{
	static constexpr char kLetters[] =
		"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
	unsigned char bytes[6];
	if (getrandom(bytes, sizeof bytes, 0) != ssize_t(sizeof bytes)) {
		for (unsigned char& byte : bytes)
			byte = static_cast<unsigned char>(random());
	}
	std::string suffix;
	// sizeof kLetters counts the closing NUL, so one less leaves 62 choices: byte 200 gives index
	// 14, the letter O.
	for (unsigned char byte : bytes)
		suffix += kLetters[byte % (sizeof kLetters - 1)];
	return suffix;
}

std::string ErrorText(int error)
{
	return strerror_status(status_from_errno(error));
}

// Removes everything inside the open folder fd (which it takes), never following a link.
void RemoveContents(int fd, int depth)
{
	// On success the DIR owns fd and closedir closes it; on failure fd must be closed here.
	DIR* dir = fdopendir(fd);
	if (dir == nullptr) {
		close(fd);
		return;
	}
	while (dirent* entry = readdir(dir)) {
		std::string name = entry->d_name;
		if (name == "." || name == "..")
			continue;
		struct stat st;
		// A link to a folder is seen as a link, so it is unlinked below and its target is not
		// entered.
		if (fstatat(dirfd(dir), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
			continue;
		if (S_ISDIR(st.st_mode)) {
			// At the depth limit a folder is not entered, and the unlinkat after this fails if it
			// still holds something.
			if (depth < kMaxDepth) {
				int sub = openat(dirfd(dir), name.c_str(),
					O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
				if (sub >= 0)
					RemoveContents(sub, depth + 1);
			}
			unlinkat(dirfd(dir), name.c_str(), AT_REMOVEDIR);
		} else {
			unlinkat(dirfd(dir), name.c_str(), 0);
		}
	}
	closedir(dir);
}

}  // namespace

status_t WorkFolder::Make(const JobFolder& folder, std::string* reason)
{
	Remove();
	auto cannot = [&](int error) {
		// TRANSLATORS: the folder the archive is made in, then the reason.
		*reason = kit::Format(kit::Tr("The archive cannot be made in \u201C%s\u201D: %s"),
			folder.Path().c_str(), ErrorText(error).c_str());
		return status_from_errno(error);
	};
	// A duplicate of its own keeps the parent open even if the JobFolder closes its descriptor
	// first.
	kit::Fd parent(fcntl(folder.Descriptor(), F_DUPFD_CLOEXEC, 0));
	if (!parent.IsValid())
		return cannot(errno);
	for (int attempt = 0; attempt < 100; attempt++) {
		std::string name = kPrefix + RandomSuffix();
		if (mkdirat(parent.Get(), name.c_str(), 0700) != 0) {
			if (errno == EEXIST)
				continue;
			return cannot(errno);
		}
		struct stat st;
		if (fstatat(parent.Get(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
			unlinkat(parent.Get(), name.c_str(), AT_REMOVEDIR);
			continue;
		}
		// Set once everything has succeeded, so a failed Make leaves fName empty and Remove then
		// has nothing to do.
		fParent = std::move(parent);
		fName = std::move(name);
		fDevice = int64(st.st_dev);
		fInode = int64(st.st_ino);
		return B_OK;
	}
	return cannot(EEXIST);
}

bool WorkFolder::HoldsArchive(const std::string& leaf) const
{
	if (fName.empty())
		return false;
	struct stat st;
	std::string path = fName + "/" + leaf;
	return fstatat(fParent.Get(), path.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0
		&& S_ISREG(st.st_mode) && st.st_size > 0;
}

status_t WorkFolder::Publish(const std::string& leaf, std::string* target,
	const std::function<status_t(std::string*)>& nextName, std::string* reason)
{
	const std::string from = fName + "/" + leaf;
	for (;;) {
		int result = renameat2(fParent.Get(), from.c_str(), fParent.Get(), target->c_str(),
			RENAME_NOREPLACE);
		if (result != 0 && (errno == EINVAL || errno == ENOSYS)) {
			// A file system without the no-replace rename: a link never replaces either.
			result = linkat(fParent.Get(), from.c_str(), fParent.Get(), target->c_str(), 0);
			if (result == 0)
				unlinkat(fParent.Get(), from.c_str(), 0);
		}
		if (result == 0)
			return B_OK;
		if (errno != EEXIST) {
			// Saved first, because the translation and formatting calls may change errno.
			int error = errno;
			// TRANSLATORS: the reason follows.
			*reason = kit::Format(kit::Tr("The finished archive cannot be put in place: %s"),
				ErrorText(error).c_str());
			return status_from_errno(error);
		}
		// Taken meanwhile, by the user or another program: the next free name.
		status_t status = nextName(target);
		if (status != B_OK) {
			*reason = kit::Tr("The archive's name was taken meanwhile, and no other is free.");
			return status;
		}
	}
}

void WorkFolder::Remove()
{
	if (fName.empty())
		return;
	int fd = openat(fParent.Get(), fName.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
	if (fd >= 0) {
		struct stat st;
		// Checks the folder just opened, not its name, so another folder put under this name is
		// closed and left alone. RemoveContents closes fd in the other case.
		if (fstat(fd, &st) == 0 && int64(st.st_dev) == fDevice && int64(st.st_ino) == fInode) {
			RemoveContents(fd, 0);
			unlinkat(fParent.Get(), fName.c_str(), AT_REMOVEDIR);
		} else {
			close(fd);
		}
	}
	// Forgotten even when nothing was removed, so a second call returns at once.
	fName.clear();
	fParent.Reset();
}

}  // namespace core
