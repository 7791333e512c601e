// Limits of names and paths, and the modes in which a file is opened.
#pragma once

#include "kit/support/SupportDefs.h"

/// Room for a leaf name of at most 255 bytes and its terminator.
constexpr size_t B_FILE_NAME_LENGTH = 256;
/// Room for a path and its terminator: the kernel's own limit (PATH_MAX), so that any path
/// the system can open can be named; longer paths are refused (B_NAME_TOO_LONG).
constexpr size_t B_PATH_NAME_LENGTH = 4096;

/// Open modes of BFile: one access mode, or-ed with any of the flags below it.
enum : uint32 {
	B_READ_ONLY = 0x0000,
	B_WRITE_ONLY = 0x0001,
	B_READ_WRITE = 0x0002,
	B_ACCESS_MODE_MASK = 0x0003,

	/// Creates the file when it is missing.
	B_CREATE_FILE = 0x0200,
	/// Empties the file when it is opened for writing.
	B_ERASE_FILE = 0x0400,
	/// With B_CREATE_FILE: fails when anything exists at the path, a link included.
	B_FAIL_IF_EXISTS = 0x0800,
	/// Every write goes to the end of the file.
	B_OPEN_AT_END = 0x1000,
};
