#include "kit/app/LaunchSocket.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "kit/app/AppDefs.h"
#include "kit/kernel/OS.h"
#include "kit/kernel/ThreadControl.h"

namespace kit {

namespace {

constexpr char kMagic[4] = {'K', 'L', 'M', '1'};

// Reads exactly size bytes before the deadline.
status_t ReadFully(int fd, char* buffer, size_t size, bigtime_t deadline)
{
	size_t done = 0;
	while (done < size) {
		struct pollfd entry = {fd, POLLIN, 0};
		// A launcher on a kit thread that is killed stops waiting here.
		const bigtime_t left = deadline - system_time();
		const int ready = InterruptiblePoll(&entry, 1, left > 0 ? left : 0);
		if (ready <= 0)
			return ready == 0 ? B_TIMED_OUT : ready;
		const ssize_t got = ::recv(fd, buffer + done, size - done, 0);
		if (got < 0 && (errno == EINTR || errno == EAGAIN))
			continue;
		if (got <= 0)
			return B_BAD_DATA;
		done += size_t(got);
	}
	return B_OK;
}

status_t WriteFully(int fd, const char* data, size_t size)
{
	size_t done = 0;
	while (done < size) {
		const ssize_t sent = ::send(fd, data + done, size - done, MSG_NOSIGNAL);
		if (sent < 0 && errno == EINTR)
			continue;
		if (sent <= 0)
			return B_IO_ERROR;
		done += size_t(sent);
	}
	return B_OK;
}

}  // namespace

bool PeerIsSameUser(int socket)
{
	struct ucred credentials;
	socklen_t length = sizeof credentials;
	if (::getsockopt(socket, SOL_SOCKET, SO_PEERCRED, &credentials, &length) != 0)
		return false;
	return credentials.uid == ::getuid();
}

status_t DeliverLaunch(const std::string& socketPath, const std::string& flattened)
{
	if (flattened.size() > B_MAX_LAUNCH_MESSAGE_SIZE)
		return B_BAD_VALUE;
	sockaddr_un address = {};
	address.sun_family = AF_UNIX;
	if (socketPath.size() >= sizeof address.sun_path)
		return B_NAME_TOO_LONG;
	std::memcpy(address.sun_path, socketPath.c_str(), socketPath.size() + 1);

	Fd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
	if (!fd.IsValid())
		return status_from_errno(errno);
	if (::connect(fd.Get(), reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
		return B_BAD_PORT_ID;
	// Do not hand a message to a listener someone else put there.
	if (!PeerIsSameUser(fd.Get()))
		return B_BAD_PORT_ID;

	std::string request(kMagic, sizeof kMagic);
	const uint32 size = uint32(flattened.size());
	for (int shift = 0; shift < 32; shift += 8)
		request.push_back(char((size >> shift) & 0xff));
	request += flattened;
	if (WriteFully(fd.Get(), request.data(), request.size()) != B_OK)
		return B_BAD_PORT_ID;

	char answer = 0;
	const status_t status = ReadFully(fd.Get(), &answer, 1, system_time() + kLaunchTimeout);
	if (status == B_TIMED_OUT)
		return B_TIMED_OUT;
	if (status != B_OK)
		return B_BAD_PORT_ID;  // closed without answer: treat as gone
	switch (answer) {
		case kLaunchAccepted:
			return B_OK;
		case kLaunchQuitting:
			return B_SHUTTING_DOWN;
		default:
			return B_BAD_VALUE;
	}
}

status_t ReadLaunchRequest(int socket, bigtime_t deadline, std::string* body)
{
	char header[8];
	status_t status = ReadFully(socket, header, sizeof header, deadline);
	if (status != B_OK)
		return status == B_TIMED_OUT ? B_TIMED_OUT : B_BAD_DATA;
	if (std::memcmp(header, kMagic, sizeof kMagic) != 0)
		return B_BAD_DATA;
	uint32 size = 0;
	for (int i = 0; i < 4; i++)
		size |= uint32(uint8(header[4 + i])) << (8 * i);
	if (size > B_MAX_LAUNCH_MESSAGE_SIZE)
		return B_BAD_DATA;
	body->assign(size, '\0');
	status = ReadFully(socket, body->data(), size, deadline);
	if (status != B_OK)
		return status == B_TIMED_OUT ? B_TIMED_OUT : B_BAD_DATA;
	return B_OK;
}

}  // namespace kit
