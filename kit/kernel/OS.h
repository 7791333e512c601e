// Threads and outside programs ("images").
//
// Threads are POSIX threads, created suspended; ids are small positive int32 values that
// are never reused within a run. An image is a separate program started by load_image: it
// runs nothing of its own before its first resume_thread or wait_for_thread, lives in a
// process group of its own, and is reached only through a process handle (pidfd), so no
// call can hit a recycled pid. Its id names its main thread and comes from the same id
// space as threads.
#pragma once

#include <csignal>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "kit/support/SupportDefs.h"

typedef int32 thread_id;
typedef int32 team_id;
typedef int32 (*thread_func)(void*);

inline constexpr bigtime_t B_INFINITE_TIMEOUT = INT64_MAX;

enum {
	B_LOWEST_ACTIVE_PRIORITY = 1,
	B_LOW_PRIORITY = 5,
	B_NORMAL_PRIORITY = 10,
	B_DISPLAY_PRIORITY = 15,
	B_URGENT_DISPLAY_PRIORITY = 20,
	B_REAL_TIME_DISPLAY_PRIORITY = 100,
	B_URGENT_PRIORITY = 110,
	B_REAL_TIME_PRIORITY = 120,
};

enum { B_OS_NAME_LENGTH = 32 };

enum thread_state {
	B_THREAD_RUNNING = 1,
	B_THREAD_READY,
	B_THREAD_RECEIVING,
	B_THREAD_ASLEEP,
	B_THREAD_SUSPENDED,
	B_THREAD_WAITING,
};

struct thread_info {
	thread_id thread;
	team_id team;
	char name[B_OS_NAME_LENGTH];
	thread_state state;
	int32 priority;
};

// Threads of this program -----------------------------------------------------------------
/// Creates a suspended thread running func(data); a negative status on failure.
thread_id spawn_thread(thread_func func, const char* name, int32 priority, void* data);
/// Starts a thread created suspended, or continues a suspended one. For an image, sends
/// SIGCONT to its process group (its first resume lets it start).
status_t resume_thread(thread_id thread);
/// Threads of this program cannot be suspended from outside (B_NOT_ALLOWED); for an image,
/// sends SIGSTOP to its process group.
status_t suspend_thread(thread_id thread);
/// Waits for a thread or image to end. A thread not yet started is started first; an
/// image is set running. exitValue gets the thread's return value (B_INTERRUPTED for a
/// killed thread), or for an image its exit status, or 128 + the signal that ended it.
/// A wait that comes after the end still gets the value (the last 256 endings are
/// kept); a thread cannot wait for itself (B_DONT_DO_THAT). The wait is interruptible.
status_t wait_for_thread(thread_id thread, status_t* exitValue);
/// Like wait_for_thread, giving up after timeout microseconds with B_TIMED_OUT.
status_t wait_for_thread_etc(thread_id thread, status_t* exitValue, bigtime_t timeout);
/// A thread of this program ends at its next blocking kit call (a wait, a send, a lock,
/// snooze) and unwinds without running the rest of its function; one blocked in such a
/// call now is woken. Killing the calling thread unwinds it at once (the call throws). A
/// thread not made by spawn_thread cannot be killed (B_NOT_ALLOWED). The caller must not
/// hold a mutex that the target may be waiting on. For an image, sends SIGKILL to its
/// process group.
status_t kill_thread(thread_id thread);
/// Sends a signal: for an image to its whole process group; for a thread of this program
/// only SIGKILL (as kill_thread) is supported.
status_t send_signal(thread_id thread, int signal);
/// B_OK while the thread or image has not ended and been reaped. A thread of this
/// program counts as reaped as soon as its function has returned (threads are never
/// joined); an image as soon as the kit has collected its exit, which it does at once.
status_t get_thread_info(thread_id thread, thread_info* info);
/// Names a thread (at most 31 characters kept; the system sees the first 15). An image
/// only keeps the name: another process's threads cannot be named from here.
status_t rename_thread(thread_id thread, const char* name);
/// Threads of this program keep the scheduler's default. For an image the priority maps
/// to a nice value (10 -> 0, 5 -> 10, lower -> up to 19, higher -> 0); below 10 it also
/// gets the lowest best-effort I/O priority.
status_t set_thread_priority(thread_id thread, int32 priority);
/// The calling thread's id (threads not made by spawn_thread get one on first call).
thread_id find_thread(const char* name);
/// Sleeps; a killed thread is woken and unwound.
status_t snooze(bigtime_t microseconds);
bigtime_t system_time();

// Outside programs --------------------------------------------------------------------
/// Options of an image beyond its argc/argv/envp.
struct image_options {
	/// Folder the program starts in; empty for the caller's working directory, which is
	/// never changed by the kit.
	std::string workingDirectory;
	/// When true, keeps the last non-empty line the program wrote to its standard
	/// error (at most a few KiB are kept), available after wait_for_thread.
	bool captureStandardError = false;
	/// When true, keeps what standard output says apart from standard error, for
	/// programs that report some of their errors there (zip does).
	bool captureStandardOutput = false;
	/// Called on the kit's monitor thread for each line of a captured stream: true keeps
	/// the line among the stream's notable ones (the first kMaxNotableLines of each).
	std::function<bool(std::string_view line)> isNotable;
	/// Likewise: true for a line that never counts as the stream's last line (a closing
	/// count of the work done says nothing of what went wrong).
	std::function<bool(std::string_view line)> isSummary;
};

/// Starts argv[0] with the arguments and environment given, suspended. argv[0] is a path
/// (a relative one is taken from the folder the program starts in); it is not looked up
/// in PATH. envp is a null-terminated list, or null for this program's environment. The
/// program gets /dev/null as standard input, this program's standard output, and no other
/// descriptor of ours. A negative status when it cannot start (B_ENTRY_NOT_FOUND,
/// B_NOT_AN_EXECUTABLE, B_NOT_A_DIRECTORY or B_PERMISSION_DENIED for the working folder),
/// with no process left behind. An exec that fails after all (say, an unknown format)
/// shows after the first resume as exit status 127 and an error line.
/// The kit collects the end of every image, waited for or not, so none is left a zombie.
/// At exit, images never resumed are killed (they never started); the system sends
/// SIGHUP and SIGCONT to any image left stopped once its group is orphaned; running
/// images run on.
thread_id load_image(int32 argc, const char** argv, const char** envp);
thread_id load_image_etc(int32 argc, const char** argv, const char** envp,
	const image_options& options);
/// The captured last line of an image's standard error (see image_options), so far or
/// after its end. When the program could not be run at all (its exec failed after the
/// first resume; its exit status is then 127) the line reads "cannot run PATH: reason".
status_t get_image_error_line(thread_id image, std::string* line);

/// What the captured streams of an image said (see image_options).
struct image_output {
	/// As get_image_error_line gives it.
	std::string lastErrorLine;
	/// The last non-empty line of standard output that is no summary.
	std::string lastOutputLine;
	/// The notable lines of each stream, in the order written.
	std::vector<std::string> notableErrorLines;
	std::vector<std::string> notableOutputLines;
};
inline constexpr size_t kMaxNotableLines = 16;
/// The captured output of an image so far, or after its end.
status_t get_image_output(thread_id image, image_output* output);
/// How an image ended, once it has: its exit status (or -1) and the signal that ended it
/// (or 0). B_BUSY while it runs; B_BAD_VALUE for a thread of this program.
status_t get_image_exit_info(thread_id image, int* exitStatus, int* termSignal);
/// Whether an id names an image rather than a thread of this program.
bool is_image(thread_id id);
