// The launch socket's protocol (docs/roster.md). A launcher connects to the instance's Unix
// socket and sends one request:
//   "KLM1", a 32-bit little-endian length and that many bytes of flattened message (length
//   0 only asks whether the instance accepts launches), or
//   "KLMD" and a length of 0, with a sealed memory file holding the flattened message passed
//   alongside (SCM_RIGHTS): the form for messages too large to send inline.
// It reads one byte back: 'A' accepted, 'Q' the instance is quitting and accepts no more,
// 'E' the request was refused. Both sides accept only a peer of their own user id.
#pragma once

#include <functional>
#include <string>

#include "kit/support/Fd.h"
#include "kit/support/SupportDefs.h"

namespace kit {

enum : char {
	kLaunchAccepted = 'A',
	kLaunchQuitting = 'Q',
	kLaunchRefused = 'E',
};

/// Largest flattened message a launch hands over in a memory file. A selection comes from a
/// command line or a file manager's list, which the system bounds at ARG_MAX (2 MiB unless
/// the stack limit is raised); flattened as refs, that is at most some tens of MiB.
inline constexpr size_t kMaxHandedLaunchMessageSize = 64 << 20;

/// The flattened message of a launch, asked for only once an instance of ours has taken the
/// connection (again at each later attempt, for the same message): a start that finds none,
/// and so becomes the instance, never makes it.
using FlattenedLaunch = std::function<const std::string&()>;

/// Sends a launch request to the socket and waits for the answer for as long as the
/// connection stays open: an instance that ends closes it. B_OK when accepted;
/// B_SHUTTING_DOWN when the instance is quitting; B_BAD_VALUE when it refused the request
/// or the message is larger than kMaxHandedLaunchMessageSize; B_BAD_PORT_ID when no
/// instance listens, the peer is not ours, or it closed without an answer.
status_t DeliverLaunch(const std::string& socketPath, const FlattenedLaunch& flattened);

/// The same for a message already flattened (empty: a query).
status_t DeliverLaunch(const std::string& socketPath, const std::string& flattened);

/// Whether something listens on the socket now (a connection would be taken), without
/// sending or waiting for anything.
bool IsListening(const std::string& socketPath);

/// Whether the peer of a connected Unix socket runs as this user.
bool PeerIsSameUser(int socket);

/// A sealed, close-on-exec memory file holding data; invalid on failure.
Fd SealedMemoryFile(const char* name, const std::string& data);

/// One client's request as it arrives in pieces on a non-blocking socket.
class LaunchRequestReader {
public:
	enum class State {
		kReading,  ///< more is to come
		kComplete,  ///< Body() holds the flattened message (empty for a query)
		kBad,  ///< malformed, oversized, closed early, or a bad memory file
	};

	/// Reads what the socket holds now (and any descriptor passed with it).
	State ReadFrom(int socket);
	const std::string& Body() const { return fBody; }

private:
	State Fail();
	State TakeHeader();
	State ReadPassedFile();

	char fHeader[8];
	size_t fHeaderDone = 0;
	bool fInline = true;
	size_t fBodyDone = 0;
	std::string fBody;
	Fd fPassed;
	State fState = State::kReading;
};

}  // namespace kit
