// The roster starts applications by signature and hands launch messages to the running
// instance of a single-launch application. See docs/roster.md.
#pragma once

#include <string>

#include "kit/kernel/OS.h"
#include "kit/support/SupportDefs.h"

class BMessage;

class BRoster {
public:
	BRoster() = default;

	/// Delivers a copy of message (null for a plain launch) to the running instance of the
	/// application with that signature, or starts the application with the message in its
	/// queue. team (may be null) gets the started or running process id when known.
	/// B_LAUNCH_FAILED_APP_NOT_FOUND when no executable is known for the signature,
	/// B_BAD_VALUE for an invalid signature, B_LAUNCH_FAILED when it cannot be started.
	status_t Launch(const char* signature, BMessage* message = nullptr,
		team_id* team = nullptr) const;

	/// Whether an instance of that signature is running and accepting launches.
	bool IsRunning(const char* signature) const;

	/// Names the executable to start for a signature in this process, ahead of the
	/// registry file that running instances write.
	static void kit_RegisterExecutable(const char* signature, const char* path);
};

extern const BRoster* be_roster;
