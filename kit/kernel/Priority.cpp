#include "kit/kernel/Priority.h"

#include <cerrno>

#include <linux/ioprio.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace kit {

int NiceForPriority(int32 priority)
{
	if (priority >= B_NORMAL_PRIORITY)
		return 0;
	if (priority >= B_LOW_PRIORITY)
		return (B_NORMAL_PRIORITY - priority) * 2;
	// 4 .. 1 spread over 12 .. 19; anything lower is as low as it gets.
	if (priority <= B_LOWEST_ACTIVE_PRIORITY)
		return 19;
	return 10 + (B_LOW_PRIORITY - priority) * 9 / 4;
}

status_t ApplyGroupPriority(pid_t group, int32 priority)
{
	if (setpriority(PRIO_PGRP, id_t(group), NiceForPriority(priority)) < 0)
		return status_from_errno(errno);
	const int ioPriority = priority < B_NORMAL_PRIORITY ? IOPRIO_PRIO_VALUE(IOPRIO_CLASS_BE, 7)
														: IOPRIO_PRIO_VALUE(IOPRIO_CLASS_NONE, 0);
	if (syscall(SYS_ioprio_set, IOPRIO_WHO_PGRP, group, ioPriority) < 0)
		return status_from_errno(errno);
	return B_OK;
}

status_t ApplyCallingThreadPriority(int32 priority)
{
	// On Linux a thread's nice value and I/O priority are its own, addressed by its id.
	const id_t thread = id_t(gettid());
	if (setpriority(PRIO_PROCESS, thread, NiceForPriority(priority)) < 0)
		return status_from_errno(errno);
	const int ioPriority = priority < B_NORMAL_PRIORITY ? IOPRIO_PRIO_VALUE(IOPRIO_CLASS_BE, 7)
														: IOPRIO_PRIO_VALUE(IOPRIO_CLASS_NONE, 0);
	if (syscall(SYS_ioprio_set, IOPRIO_WHO_PROCESS, thread, ioPriority) < 0)
		return status_from_errno(errno);
	return B_OK;
}

}  // namespace kit
