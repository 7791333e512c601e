// Application-kit constants beyond the message codes of Message.h.
#pragma once

#include "kit/app/Message.h"
#include "kit/support/SupportDefs.h"

/// Launch behaviour of an application, as its resources name it.
enum : uint32 {
	B_SINGLE_LAUNCH = 0x0,
	B_MULTIPLE_LAUNCH = 0x1,
	B_EXCLUSIVE_LAUNCH = 0x2,
	B_LAUNCH_MASK = 0x3,
	B_BACKGROUND_APP = 0x4,
	B_ARGV_ONLY = 0x8,
};

/// The handler token that names a looper's preferred handler (the looper itself).
inline constexpr int32 B_PREFERRED_TOKEN = -2;

namespace kit {
/// Asks a window to come to the front and take the keyboard; the application sends it to
/// its first window when a plain start finds it running.
inline constexpr uint32 kMsgActivateWindow = FourCC("_kAW");
}  // namespace kit

/// Largest flattened message the launch socket accepts.
inline constexpr size_t B_MAX_LAUNCH_MESSAGE_SIZE = 1 << 20;
