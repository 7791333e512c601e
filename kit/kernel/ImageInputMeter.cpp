#include "kit/kernel/ImageInputMeter.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "kit/kernel/Image.h"
#include "kit/kernel/ThreadRegistry.h"
#include "kit/support/Fd.h"

namespace kit {

namespace {

// Samples after a change of the processes in which their descriptors are looked at: a
// new process sets up its pipes between its fork and its exec.
constexpr int32 kClassifyTurns = 3;
// What seldom changes (the children of a program's other threads) is
// looked at every this many samples.
constexpr int32 kSeldomTurns = 5;

// A /proc folder of a process (under 64 bytes) with one entry's name (up to NAME_MAX) and a
// further component: the compiler cannot know that /proc names are short.
constexpr size_t kEntryPathSize = 64 + NAME_MAX + 32;

// Reads a small /proc file whole into buffer (terminated); its length, or -1.
ssize_t ReadSmallFile(const char* path, char* buffer, size_t size)
{
	Fd fd(::open(path, O_RDONLY | O_CLOEXEC));
	if (!fd.IsValid())
		return -1;
	size_t length = 0;
	while (length + 1 < size) {
		ssize_t got = ::read(fd.Get(), buffer + length, size - 1 - length);
		if (got < 0)
			return -1;
		if (got == 0)
			break;
		length += static_cast<size_t>(got);
	}
	buffer[length] = '\0';
	return static_cast<ssize_t>(length);
}

// The value after "name" on its line of a /proc "name: value" file, or -1.
int64 FindField(const char* text, const char* name, int base)
{
	const size_t nameLength = std::strlen(name);
	for (const char* line = text; line != nullptr && *line != '\0';) {
		if (std::strncmp(line, name, nameLength) == 0)
			return std::strtoll(line + nameLength, nullptr, base);
		line = std::strchr(line, '\n');
		if (line != nullptr)
			line++;
	}
	return -1;
}

int64 ReadCount(pid_t pid)
{
	char path[64];
	char text[512];
	std::snprintf(path, sizeof(path), "/proc/%d/io", static_cast<int>(pid));
	if (ReadSmallFile(path, text, sizeof(text)) < 0)
		return -1;
	return FindField(text, "rchar:", 10);
}

template <typename Function>
void ForEachEntry(const char* folder, Function function)
{
	DIR* dir = ::opendir(folder);
	if (dir == nullptr)
		return;
	while (struct dirent* entry = ::readdir(dir)) {
		if (entry->d_name[0] != '.')
			function(entry->d_name);
	}
	::closedir(dir);
}

// The pipes a process holds, by inode, as read ends and write ends; whether it holds any
// descriptor at all.
struct Pipes {
	std::vector<unsigned long> reads;
	std::vector<unsigned long> writes;
	bool anyDescriptor = false;
};

Pipes FindPipes(pid_t pid)
{
	Pipes pipes;
	char folder[64];
	std::snprintf(folder, sizeof(folder), "/proc/%d/fd", static_cast<int>(pid));
	ForEachEntry(folder, [&](const char* fd) {
		pipes.anyDescriptor = true;
		char path[kEntryPathSize];
		char target[64];
		std::snprintf(path, sizeof(path), "%s/%s", folder, fd);
		ssize_t length = ::readlink(path, target, sizeof(target) - 1);
		if (length <= 0)
			return;
		target[length] = '\0';
		unsigned long inode = 0;
		if (std::sscanf(target, "pipe:[%lu]", &inode) != 1)
			return;
		char info[512];
		std::snprintf(path, sizeof(path), "/proc/%d/fdinfo/%s", static_cast<int>(pid), fd);
		if (ReadSmallFile(path, info, sizeof(info)) < 0)
			return;
		const int64 flags = FindField(info, "flags:", 8);
		if (flags < 0)
			return;
		const int64 mode = flags & O_ACCMODE;
		if (mode == O_RDONLY || mode == O_RDWR)
			pipes.reads.push_back(inode);
		if (mode == O_WRONLY || mode == O_RDWR)
			pipes.writes.push_back(inode);
	});
	return pipes;
}

}  // namespace

ImageInputMeter::ImageInputMeter(thread_id image) : fImage(image) {}

int32 ImageInputMeter::CountReaders() const
{
	int32 count = 0;
	for (const auto& [pid, member] : fMembers)
		count += member.filter ? 0 : 1;
	return count;
}

// Through each thread's children list.
void ImageInputMeter::FindMembers(pid_t leader, std::map<pid_t, pid_t>* members, bool allThreads)
{
	std::vector<std::pair<pid_t, pid_t>> pending{{leader, 0}};
	while (!pending.empty()) {
		const auto [pid, parent] = pending.back();
		pending.pop_back();
		if (!members->emplace(pid, parent).second)
			continue;
		const auto addChildren = [&, pid = pid](const char* path) {
			char text[1024];
			if (ReadSmallFile(path, text, sizeof(text)) <= 0)
				return;
			for (char* cursor = text; *cursor != '\0';) {
				char* end = nullptr;
				const long child = std::strtol(cursor, &end, 10);
				if (end == cursor)
					break;
				if (child > 0)
					pending.emplace_back(static_cast<pid_t>(child), pid);
				cursor = end;
			}
		};
		char tasks[64];
		std::snprintf(tasks, sizeof(tasks), "/proc/%d/task", static_cast<int>(pid));
		if (!allThreads) {
			char path[kEntryPathSize];
			std::snprintf(path, sizeof(path), "%s/%d/children", tasks, static_cast<int>(pid));
			addChildren(path);
			continue;
		}
		ForEachEntry(tasks, [&](const char* task) {
			char path[kEntryPathSize];
			std::snprintf(path, sizeof(path), "%s/%s/children", tasks, task);
			addChildren(path);
		});
	}
}

// An ended process was reaped by its parent (or, when that ended too, a further
// ancestor), whose count now holds all of the process's.
void ImageInputMeter::Retire(const Member& member)
{
	if (!member.filter)
		fRetired += member.Own();
	for (pid_t ancestor = member.parent; ancestor > 0;) {
		auto found = fMembers.find(ancestor);
		if (found == fMembers.end())
			break;
		if (found->second.seen) {
			found->second.absorbed += member.raw;
			break;
		}
		ancestor = found->second.parent;
	}
}

// A member is a filter when it reads a pipe that another member writes. It stays one
// while it reads a pipe whose writer has ended (tar is done, xz compresses the rest), and
// once it has ended itself: without descriptors it lies among the members until its
// parent reaps it. Just after a fork, parent and child both hold both ends, which the
// next look undoes.
void ImageInputMeter::Classify()
{
	std::map<pid_t, Pipes> pipes;
	for (const auto& [pid, member] : fMembers)
		pipes.emplace(pid, FindPipes(pid));
	for (auto& [pid, member] : fMembers) {
		if (!pipes[pid].anyDescriptor)
			continue;
		bool fed = false;
		bool orphaned = false;
		for (unsigned long inode : pipes[pid].reads) {
			bool written = false;
			for (const auto& [other, otherPipes] : pipes) {
				if (other != pid)
					written = written || std::ranges::count(otherPipes.writes, inode) > 0;
			}
			fed = fed || written;
			orphaned = orphaned || !written;
		}
		member.filter = fed || (member.filter && orphaned);
	}
}

int64 ImageInputMeter::Sample()
{
	pid_t leader = -1;
	if (auto record = ThreadRegistry::Default().Find(fImage)) {
		if (record->image != nullptr && record->image->WasResumed())
			leader = record->image->Pid();
	}
	if (leader <= 0)
		return fLast;

	// The counts before the processes: a child reaped in between then shows as less,
	// never as counted twice. A filter's count is read on every turn too: once it has
	// ended its parent holds all of it, and what the filter read after its last count
	// would show as the parent's own reads.
	const bool seldomTurn = fSamples++ % kSeldomTurns == 0;
	for (auto& [pid, member] : fMembers) {
		const int64 raw = ReadCount(pid);
		if (raw > member.raw)
			member.raw = raw;
	}

	std::map<pid_t, pid_t> found;
	// Children of a program's other threads are rare and looked for now and then: one
	// found late has lost nothing, since its count is its whole life's.
	FindMembers(leader, &found, seldomTurn || fClassifyTurns > 0);
	bool changed = false;
	for (auto& [pid, member] : fMembers)
		member.seen = found.count(pid) != 0;
	for (const auto& [pid, member] : fMembers) {
		if (!member.seen) {
			Retire(member);
			changed = true;
		}
	}
	std::erase_if(fMembers, [](const auto& entry) { return !entry.second.seen; });
	for (const auto& [pid, parent] : found) {
		auto [place, added] = fMembers.try_emplace(pid);
		if (!added)
			continue;
		place->second.parent = parent;
		place->second.seen = true;
		place->second.raw = std::max<int64>(ReadCount(pid), 0);
		changed = true;
	}
	if (changed)
		fClassifyTurns = kClassifyTurns;
	if (fClassifyTurns > 0) {
		fClassifyTurns--;
		Classify();
	}

	int64 total = fRetired;
	for (const auto& [pid, member] : fMembers) {
		if (!member.filter)
			total += member.Own();
	}
	if (total > fLast)
		fLast = total;
	return fLast;
}

}  // namespace kit
