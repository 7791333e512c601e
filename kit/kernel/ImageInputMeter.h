// How much an outside program has read of its input, watched from outside as any Linux
// tool can, without the program's help.
#pragma once

#include <sys/types.h>

#include <map>

#include "kit/kernel/OS.h"

namespace kit {

/// Sums the bytes that an image and the programs it started have read (each process's
/// rchar in /proc/PID/io), leaving out a filter in a pipeline: a process that reads a pipe
/// which another of them writes (xz fed by tar) reads bytes that were counted where they
/// were read first. A process that has ended keeps counting with what it had read; the
/// kernel adds a reaped child's count to its parent's, which is taken off again.
///
/// Not thread-safe: one owner samples it. Each sample reads a few small /proc files per
/// process; which processes are filters is found from their open descriptors
/// (/proc/PID/fd and fdinfo) only while the set of processes is new or changing.
class ImageInputMeter {
public:
	/// Watches image (an id from load_image); samples give 0 until it has started.
	explicit ImageInputMeter(thread_id image);

	/// The bytes read so far, never less than an earlier sample. After the image has ended
	/// the last sample stays.
	int64 Sample();

	/// Processes seen in the last sample, and how many of them were counted.
	int32 CountProcesses() const { return static_cast<int32>(fMembers.size()); }
	int32 CountReaders() const;

private:
	struct Member {
		pid_t parent = 0;
		// rchar as the kernel gives it: the process's own reads and its reaped children's.
		int64 raw = 0;
		// What raw holds of children that have ended.
		int64 absorbed = 0;
		bool filter = false;
		bool seen = false;
		int64 Own() const { return raw - absorbed; }
	};

	/// The leader and its descendants, each with its parent; the children of the main
	/// threads only unless allThreads.
	void FindMembers(pid_t leader, std::map<pid_t, pid_t>* members, bool allThreads);
	void Retire(const Member& member);
	void Classify();

	thread_id fImage;
	std::map<pid_t, Member> fMembers;
	// What members that have ended had read, as readers.
	int64 fRetired = 0;
	int64 fLast = 0;
	// Samples left in which descriptors are looked at again.
	int32 fClassifyTurns = 0;
	int64 fSamples = 0;
};

}  // namespace kit
