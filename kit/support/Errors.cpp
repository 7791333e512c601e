// errno translation and user-facing texts for status codes.
#include "kit/support/Errors.h"

#include <cerrno>

int32_t status_from_errno(int error)
{
	switch (error) {
		case 0: return B_OK;
		case ENOMEM: return B_NO_MEMORY;
		case EIO: return B_IO_ERROR;
		case EACCES: return B_PERMISSION_DENIED;
		case EPERM: return B_NOT_ALLOWED;
		case EINVAL: return B_BAD_VALUE;
		case ENOENT: return B_ENTRY_NOT_FOUND;
		case EEXIST: return B_FILE_EXISTS;
		case ENAMETOOLONG: return B_NAME_TOO_LONG;
		case ENOTDIR: return B_NOT_A_DIRECTORY;
		case ENOTEMPTY: return B_DIRECTORY_NOT_EMPTY;
		case ENOSPC: return B_DEVICE_FULL;
#ifdef EDQUOT
		case EDQUOT: return B_DEVICE_FULL;
#endif
		case EROFS: return B_READ_ONLY_DEVICE;
		case EISDIR: return B_IS_A_DIRECTORY;
		case EMFILE:
		case ENFILE: return B_NO_MORE_FDS;
		case EXDEV: return B_CROSS_DEVICE_LINK;
		case ELOOP: return B_LINK_LIMIT;
		case EPIPE: return B_BUSTED_PIPE;
		case ETIMEDOUT: return B_TIMED_OUT;
		case EINTR: return B_INTERRUPTED;
		case EAGAIN: return B_WOULD_BLOCK;
#if defined(EWOULDBLOCK) && EWOULDBLOCK != EAGAIN
		case EWOULDBLOCK: return B_WOULD_BLOCK;
#endif
		case EBUSY:
		case ETXTBSY: return B_BUSY;
		case ECANCELED: return B_CANCELED;
		case ENOSYS:
		case ENOTSUP:
#if defined(EOPNOTSUPP) && EOPNOTSUPP != ENOTSUP
		case EOPNOTSUPP:
#endif
			return B_NOT_SUPPORTED;
		case EBADF: return B_FILE_ERROR;
		case ENOEXEC: return B_NOT_AN_EXECUTABLE;
		case ESRCH: return B_BAD_THREAD_ID;
		case ECHILD: return B_BAD_TEAM_ID;
		case ERANGE:
		case EOVERFLOW:
		case EFBIG: return B_BAD_VALUE;
		case EILSEQ:
		case EBADMSG: return B_BAD_DATA;
		default: return B_ERROR;
	}
}

const char* strerror_status(int32_t status)
{
	switch (status) {
		case B_OK: return "No error";
		case B_ERROR: return "General error";
		case B_NO_MEMORY: return "Out of memory";
		case B_IO_ERROR: return "Input/output error";
		case B_PERMISSION_DENIED: return "Permission denied";
		case B_BAD_INDEX: return "Index out of range";
		case B_BAD_TYPE: return "Wrong type";
		case B_BAD_VALUE: return "Invalid argument";
		case B_MISMATCHED_VALUES: return "Mismatched values";
		case B_NAME_NOT_FOUND: return "Name not found";
		case B_NAME_IN_USE: return "Name in use";
		case B_TIMED_OUT: return "Timed out";
		case B_INTERRUPTED: return "Interrupted";
		case B_WOULD_BLOCK: return "Operation would block";
		case B_CANCELED: return "Operation canceled";
		case B_NO_INIT: return "Not initialized";
		case B_BUSY: return "Device or resource busy";
		case B_NOT_ALLOWED: return "Operation not allowed";
		case B_BAD_DATA: return "Damaged data";
		case B_DONT_DO_THAT: return "Operation not permitted here";
		case B_NOT_SUPPORTED: return "Not supported";

		case B_BAD_SEM_ID: return "Bad semaphore";
		case B_NO_MORE_SEMS: return "No more semaphores";
		case B_BAD_THREAD_ID: return "No such thread";
		case B_NO_MORE_THREADS: return "No more threads";
		case B_BAD_THREAD_STATE: return "Thread in the wrong state";
		case B_BAD_TEAM_ID: return "No such process";
		case B_NO_MORE_TEAMS: return "No more processes";
		case B_BAD_PORT_ID: return "Bad port";
		case B_NO_MORE_PORTS: return "No more ports";
		case B_BAD_IMAGE_ID: return "Bad image";
		case B_NOT_AN_EXECUTABLE: return "Not an executable";

		case B_BAD_REPLY: return "Cannot reply to this message";
		case B_DUPLICATE_REPLY: return "Message already answered";
		case B_MESSAGE_TO_SELF: return "Message sent to own looper";
		case B_BAD_HANDLER: return "Bad handler";
		case B_ALREADY_RUNNING: return "Already running";
		case B_LAUNCH_FAILED: return "Launch failed";
		case B_AMBIGUOUS_APP_LAUNCH: return "Ambiguous application launch";
		case B_UNKNOWN_MIME_TYPE: return "Unknown file type";
		case B_BAD_SCRIPT_SYNTAX: return "Bad script syntax";
		case B_LAUNCH_FAILED_NO_RESOLVE_LINK: return "Launch failed: cannot resolve link";
		case B_LAUNCH_FAILED_EXECUTABLE: return "Launch failed: not an executable";
		case B_LAUNCH_FAILED_APP_NOT_FOUND: return "Launch failed: application not found";
		case B_LAUNCH_FAILED_APP_IN_TRASH: return "Launch failed: application is in the trash";
		case B_LAUNCH_FAILED_NO_PREFERRED_APP: return "Launch failed: no preferred application";
		case B_LAUNCH_FAILED_FILES_APP_NOT_FOUND: return "Launch failed: the file's application is missing";
		case B_BAD_MIME_SNIFFER_RULE: return "Bad file type rule";
		case B_NOT_A_MESSAGE: return "Not a message";
		case B_SHUTDOWN_CANCELLED: return "Shutdown canceled";
		case B_SHUTTING_DOWN: return "Shutting down";

		case B_FILE_ERROR: return "File error";
		case B_FILE_NOT_FOUND: return "File not found";
		case B_FILE_EXISTS: return "File exists";
		case B_ENTRY_NOT_FOUND: return "No such file or folder";
		case B_NAME_TOO_LONG: return "Name too long";
		case B_NOT_A_DIRECTORY: return "Not a folder";
		case B_DIRECTORY_NOT_EMPTY: return "Folder not empty";
		case B_DEVICE_FULL: return "No space left on device";
		case B_READ_ONLY_DEVICE: return "Read-only device";
		case B_IS_A_DIRECTORY: return "Is a folder";
		case B_NO_MORE_FDS: return "Too many open files";
		case B_CROSS_DEVICE_LINK: return "Cross-device link";
		case B_LINK_LIMIT: return "Too many symbolic links";
		case B_BUSTED_PIPE: return "Broken pipe";
		case B_UNSUPPORTED: return "Unsupported operation";
		case B_PARTITION_TOO_SMALL: return "Partition too small";
		default: return status > 0 ? "No error" : "Unknown error";
	}
}
