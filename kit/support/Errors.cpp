// errno translation and user-facing texts for status codes.
#include "kit/support/Errors.h"
#include "kit/support/Translation.h"

#include <cerrno>

// Takes the errno value as an argument, so the caller must save it before another call changes it.
// The mapping loses detail: several values share one status, and the original cannot be recovered
// from it.
int32_t status_from_errno(int error)
{
	switch (error) {
		case 0: return B_OK;
		case ENOMEM: return B_NO_MEMORY;
		case EIO: return B_IO_ERROR;
		// EACCES and EPERM stay apart: the first is about access rights to a file, the second
		// about an operation the caller may not perform.
		case EACCES: return B_PERMISSION_DENIED;
		case EPERM: return B_NOT_ALLOWED;
		case EINVAL: return B_BAD_VALUE;
		// A missing path gives B_ENTRY_NOT_FOUND; B_FILE_NOT_FOUND does not come out of this
		// function.
		case ENOENT: return B_ENTRY_NOT_FOUND;
		case EEXIST: return B_FILE_EXISTS;
		case ENAMETOOLONG: return B_NAME_TOO_LONG;
		case ENOTDIR: return B_NOT_A_DIRECTORY;
		case ENOTEMPTY: return B_DIRECTORY_NOT_EMPTY;
		case ENOSPC: return B_DEVICE_FULL;
#ifdef EDQUOT
		// A used-up quota is reported like a full disk, since in both cases no more can be stored.
		case EDQUOT: return B_DEVICE_FULL;
#endif
		case EROFS: return B_READ_ONLY_DEVICE;
		case EISDIR: return B_IS_A_DIRECTORY;
		// The limit of the process and that of the whole system give the same status.
		case EMFILE:
		case ENFILE: return B_NO_MORE_FDS;
		case EXDEV: return B_CROSS_DEVICE_LINK;
		case ELOOP: return B_LINK_LIMIT;
		case EPIPE: return B_BUSTED_PIPE;
		case ETIMEDOUT: return B_TIMED_OUT;
		// The exact-length stream helpers retry on this status, so mapping EINTR to anything else
		// would turn a harmless signal into a failed transfer.
		case EINTR: return B_INTERRUPTED;
		case EAGAIN: return B_WOULD_BLOCK;
#if defined(EWOULDBLOCK) && EWOULDBLOCK != EAGAIN
		// On Linux both names have one value, and a second case label with the same value would
		// not compile.
		case EWOULDBLOCK: return B_WOULD_BLOCK;
#endif
		// ETXTBSY, given for instance when a running program's file is opened for writing, counts
		// as busy too.
		case EBUSY:
		case ETXTBSY: return B_BUSY;
		case ECANCELED: return B_CANCELED;
		case ENOSYS:
		case ENOTSUP:
#if defined(EOPNOTSUPP) && EOPNOTSUPP != ENOTSUP
		// Guarded for the same reason as EWOULDBLOCK: the two names are one number on Linux.
		case EOPNOTSUPP:
#endif
			return B_NOT_SUPPORTED;
		case EBADF: return B_FILE_ERROR;
		case ENOEXEC: return B_NOT_AN_EXECUTABLE;
		// ESRCH becomes the thread status, while the status whose text speaks of a process comes
		// from ECHILD below.
		case ESRCH: return B_BAD_THREAD_ID;
		case ECHILD: return B_BAD_TEAM_ID;
		// Results or sizes out of range count as bad arguments, so EFBIG is not reported as a full
		// device.
		case ERANGE:
		case EOVERFLOW:
		case EFBIG: return B_BAD_VALUE;
		// An invalid byte sequence and a malformed message both mean that the data itself is
		// damaged.
		case EILSEQ:
		case EBADMSG: return B_BAD_DATA;
		// Any value not listed, negative ones included, ends as the general error, so a failure
		// never turns into B_OK.
		default: return B_ERROR;
	}
}

// Looks the text up anew on each call and passes it through kit::Tr. A status added to the kit
// needs a case here, or users see only "Unknown error".
const char* strerror_status(int32_t status)
{
	switch (status) {
		// TRANSLATORS: why something failed, shown after a failed job's explanation.
		case B_OK: return kit::Tr("No error");
		case B_ERROR: return kit::Tr("General error");
		case B_NO_MEMORY: return kit::Tr("Out of memory");
		case B_IO_ERROR: return kit::Tr("Input/output error");
		case B_PERMISSION_DENIED: return kit::Tr("Permission denied");
		case B_BAD_INDEX: return kit::Tr("Index out of range");
		case B_BAD_TYPE: return kit::Tr("Wrong type");
		case B_BAD_VALUE: return kit::Tr("Invalid argument");
		case B_MISMATCHED_VALUES: return kit::Tr("Mismatched values");
		case B_NAME_NOT_FOUND: return kit::Tr("Name not found");
		case B_NAME_IN_USE: return kit::Tr("Name in use");
		case B_TIMED_OUT: return kit::Tr("Timed out");
		case B_INTERRUPTED: return kit::Tr("Interrupted");
		case B_WOULD_BLOCK: return kit::Tr("Operation would block");
		case B_CANCELED: return kit::Tr("Operation canceled");
		case B_NO_INIT: return kit::Tr("Not initialized");
		case B_BUSY: return kit::Tr("Device or resource busy");
		case B_NOT_ALLOWED: return kit::Tr("Operation not allowed");
		case B_BAD_DATA: return kit::Tr("Damaged data");
		case B_DONT_DO_THAT: return kit::Tr("Operation not permitted here");
		case B_NOT_SUPPORTED: return kit::Tr("Not supported");

		case B_BAD_SEM_ID: return kit::Tr("Bad semaphore");
		case B_NO_MORE_SEMS: return kit::Tr("No more semaphores");
		case B_BAD_THREAD_ID: return kit::Tr("No such thread");
		case B_NO_MORE_THREADS: return kit::Tr("No more threads");
		case B_BAD_THREAD_STATE: return kit::Tr("Thread in the wrong state");
		case B_BAD_TEAM_ID: return kit::Tr("No such process");
		case B_NO_MORE_TEAMS: return kit::Tr("No more processes");
		case B_BAD_PORT_ID: return kit::Tr("Bad port");
		case B_NO_MORE_PORTS: return kit::Tr("No more ports");
		case B_BAD_IMAGE_ID: return kit::Tr("Bad image");
		case B_NOT_AN_EXECUTABLE: return kit::Tr("Not an executable");

		// These statuses and the launch ones below have no errno that leads to them; they can only
		// be set by code that names them.
		case B_BAD_REPLY: return kit::Tr("Cannot reply to this message");
		case B_DUPLICATE_REPLY: return kit::Tr("Message already answered");
		case B_MESSAGE_TO_SELF: return kit::Tr("Message sent to own looper");
		case B_BAD_HANDLER: return kit::Tr("Bad handler");
		case B_ALREADY_RUNNING: return kit::Tr("Already running");
		case B_LAUNCH_FAILED: return kit::Tr("Launch failed");
		case B_AMBIGUOUS_APP_LAUNCH: return kit::Tr("Ambiguous application launch");
		case B_UNKNOWN_MIME_TYPE: return kit::Tr("Unknown file type");
		case B_BAD_SCRIPT_SYNTAX: return kit::Tr("Bad script syntax");
		case B_LAUNCH_FAILED_NO_RESOLVE_LINK: return kit::Tr("Launch failed: cannot resolve link");
		case B_LAUNCH_FAILED_EXECUTABLE: return kit::Tr("Launch failed: not an executable");
		case B_LAUNCH_FAILED_APP_NOT_FOUND: return kit::Tr("Launch failed: application not found");
		case B_LAUNCH_FAILED_APP_IN_TRASH:
			return kit::Tr("Launch failed: application is in the trash");
		case B_LAUNCH_FAILED_NO_PREFERRED_APP:
			return kit::Tr("Launch failed: no preferred application");
		case B_LAUNCH_FAILED_FILES_APP_NOT_FOUND:
			return kit::Tr("Launch failed: the file's application is missing");
		case B_BAD_MIME_SNIFFER_RULE: return kit::Tr("Bad file type rule");
		case B_NOT_A_MESSAGE: return kit::Tr("Not a message");
		case B_SHUTDOWN_CANCELLED: return kit::Tr("Shutdown canceled");
		case B_SHUTTING_DOWN: return kit::Tr("Shutting down");

		case B_FILE_ERROR: return kit::Tr("File error");
		case B_FILE_NOT_FOUND: return kit::Tr("File not found");
		case B_FILE_EXISTS: return kit::Tr("File exists");
		// Kept apart from B_FILE_NOT_FOUND above: the two are different values, and this is the
		// one a failed system call yields through ENOENT.
		case B_ENTRY_NOT_FOUND: return kit::Tr("No such file or folder");
		case B_NAME_TOO_LONG: return kit::Tr("Name too long");
		case B_NOT_A_DIRECTORY: return kit::Tr("Not a folder");
		case B_DIRECTORY_NOT_EMPTY: return kit::Tr("Folder not empty");
		case B_DEVICE_FULL: return kit::Tr("No space left on device");
		case B_READ_ONLY_DEVICE: return kit::Tr("Read-only device");
		case B_IS_A_DIRECTORY: return kit::Tr("Is a folder");
		case B_NO_MORE_FDS: return kit::Tr("Too many open files");
		case B_CROSS_DEVICE_LINK: return kit::Tr("Cross-device link");
		case B_LINK_LIMIT: return kit::Tr("Too many symbolic links");
		case B_BUSTED_PIPE: return kit::Tr("Broken pipe");
		// A separate value from B_NOT_SUPPORTED, which is what ENOSYS and ENOTSUP turn into.
		case B_UNSUPPORTED: return kit::Tr("Unsupported operation");
		case B_PARTITION_TOO_SMALL: return kit::Tr("Partition too small");
		// Calls such as Read return a byte count or a negative status in one number. A positive
		// value is therefore a success: 5 gives "No error", while a negative value without a case
		// gives "Unknown error".
		default: return status > 0 ? kit::Tr("No error") : kit::Tr("Unknown error");
	}
}
