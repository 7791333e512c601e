/*
 * Gathers what a process was started with: descriptors named in the environment and paths from the
 * command line. TakeDescriptor removes a variable even when its value is unusable, so an inherited
 * message or lock is taken once. The message must then pass checks of file type, size and format,
 * and the lock must be the very file at the expected path.
 */
#include "kit/app/LaunchMessage.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fstream>
#include <iterator>

#include "kit/app/AppDefs.h"
#include "kit/app/LaunchSocket.h"
#include "kit/app/Message.h"
#include "kit/storage/EntryRef.h"
#include "kit/storage/FolderResolver.h"

namespace kit {

namespace {

// The descriptor named by an environment variable, which is removed either way.
int TakeDescriptor(const char* variable)
{
	const char* value = std::getenv(variable);
	int fd = -1;
	if (value && *value) {
		char* end = nullptr;
		errno = 0;
		const long parsed = std::strtol(value, &end, 10);
		// Only a complete decimal number above 2 that names an open descriptor counts: "7" can
		// pass, "7x" and "2" cannot, so the standard streams are left alone.
		if (errno == 0 && end && *end == '\0' && parsed > 2 && parsed < INT_MAX
			&& ::fcntl(int(parsed), F_GETFD) >= 0) {
			// It came through exec, so close-on-exec is off; setting it keeps programs started
			// later from inheriting it.
			fd = int(parsed);
			::fcntl(fd, F_SETFD, FD_CLOEXEC);
		}
	}
	::unsetenv(variable);
	return fd;
}

}  // namespace

std::vector<std::string> ProcessArguments()
{
	std::ifstream file("/proc/self/cmdline", std::ios::binary);
	std::string all((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
	std::vector<std::string> arguments;
	size_t start = 0;
	// Each argument ends in a NUL, so the bytes a, NUL, NUL, b, NUL give "a", "" and "b".
	while (start < all.size()) {
		size_t end = all.find('\0', start);
		if (end == std::string::npos)
			end = all.size();
		arguments.push_back(all.substr(start, end - start));
		start = end + 1;
	}
	return arguments;
}

std::unique_ptr<BMessage> RefsFromArguments(std::span<const std::string> arguments)
{
	auto message = std::make_unique<BMessage>(B_REFS_RECEIVED);
	std::string cwd;
	char buffer[PATH_MAX];
	if (::getcwd(buffer, sizeof buffer))
		cwd = buffer;
	int32 count = 0;
	FolderResolver folders;
	for (const std::string& argument : arguments) {
		if (argument.empty())
			continue;
		std::string path = argument[0] == '/' ? argument : cwd + "/" + argument;
		entry_ref ref;
		// Without a working folder, a relative "x" would have become "/x", a file in the root.
		if (cwd.empty() && argument[0] != '/')
			continue;
		if (folders.RefForPath(path.c_str(), &ref) == B_OK && message->AddRef("refs", &ref) == B_OK)
			count++;
	}
	// Null makes FlattenLaunch treat this as a plain start, which a message without refs would
	// not.
	if (count == 0)
		return nullptr;
	return message;
}

std::unique_ptr<BMessage> TakeInheritedLaunchMessage()
{
	Fd fd(TakeDescriptor(kLaunchMessageFdVariable));
	if (!fd.IsValid())
		return nullptr;
	struct stat st;
	if (::fstat(fd.Get(), &st) != 0 || !S_ISREG(st.st_mode)) {
		fd.Release();  // not what the roster passes: leave it to whoever owns it
		return nullptr;
	}
	// The bound of a hand-over through the socket: a damaged file costs no more than the
	// largest selection would.
	if (st.st_size <= 0 || size_t(st.st_size) > kMaxHandedLaunchMessageSize)
		return nullptr;
	std::string data(size_t(st.st_size), '\0');
	// Reading at offset 0 works wherever the sender left the file position.
	if (::pread(fd.Get(), data.data(), data.size(), 0) != ssize_t(data.size()))
		return nullptr;
	auto message = std::make_unique<BMessage>();
	if (message->Unflatten(data.data(), ssize_t(data.size())) != B_OK)
		return nullptr;
	return message;
}

Fd TakeInheritedLock(const std::string& lockPath)
{
	Fd fd(TakeDescriptor(kLaunchLockFdVariable));
	if (!fd.IsValid())
		return Fd();
	struct stat inherited, expected;
	if (::fstat(fd.Get(), &inherited) != 0 || ::lstat(lockPath.c_str(), &expected) != 0
		|| inherited.st_dev != expected.st_dev || inherited.st_ino != expected.st_ino) {
		fd.Release();
		return Fd();
	}
	return fd;
}

void ForgetLaunchVariables()
{
	::unsetenv(kLaunchMessageFdVariable);
	::unsetenv(kLaunchLockFdVariable);
}

}  // namespace kit
