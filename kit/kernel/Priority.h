// The kit's thread priority scale (B_NORMAL_PRIORITY 10, B_LOW_PRIORITY 5) applied to an
// outside program as nice values and I/O priorities.
#pragma once

#include <sys/types.h>

#include "kit/kernel/OS.h"

namespace kit {

/// The nice value for a priority: 10 and above give 0, 5 gives 10, lower values up to 19.
int NiceForPriority(int32 priority);

/// Sets the nice value of every process in the group; below B_NORMAL_PRIORITY also the
/// lowest best-effort I/O priority, otherwise the default I/O priority. The caller makes
/// sure that the group's leader is unreaped.
status_t ApplyGroupPriority(pid_t group, int32 priority);

/// The same for the calling thread alone (the kit's own threads otherwise keep the
/// scheduler's default), for helper work that must yield to everything else.
status_t ApplyCallingThreadPriority(int32 priority);

}  // namespace kit
