#include "kit/kernel/Image.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>

#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include "kit/kernel/Priority.h"
#include "kit/kernel/ThreadControl.h"
#include "kit/support/ErrorText.h"
#include "kit/support/FdIO.h"
#include "kit/support/Translation.h"

extern char** environ;

namespace kit {

namespace {

int OpenPidFd(pid_t pid)
{
	return int(syscall(SYS_pidfd_open, pid, 0));
}

// Waits on a pidfd, retrying interrupted calls.
int WaitPidFd(int pidFd, siginfo_t* info, int options)
{
	return RetryInterrupted([&] {
		memset(info, 0, sizeof(*info));
		return waitid(idtype_t(P_PIDFD), id_t(pidFd), info, options);
	});
}

status_t StatusForMissing(int error)
{
	return error == ENOENT ? B_ENTRY_NOT_FOUND : status_from_errno(error);
}

// Only async-signal-safe calls from here on: the parent may have other threads.
[[noreturn]] void RunChild(const char* path, char* const* argv, char* const* envp, int stdinFd,
	int errorFd, int outputFd, int directoryFd, int execFd, pid_t parent)
{
	struct sigaction standard = {};
	standard.sa_handler = SIG_DFL;
	for (int signal = 1; signal < NSIG; signal++) {
		if (signal != SIGKILL && signal != SIGSTOP)
			sigaction(signal, &standard, nullptr);
	}
	sigset_t none;
	sigemptyset(&none);
	sigprocmask(SIG_SETMASK, &none, nullptr);
	// What it writes to us must not kill it once we have gone: a program told to end
	// reports first and cleans up after, which a broken pipe would cut short.
	if (errorFd >= 0 || outputFd >= 0)
		signal(SIGPIPE, SIG_IGN);

	setpgid(0, 0);
	int error = 0;
	if (dup2(stdinFd, STDIN_FILENO) < 0 || (errorFd >= 0 && dup2(errorFd, STDERR_FILENO) < 0)
		|| (outputFd >= 0 && dup2(outputFd, STDOUT_FILENO) < 0)
		|| (directoryFd >= 0 && fchdir(directoryFd) < 0))
		error = errno;
	if (error == 0) {
		// Nothing of ours may leak into the program.
		if (close_range(3, ~0U, CLOSE_RANGE_CLOEXEC) < 0) {
			for (int fd = 3; fd < 65536; fd++)
				fcntl(fd, F_SETFD, FD_CLOEXEC);
		}
		// While it waits to be started, the child must not outlive us: stopped, it would
		// wait for ever if nothing continued its orphaned group.
		prctl(PR_SET_PDEATHSIG, SIGKILL);
		if (getppid() != parent)
			_exit(127);
		raise(SIGSTOP);
		// Started, it must not outlive us for long either, killed with SIGKILL as we may
		// be: it then gets SIGTERM, on which compressors remove their temporary files.
		// (Only our thread's end sends it, and that thread waits for the program.)
		prctl(PR_SET_PDEATHSIG, SIGTERM);
		execve(path, argv, envp);
		error = errno;
	}
	[[maybe_unused]] ssize_t written = write(execFd, &error, sizeof(error));
	_exit(127);
}

}  // namespace

status_t Image::Start(thread_id id, const std::vector<std::string>& args, const char* const* envp,
	const image_options& options, std::unique_ptr<Image>* result)
{
	if (args.empty() || args[0].empty())
		return B_BAD_VALUE;
	const std::string& path = args[0];

	Fd directory;
	if (!options.workingDirectory.empty()) {
		directory.Reset(open(options.workingDirectory.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
		if (!directory.IsValid())
			return StatusForMissing(errno);
		if (faccessat(AT_FDCWD, options.workingDirectory.c_str(), X_OK, AT_EACCESS) < 0)
			return B_PERMISSION_DENIED;
	}
	// A relative program path is found from the folder the program starts in.
	const int base = directory.IsValid() ? directory.Get() : AT_FDCWD;
	struct stat status;
	if (fstatat(base, path.c_str(), &status, 0) < 0)
		return StatusForMissing(errno);
	if (!S_ISREG(status.st_mode) || faccessat(base, path.c_str(), X_OK, AT_EACCESS) < 0)
		return B_NOT_AN_EXECUTABLE;

	Fd devNull(open("/dev/null", O_RDONLY | O_CLOEXEC));
	if (!devNull.IsValid())
		return status_from_errno(errno);
	int pipeEnds[2];
	if (pipe2(pipeEnds, O_CLOEXEC) < 0)
		return status_from_errno(errno);
	Fd execRead(pipeEnds[0]), execWrite(pipeEnds[1]);
	Fd errorRead, errorWrite, outputRead, outputWrite;
	if (options.captureStandardError) {
		if (pipe2(pipeEnds, O_CLOEXEC) < 0)
			return status_from_errno(errno);
		errorRead.Reset(pipeEnds[0]);
		errorWrite.Reset(pipeEnds[1]);
	}
	if (options.captureStandardOutput) {
		if (pipe2(pipeEnds, O_CLOEXEC) < 0)
			return status_from_errno(errno);
		outputRead.Reset(pipeEnds[0]);
		outputWrite.Reset(pipeEnds[1]);
		// Room for a great deal of a program's report of each file, so that it seldom
		// waits for us to read; a smaller pipe still works.
		fcntl(outputRead.Get(), F_SETPIPE_SZ, kOutputPipeSize);
	}

	std::vector<char*> argv;
	for (const std::string& arg : args)
		argv.push_back(const_cast<char*>(arg.c_str()));
	argv.push_back(nullptr);
	char* const* childEnv = envp != nullptr ? const_cast<char* const*>(envp) : environ;

	pid_t parent = getpid();
	// _Fork, not fork: the child runs only system calls until it execs, so it needs none of
	// the fork handlers, which other threads' locks can hold up (a sanitizer's runtime was
	// seen spinning for ever in them with many jobs starting at once).
	pid_t pid = _Fork();
	if (pid < 0)
		return status_from_errno(errno);
	if (pid == 0) {
		RunChild(path.c_str(), argv.data(), childEnv, devNull.Get(), errorWrite.Get(),
			outputWrite.Get(), directory.Get(), execWrite.Get(), parent);
	}
	execWrite.Reset();
	errorWrite.Reset();
	outputWrite.Reset();

	// Our unreaped child: its pid cannot be recycled before the pidfd holds it.
	Fd pidFd(OpenPidFd(pid));
	if (!pidFd.IsValid()) {
		status_t error = status_from_errno(errno);
		kill(pid, SIGKILL);
		RetryInterrupted([&] { return waitpid(pid, nullptr, 0); });
		return error;
	}
	siginfo_t info;
	if (WaitPidFd(pidFd.Get(), &info, WSTOPPED | WEXITED) < 0) {
		status_t error = status_from_errno(errno);
		syscall(SYS_pidfd_send_signal, pidFd.Get(), SIGKILL, nullptr, 0);
		WaitPidFd(pidFd.Get(), &info, WEXITED);
		return error;
	}
	if (info.si_code != CLD_STOPPED) {
		// It failed before it stopped (the folder could not be entered) and is reaped.
		int error = 0;
		if (read(execRead.Get(), &error, sizeof(error)) == sizeof(error) && error != 0)
			return status_from_errno(error);
		return B_ERROR;
	}

	std::unique_ptr<Image> image(new Image);
	image->fId = id;
	image->fPid = pid;
	image->fPath = path;
	image->fPidFd = std::move(pidFd);
	image->fExecFd = std::move(execRead);
	image->fError.fd = std::move(errorRead);
	image->fOutput.fd = std::move(outputRead);
	image->fIsNotable = options.isNotable;
	image->fIsSummary = options.isSummary;
	for (int fd : {image->fExecFd.Get(), image->fError.fd.Get(), image->fOutput.fd.Get()}) {
		if (fd >= 0)
			fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
	}
	*result = std::move(image);
	return B_OK;
}

Image::~Image()
{
	if (!fReaped && fPidFd.IsValid()) {
		// Only reached at a failed registration: never leave a stopped child behind.
		syscall(SYS_pidfd_send_signal, fPidFd.Get(), SIGKILL, nullptr, 0);
		siginfo_t info;
		WaitPidFd(fPidFd.Get(), &info, WEXITED);
	}
}

bool Image::LeaderHeld()
{
	if (fReaped)
		return false;
	// Someone else (SIGCHLD ignored, a stray waitpid) may have reaped it: ask the pidfd.
	siginfo_t info;
	return WaitPidFd(fPidFd.Get(), &info, WEXITED | WNOHANG | WNOWAIT) == 0;
}

status_t Image::Resume()
{
	return Signal(SIGCONT);
}

status_t Image::Signal(int signal)
{
	if (signal < 0 || signal >= NSIG)
		return B_BAD_VALUE;
	std::lock_guard guard(fLock);
	if (!LeaderHeld())
		return B_BAD_THREAD_ID;
	if (kill(-fPid, signal) < 0)
		return errno == ESRCH ? B_BAD_THREAD_ID : status_from_errno(errno);
	if (signal == SIGCONT)
		fResumed = true;
	return B_OK;
}

status_t Image::SetPriority(int32 priority)
{
	std::lock_guard guard(fLock);
	if (!LeaderHeld())
		return B_BAD_THREAD_ID;
	return ApplyGroupPriority(fPid, priority);
}

status_t Image::Wait(bigtime_t timeout, status_t* exitValue)
{
	std::unique_lock guard(fLock);
	// Starts a program that was never resumed; one suspended since it ran stays so, for
	// whoever suspended it resumes it. A leader that has just ended refuses the signal;
	// its end is still to be collected.
	if (!fResumed && LeaderHeld() && kill(-fPid, SIGCONT) == 0)
		fResumed = true;
	if (!InterruptibleWait(fFinishedChanged, guard, timeout, [this] { return fFinished; }))
		return B_TIMED_OUT;
	if (exitValue != nullptr)
		*exitValue = fEnding.exitValue;
	return B_OK;
}

status_t Image::GetInfo(thread_info* info)
{
	std::lock_guard guard(fLock);
	if (fReaped)
		return B_BAD_THREAD_ID;
	info->team = fPid;
	info->state = fResumed ? B_THREAD_RUNNING : B_THREAD_SUSPENDED;
	return B_OK;
}

image_output Image::Output()
{
	std::lock_guard guard(fLock);
	return fReaped ? fEnding.output : OutputLocked();
}

bool Image::WasResumed()
{
	std::lock_guard guard(fLock);
	return fResumed;
}

namespace {

bool IsBlank(std::string_view line)
{
	return line.find_first_not_of(" \t\r") == std::string_view::npos;
}

std::string_view WithoutReturn(std::string_view line)
{
	while (!line.empty() && line.back() == '\r')
		line.remove_suffix(1);
	return line;
}

}  // namespace

void Image::EndLine(Stream& stream)
{
	const std::string_view line = WithoutReturn(stream.line);
	if (!IsBlank(line)) {
		if (fIsNotable && stream.notable.size() < kMaxNotableLines && fIsNotable(line))
			stream.notable.emplace_back(line);
		if (!fIsSummary || !fIsSummary(line))
			stream.lastLine = line;
	}
	stream.line.clear();
}

void Image::AddText(Stream& stream, const char* text, size_t length)
{
	while (length > 0) {
		const char* newline = static_cast<const char*>(memchr(text, '\n', length));
		const size_t part = newline != nullptr ? size_t(newline - text) : length;
		stream.line.append(text, std::min(part, kMaxLine - std::min(kMaxLine, stream.line.size())));
		if (newline == nullptr)
			return;
		EndLine(stream);
		text += part + 1;
		length -= part + 1;
	}
}

std::string Image::StartFailure() const
{
	const std::string reason = ErrorText(fExecError);
	// TRANSLATORS: a compressor's failure; %s is the program's path, then the system's
	// reason.
	return kit::Format(kit::Tr("cannot run %s: %s"), fPath.c_str(), reason.c_str());
}

std::string Image::LastErrorLine() const
{
	if (fExecError != 0)
		return StartFailure();
	// A line still being written counts once it has something in it.
	const std::string_view line = WithoutReturn(fError.line);
	return std::string(IsBlank(line) ? std::string_view(fError.lastLine) : line);
}

image_output Image::OutputLocked() const
{
	image_output output;
	output.lastErrorLine = LastErrorLine();
	const std::string_view line = WithoutReturn(fOutput.line);
	output.lastOutputLine =
		IsBlank(line) || (fIsSummary && fIsSummary(line)) ? fOutput.lastLine : std::string(line);
	output.notableErrorLines = fError.notable;
	output.notableOutputLines = fOutput.notable;
	return output;
}

bool Image::Drain(Stream& stream)
{
	if (!stream.fd.IsValid())
		return false;
	// In large blocks: a program that reports each file gives many lines at a time.
	char buffer[64 << 10];
	for (;;) {
		ssize_t length =
			RetryInterrupted([&] { return read(stream.fd.Get(), buffer, sizeof(buffer)); });
		if (length > 0) {
			AddText(stream, buffer, size_t(length));
			continue;
		}
		return length < 0 && errno == EAGAIN;
	}
}

bool Image::DrainError()
{
	std::lock_guard guard(fLock);
	return Drain(fError);
}

bool Image::DrainOutput()
{
	std::lock_guard guard(fLock);
	return Drain(fOutput);
}

bool Image::DrainExec()
{
	std::lock_guard guard(fLock);
	int error = 0;
	const ssize_t length =
		RetryInterrupted([&] { return read(fExecFd.Get(), &error, sizeof(error)); });
	if (length == sizeof(error))
		fExecError = error;
	return length < 0 && errno == EAGAIN;
}

void Image::Reap(ThreadEnding* ending)
{
	DrainError();
	DrainOutput();
	DrainExec();
	std::lock_guard guard(fLock);
	if (!fReaped) {
		siginfo_t info;
		int result = WaitPidFd(fPidFd.Get(), &info, WEXITED | WNOHANG);
		fEnding.isImage = true;
		fEnding.id = fId;
		if (result == 0 && info.si_pid != 0) {
			if (info.si_code == CLD_EXITED) {
				fEnding.exitStatus = info.si_status;
				fEnding.exitValue = info.si_status;
			} else {
				fEnding.termSignal = info.si_status;
				fEnding.exitValue = 128 + info.si_status;
			}
		} else {
			// Reaped behind our back: the status is lost.
			fEnding.exitValue = B_ERROR;
		}
		// The stream's end ends its last line.
		for (Stream* stream : {&fError, &fOutput}) {
			if (!stream->line.empty())
				EndLine(*stream);
		}
		fEnding.output = OutputLocked();
		fReaped = true;
	}
	*ending = fEnding;
}

void Image::Finish()
{
	std::lock_guard guard(fLock);
	fFinished = true;
	fFinishedChanged.notify_all();
}

}  // namespace kit
