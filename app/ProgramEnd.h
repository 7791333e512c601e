// How the program ends when it is asked to from outside: SIGTERM (a logout), SIGHUP or
// SIGINT, or the loss of its display. It ends as Stop ends a job, for every job at once:
// each compressor is stopped and its partial archive removed, the settings are saved as
// at a normal quit, and the exit status tells why.
#pragma once

#include "kit/app/Message.h"

/// Asks the main window to close at once, without asking about its jobs.
inline constexpr uint32 kMsgEndProgram = FourCC("AEND");

class ProgramEnd {
public:
	/// Starts watching the signals and the display. Call first in main, before any thread.
	static void Watch();
	/// The exit status an ending asked for (128 + the signal's number, 1 for the display),
	/// or 0 when the program ends by itself.
	static int Status();
};
