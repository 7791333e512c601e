// Who may become a signature's instance, decided by two lock files (flock) of the launch
// folder (docs/roster.md):
//   <name>.lock      the launch lock: held briefly by whoever looks for an instance and then
//                    becomes one or starts one; never while waiting for an instance's answer.
//   <name>.instance  the instance lock: held by the instance for as long as it listens and
//                    let go right after its listener has closed. Taken only under the
//                    launch lock; let go without it.
// A launcher concludes that no instance runs only when it gets the instance lock: never by
// a timeout, and never over an instance that holds it. Both files are removed at a normal
// end, so a lock counts only while its file is the one at the path.
#pragma once

#include <string>

#include "kit/app/LaunchLock.h"
#include "kit/app/LaunchPaths.h"
#include "kit/app/LaunchSocket.h"
#include "kit/support/Fd.h"
#include "kit/support/SupportDefs.h"

namespace kit {

/// Both locks, held: whoever has them becomes the instance or starts it.
struct LaunchClaim {
	Fd launchLock;
	Fd instanceLock;
};

enum class HandOver {
	kDelivered,  ///< the running instance took the message
	kRefused,  ///< the running instance refused it (status says why)
	kClaimed,  ///< no instance runs; *claim holds both locks
	kFailed,  ///< an instance runs but cannot be given the message
	kUnavailable,  ///< the lock files cannot be used: no single launch
};

/// Hands flattened (empty: a query) to the running instance or, when none runs, claims the
/// right to be it. Waits while an instance that is closing lets its lock go.
HandOver HandOverOrClaim(const LaunchPaths& paths, const std::string& flattened, LaunchClaim* claim,
	status_t* status);

/// The same with the message made only when an instance is there to take it.
HandOver HandOverOrClaim(const LaunchPaths& paths, const FlattenedLaunch& flattened,
	LaunchClaim* claim, status_t* status);

/// The instance lock, for a process started holding the launch lock (waits for it).
Fd TakeInstanceLockForClaim(const std::string& path);

/// At an instance's normal end: removes the lock files when nobody holds them (the
/// instance lock stays while a new instance holds it). Never waits.
void RemoveLaunchFiles(const LaunchPaths& paths);

}  // namespace kit
