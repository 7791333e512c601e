// The child of an image runs here from its creation to its exec. On x86-64 it runs in our
// memory, on a stack of its own, while our threads go on: a copy of the whole process
// costs milliseconds for a large one, and the child needs none of it. So this file calls
// no library function in the child: the C library's wrappers keep errno, and raise its
// thread id, in the calling thread's storage, which is our thread's here; every system
// call is made directly. It is also built without the sanitizers (see CMakeLists.txt),
// whose runtimes keep their state per thread in the same storage, and whose clone
// wrapper resets that state in the child, which would be ours.
#include "kit/kernel/ImageChild.h"

#include <cerrno>
#include <csignal>
#include <cstdint>

#include <fcntl.h>
#include <sched.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#ifndef CLOSE_RANGE_CLOEXEC
#define CLOSE_RANGE_CLOEXEC (1U << 2)
#endif

namespace kit {

namespace {

#if defined(__x86_64__)

// A system call: the result, or a negative errno.
inline long Sys(long number, long a = 0, long b = 0, long c = 0, long d = 0)
{
	long result;
	register long r10 __asm__("r10") = d;
	__asm__ volatile("syscall"
					 : "=a"(result)
					 : "a"(number), "D"(a), "S"(b), "d"(c), "r"(r10)
					 : "rcx", "r11", "memory");
	return result;
}

#else

// In a copy of the process the library's errno is the child's own.
inline long Sys(long number, long a = 0, long b = 0, long c = 0, long d = 0)
{
	const long result = syscall(number, a, b, c, d);
	return result < 0 ? -errno : result;
}

#endif

// The kernel's form of a signal's action.
struct KernelSignalAction {
	void (*handler)(int);
	unsigned long flags;
	void (*restorer)();
	uint64_t mask;
};

constexpr long kSignalSetSize = sizeof(uint64_t);

long SetAction(int signal, void (*handler)(int))
{
	KernelSignalAction action = {};
	action.handler = handler;
	return Sys(SYS_rt_sigaction, signal, long(&action), 0, kSignalSetSize);
}

// dup2's meaning (a descriptor onto itself stays open, here across the exec too).
long MoveDescriptor(int from, int to)
{
	if (from == to)
		return Sys(SYS_fcntl, to, F_SETFD, 0);
	return Sys(SYS_dup3, from, to, 0);
}

[[noreturn]] void End(int status)
{
	for (;;)
		Sys(SYS_exit_group, status);
}

[[noreturn]] void RunChild(const ImageChildPlan* plan)
{
	// Signals came in blocked; whatever we catch or ignore is the program's default
	// before any can be taken.
	for (int signal = 1; signal <= 64; signal++) {
		if (signal != SIGKILL && signal != SIGSTOP)
			SetAction(signal, SIG_DFL);
	}
	// What it writes to us must not kill it once we have gone: a program told to end
	// reports first and cleans up after, which a broken pipe would cut short.
	if (plan->errorFd >= 0 || plan->outputFd >= 0)
		SetAction(SIGPIPE, SIG_IGN);
	const uint64_t none = 0;
	Sys(SYS_rt_sigprocmask, SIG_SETMASK, long(&none), 0, kSignalSetSize);

	Sys(SYS_setpgid, 0, 0);
	long result = MoveDescriptor(plan->stdinFd, STDIN_FILENO);
	if (result >= 0 && plan->errorFd >= 0)
		result = MoveDescriptor(plan->errorFd, STDERR_FILENO);
	if (result >= 0 && plan->outputFd >= 0)
		result = MoveDescriptor(plan->outputFd, STDOUT_FILENO);
	if (result >= 0 && plan->directoryFd >= 0)
		result = Sys(SYS_fchdir, plan->directoryFd);
	if (result >= 0) {
		// Nothing of ours may leak into the program.
		if (Sys(SYS_close_range, 3, long(~0U), CLOSE_RANGE_CLOEXEC) < 0) {
			for (int fd = 3; fd < 65536; fd++)
				Sys(SYS_fcntl, fd, F_SETFD, FD_CLOEXEC);
		}
		// While it waits to be started, the child must not outlive us: stopped, it would
		// wait for ever if nothing continued its orphaned group.
		Sys(SYS_prctl, PR_SET_PDEATHSIG, SIGKILL);
		if (Sys(SYS_getppid) != plan->parent)
			End(127);
		Sys(SYS_kill, Sys(SYS_getpid), SIGSTOP);
		// Started, it must not outlive us for long either, killed with SIGKILL as we may
		// be: it then gets SIGTERM, on which compressors remove their temporary files.
		// (Only our thread's end sends it, and that thread waits for the program.)
		Sys(SYS_prctl, PR_SET_PDEATHSIG, SIGTERM);
		result = Sys(SYS_execve, long(plan->path), long(plan->argv), long(plan->envp));
	}
	const int error = int(-result);
	Sys(SYS_write, plan->execFd, long(&error), sizeof(error));
	End(127);
}

#if defined(__x86_64__)

// clone(2) onto stackTop, where the child calls RunChild(plan) and never comes back.
long CloneInto(unsigned long flags, void* stackTop, int* pidFd, const ImageChildPlan* plan)
{
	long result;
	register long childTid __asm__("r10") = 0;
	register long tls __asm__("r8") = 0;
	register void (*entry)(const ImageChildPlan*) __asm__("r12") = RunChild;
	register const ImageChildPlan* argument __asm__("r13") = plan;
	__asm__ volatile("syscall\n\t"
					 "testq %%rax, %%rax\n\t"
					 "jnz 1f\n\t"
					 "xorl %%ebp, %%ebp\n\t"
					 "movq %%r13, %%rdi\n\t"
					 "callq *%%r12\n\t"
					 "ud2\n"
					 "1:"
					 : "=a"(result)
					 : "a"(long(SYS_clone)), "D"(flags), "S"(stackTop), "d"(pidFd), "r"(childTid),
					 "r"(tls), "r"(entry), "r"(argument)
					 : "rcx", "r11", "memory");
	return result;
}

#endif

}  // namespace

#if defined(__x86_64__)

const bool kImageChildSharesMemory = true;

pid_t StartImageChild(const ImageChildPlan* plan, void* stackTop, int* pidFd)
{
	// Every signal blocked until the child has set them all to their defaults: one taken
	// before would run our handler in our memory, on the child's stack. The library
	// leaves some of them unblocked, so this is the system call itself.
	const uint64_t all = ~uint64_t(0);
	uint64_t previous = 0;
	Sys(SYS_rt_sigprocmask, SIG_SETMASK, long(&all), long(&previous), kSignalSetSize);
	const long pid = CloneInto(CLONE_VM | CLONE_PIDFD | SIGCHLD, stackTop, pidFd, plan);
	Sys(SYS_rt_sigprocmask, SIG_SETMASK, long(&previous), 0, kSignalSetSize);
	return pid_t(pid);
}

#else

const bool kImageChildSharesMemory = false;

pid_t StartImageChild(const ImageChildPlan* plan, void*, int* pidFd)
{
	// A copy of the process; _Fork, not fork: the child needs none of the fork handlers,
	// which other threads' locks can hold up.
	const pid_t pid = _Fork();
	if (pid < 0)
		return -errno;
	if (pid == 0)
		RunChild(plan);
	// Our unreaped child: its pid cannot be recycled before the pidfd holds it.
	*pidFd = int(syscall(SYS_pidfd_open, pid, 0));
	if (*pidFd < 0) {
		const int error = errno;
		kill(pid, SIGKILL);
		while (waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
		}
		return -error;
	}
	return pid;
}

#endif

}  // namespace kit
