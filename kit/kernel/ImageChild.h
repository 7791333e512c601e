// The child side of an image's start: from its creation to the exec of the program.
#pragma once

#include <cstddef>

#include <sys/types.h>

namespace kit {

/// Everything the child reads until its exec. Where the child shares our memory (see
/// kImageChildSharesMemory), the plan, the strings it points to and the child's stack must
/// stay as they are until the child has exec'd or ended.
struct ImageChildPlan {
	const char* path = nullptr;
	char* const* argv = nullptr;
	char* const* envp = nullptr;
	int stdinFd = -1;
	/// -1 leaves standard error, and standard output, as ours.
	int errorFd = -1;
	int outputFd = -1;
	/// -1 keeps our folder.
	int directoryFd = -1;
	/// The child writes the error (an int) that kept it from running the program here.
	int execFd = -1;
	/// The child ends at once when it finds another parent (we ended meanwhile).
	pid_t parent = -1;
};

/// True where the child runs in our memory on a stack of its own until its exec, instead
/// of in a copy of all of it.
extern const bool kImageChildSharesMemory;

/// Starts the child, which sets up its process group, descriptors, folder and signals,
/// stops itself and, once continued, execs the program. stackTop is the upper end of the
/// child's stack (16-byte aligned; unused where the memory is copied). Returns the pid and
/// a pidfd in *pidFd, or a negative errno.
pid_t StartImageChild(const ImageChildPlan* plan, void* stackTop, int* pidFd);

}  // namespace kit
