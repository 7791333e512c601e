#include "kit/kernel/Image.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include "kit/kernel/ImageChild.h"
#include "kit/kernel/Priority.h"
#include "kit/kernel/ThreadControl.h"
#include "kit/support/ErrorText.h"
#include "kit/support/FdIO.h"
#include "kit/support/Translation.h"

extern char** environ;

namespace kit {

namespace {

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

// The child's stack, where it shares our memory until its exec: a guard page below it.
class ChildStack {
public:
	ChildStack() = default;
	ChildStack(const ChildStack&) = delete;
	ChildStack& operator=(const ChildStack&) = delete;
	~ChildStack()
	{
		if (fBase != nullptr)
			munmap(fBase, kSize);
	}

	status_t Allocate()
	{
		void* base = mmap(nullptr, kSize, PROT_READ | PROT_WRITE,
			MAP_PRIVATE | MAP_ANONYMOUS | MAP_STACK | MAP_NORESERVE, -1, 0);
		if (base == MAP_FAILED)
			return status_from_errno(errno);
		fBase = base;
		if (mprotect(fBase, size_t(sysconf(_SC_PAGESIZE)), PROT_NONE) < 0)
			return status_from_errno(errno);
		return B_OK;
	}

	void* Top() const { return static_cast<char*>(fBase) + kSize; }

private:
	// The child's calls need a few hundred bytes.
	static constexpr size_t kSize = 64 << 10;
	void* fBase = nullptr;
};

}  // namespace

// What the child reads until its exec. It may share our memory until then, so nothing of
// this changes or goes until the image is destroyed, after the child's end.
struct ImageLaunch {
	std::vector<std::string> strings;
	std::vector<char*> argv;
	std::vector<char*> envp;
	ChildStack stack;
	ImageChildPlan plan;
};

namespace {

// The arguments and the environment, copied: the environment we were given may change
// (setenv) before the child reads it.
void CopyWords(const std::vector<std::string>& args, const char* const* envp, ImageLaunch* launch)
{
	size_t count = 0;
	while (envp[count] != nullptr)
		count++;
	launch->strings.reserve(args.size() + count);
	launch->strings.insert(launch->strings.end(), args.begin(), args.end());
	for (size_t i = 0; i < count; i++)
		launch->strings.emplace_back(envp[i]);
	// The strings are all in place: their texts no longer move.
	for (size_t i = 0; i < launch->strings.size(); i++) {
		char* text = launch->strings[i].data();
		(i < args.size() ? launch->argv : launch->envp).push_back(text);
	}
	launch->argv.push_back(nullptr);
	launch->envp.push_back(nullptr);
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

	auto launch = std::make_unique<ImageLaunch>();
	CopyWords(args, envp != nullptr ? envp : environ, launch.get());
	if (kImageChildSharesMemory) {
		status_t status = launch->stack.Allocate();
		if (status != B_OK)
			return status;
	}
	ImageChildPlan& plan = launch->plan;
	plan.path = launch->argv[0];
	plan.argv = launch->argv.data();
	plan.envp = launch->envp.data();
	plan.stdinFd = devNull.Get();
	plan.errorFd = errorWrite.Get();
	plan.outputFd = outputWrite.Get();
	plan.directoryFd = directory.Get();
	plan.execFd = execWrite.Get();
	plan.parent = getpid();

	int pidFdNumber = -1;
	const pid_t pid = StartImageChild(&plan,
		kImageChildSharesMemory ? launch->stack.Top() : nullptr, &pidFdNumber);
	if (pid < 0)
		return status_from_errno(-pid);
	Fd pidFd(pidFdNumber);
	execWrite.Reset();
	errorWrite.Reset();
	outputWrite.Reset();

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
	image->fLaunch = std::move(launch);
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
