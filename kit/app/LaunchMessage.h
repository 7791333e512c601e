// The launch message an instance starts with: the roster's, handed over through an
// inherited descriptor, or one built from the file paths on the command line.
//
// The roster passes two descriptors to the program it starts and names them in the
// environment: KIT_LAUNCH_MESSAGE_FD (a memory file holding the flattened message) and
// KIT_LAUNCH_LOCK_FD (the launch lock, held for the new instance until it listens). Both
// variables are removed at once so that nothing the program starts inherits them; the
// message is read as untrusted data and a lock descriptor that is not the signature's lock
// file is ignored.
#pragma once

#include <memory>
#include <span>
#include <string>
#include <vector>

#include "kit/support/Fd.h"
#include "kit/support/SupportDefs.h"

class BMessage;

namespace kit {

inline constexpr const char* kLaunchMessageFdVariable = "KIT_LAUNCH_MESSAGE_FD";
inline constexpr const char* kLaunchLockFdVariable = "KIT_LAUNCH_LOCK_FD";

/// The process's arguments from /proc/self/cmdline, argv[0] first.
std::vector<std::string> ProcessArguments();

/// B_REFS_RECEIVED with one "refs" per argument whose folder exists (relative paths made
/// absolute against the working folder); null when no argument gives a ref.
std::unique_ptr<BMessage> RefsFromArguments(std::span<const std::string> arguments);

/// Takes the roster's launch message, if this process was started with one.
std::unique_ptr<BMessage> TakeInheritedLaunchMessage();

/// Takes the inherited launch lock when it is lockPath's; an invalid Fd otherwise.
Fd TakeInheritedLock(const std::string& lockPath);

/// Removes both variables from the environment (for a process that takes neither).
void ForgetLaunchVariables();

}  // namespace kit
