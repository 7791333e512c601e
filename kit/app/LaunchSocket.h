// The launch socket's protocol. A launcher connects to the instance's Unix socket, sends
// "KLM1", a 32-bit little-endian length and that many bytes of flattened message (length 0:
// only asks whether the instance accepts launches), and reads one byte back: 'A' accepted,
// 'Q' the instance is quitting and accepts no more, 'E' the request was refused. Both
// sides accept only a peer of their own user id.
#pragma once

#include <string>

#include "kit/kernel/Fd.h"
#include "kit/support/SupportDefs.h"

namespace kit {

enum : char {
	kLaunchAccepted = 'A',
	kLaunchQuitting = 'Q',
	kLaunchRefused = 'E',
};

/// How long either side waits for the other before giving up, in microseconds.
inline constexpr bigtime_t kLaunchTimeout = 5000000;

/// Sends a launch request to the socket. B_OK when accepted; B_SHUTTING_DOWN when the
/// instance is quitting; B_BAD_VALUE when it refused the request; B_BAD_PORT_ID when no
/// instance listens (or the peer is not ours); B_TIMED_OUT when it did not answer.
status_t DeliverLaunch(const std::string& socketPath, const std::string& flattened);

/// Whether the peer of a connected Unix socket runs as this user.
bool PeerIsSameUser(int socket);

/// Reads a request from a connected client until deadline (system_time). B_OK with the
/// body (empty for a query); B_BAD_DATA for a malformed or oversized request;
/// B_TIMED_OUT for a silent peer.
status_t ReadLaunchRequest(int socket, bigtime_t deadline, std::string* body);

}  // namespace kit
