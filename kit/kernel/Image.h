// An outside program started suspended, reached only through its pidfd.
#pragma once

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include <sys/types.h>

#include "kit/kernel/OS.h"
#include "kit/kernel/ThreadRegistry.h"
#include "kit/support/Fd.h"

namespace kit {

struct ImageLaunch;

/// One started program and its process group (the group id is its pid). Owns the pidfd
/// and the read ends of its pipes. The image monitor drains the pipes and reaps the
/// program when it ends; signals reach the group only while the leader is unreaped, so
/// a recycled pid is never hit.
class Image {
public:
	/// Starts args[0] stopped before it runs anything of its own. On failure a negative
	/// status and no process left behind.
	static status_t Start(thread_id id, const std::vector<std::string>& args,
		const char* const* envp, const image_options& options, std::unique_ptr<Image>* image);

	Image(const Image&) = delete;
	Image& operator=(const Image&) = delete;
	~Image();

	thread_id Id() const { return fId; }
	pid_t Pid() const { return fPid; }

	/// SIGCONT to the group; the first one lets the program start.
	status_t Resume();
	/// Sends signal to the whole group; B_BAD_THREAD_ID once reaped.
	status_t Signal(int signal);
	status_t SetPriority(int32 priority);
	/// Starts the program if it was never resumed and waits until it has ended and been
	/// reaped (interruptible).
	status_t Wait(bigtime_t timeout, status_t* exitValue);
	/// B_BAD_THREAD_ID once reaped.
	status_t GetInfo(thread_info* info);
	/// What the captured streams said so far; its last error line is the start failure
	/// when the program could not be started.
	image_output Output();
	bool WasResumed();

	// For the monitor. Descriptors stay open until the image is destroyed.
	int PidFd() const { return fPidFd.Get(); }
	int ErrorFd() const { return fError.fd.Get(); }
	int OutputFd() const { return fOutput.fd.Get(); }
	int ExecFd() const { return fExecFd.Get(); }
	/// Reads what the pipe holds now; false at its end.
	bool DrainError();
	bool DrainOutput();
	bool DrainExec();
	/// Collects the exit of an ended leader; the ending is then fixed.
	void Reap(ThreadEnding* ending);
	/// Marks the image finished (after it left the registry) and wakes the waiters.
	void Finish();

	/// At most this much of one line of a captured stream is kept.
	static constexpr size_t kMaxLine = 4096;
	/// The pipe of standard output holds this much.
	static constexpr int kOutputPipeSize = 1 << 20;

private:
	// One captured stream: its pipe, the line being written, and what is kept of it.
	struct Stream {
		Fd fd;
		std::string line;
		std::string lastLine;
		std::vector<std::string> notable;
	};

	Image() = default;
	bool LeaderHeld();
	bool Drain(Stream& stream);
	void AddText(Stream& stream, const char* text, size_t length);
	void EndLine(Stream& stream);
	std::string StartFailure() const;
	std::string LastErrorLine() const;
	image_output OutputLocked() const;

	thread_id fId = 0;
	pid_t fPid = -1;
	std::string fPath;
	Fd fPidFd;
	// Kept until the image is destroyed, after the child has exec'd or ended.
	std::unique_ptr<ImageLaunch> fLaunch;
	Fd fExecFd;
	Stream fError;
	Stream fOutput;
	std::function<bool(std::string_view)> fIsNotable;
	std::function<bool(std::string_view)> fIsSummary;

	std::mutex fLock;
	std::condition_variable fFinishedChanged;
	bool fResumed = false;
	bool fReaped = false;
	bool fFinished = false;
	int fExecError = 0;
	ThreadEnding fEnding;
};

}  // namespace kit
