#include "kit/app/LaunchSocket.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "kit/app/AppDefs.h"
#include "kit/kernel/OS.h"
#include "kit/kernel/ThreadControl.h"
#include "kit/support/FdIO.h"

namespace kit {

namespace {

constexpr char kInlineMagic[4] = {'K', 'L', 'M', '1'};
constexpr char kDescriptorMagic[4] = {'K', 'L', 'M', 'D'};
// What a memory file must be sealed against, so that the sender cannot change it while
// the instance reads it.
constexpr int kRequiredSeals = F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_WRITE;

bool AddressFor(const std::string& path, sockaddr_un* address)
{
	*address = {};
	address->sun_family = AF_UNIX;
	if (path.size() >= sizeof address->sun_path)
		return false;
	std::memcpy(address->sun_path, path.c_str(), path.size() + 1);
	return true;
}

// Sends all of data, the first piece with the descriptor passed (when not -1).
status_t SendAll(int socket, const char* data, size_t size, int passed)
{
	size_t done = 0;
	while (done < size) {
		iovec piece = {const_cast<char*>(data + done), size - done};
		msghdr header = {};
		header.msg_iov = &piece;
		header.msg_iovlen = 1;
		alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))] = {};
		if (done == 0 && passed >= 0) {
			header.msg_control = control;
			header.msg_controllen = sizeof control;
			cmsghdr* message = CMSG_FIRSTHDR(&header);
			message->cmsg_level = SOL_SOCKET;
			message->cmsg_type = SCM_RIGHTS;
			message->cmsg_len = CMSG_LEN(sizeof(int));
			std::memcpy(CMSG_DATA(message), &passed, sizeof(int));
		}
		const ssize_t sent =
			RetryInterrupted([&] { return ::sendmsg(socket, &header, MSG_NOSIGNAL); });
		if (sent <= 0)
			return B_IO_ERROR;
		done += size_t(sent);
	}
	return B_OK;
}

std::string Header(const char magic[4], uint32 size)
{
	std::string header(magic, 4);
	for (int shift = 0; shift < 32; shift += 8)
		header.push_back(char((size >> shift) & 0xff));
	return header;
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

Fd SealedMemoryFile(const char* name, const std::string& data)
{
	Fd file(::memfd_create(name, MFD_CLOEXEC | MFD_ALLOW_SEALING));
	if (!file.IsValid())
		return Fd();
	if (WriteAll(file.Get(), data.data(), data.size()) != B_OK)
		return Fd();
	if (::fcntl(file.Get(), F_ADD_SEALS, kRequiredSeals | F_SEAL_SEAL) != 0)
		return Fd();
	return file;
}

status_t DeliverLaunch(const std::string& socketPath, const std::string& flattened)
{
	return DeliverLaunch(socketPath, [&]() -> const std::string& { return flattened; });
}

status_t DeliverLaunch(const std::string& socketPath, const FlattenedLaunch& makeFlattened)
{
	sockaddr_un address;
	if (!AddressFor(socketPath, &address))
		return B_NAME_TOO_LONG;

	Fd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
	if (!fd.IsValid())
		return status_from_errno(errno);
	if (RetryInterrupted([&] {
			return ::connect(fd.Get(), reinterpret_cast<sockaddr*>(&address), sizeof address);
		})
		!= 0)
		return B_BAD_PORT_ID;
	// Do not hand a message to a listener someone else put there.
	if (!PeerIsSameUser(fd.Get()))
		return B_BAD_PORT_ID;
	// Made while the instance waits for it: it serves its clients side by side, and
	// gives each far longer than the largest selection takes to make.
	const std::string& flattened = makeFlattened();
	if (flattened.size() > kMaxHandedLaunchMessageSize)
		return B_BAD_VALUE;

	status_t sent;
	if (flattened.size() <= B_MAX_LAUNCH_MESSAGE_SIZE) {
		const std::string request = Header(kInlineMagic, uint32(flattened.size())) + flattened;
		sent = SendAll(fd.Get(), request.data(), request.size(), -1);
	} else {
		Fd file = SealedMemoryFile("launch-message", flattened);
		if (!file.IsValid())
			return status_from_errno(errno);
		const std::string request = Header(kDescriptorMagic, 0);
		sent = SendAll(fd.Get(), request.data(), request.size(), file.Get());
	}
	// An instance that refuses early may have closed its end while we sent: its answer,
	// if any, is still to be read. Either way it then sees the request end.
	if (sent != B_OK)
		::shutdown(fd.Get(), SHUT_WR);
	char answer = 0;
	for (;;) {
		struct pollfd entry = {fd.Get(), POLLIN, 0};
		// No time limit: a live instance answers from a loop of its own, and one that ends
		// closes the connection. A launcher on a kit thread that is killed stops here.
		if (InterruptiblePoll(&entry, 1, B_INFINITE_TIMEOUT) < 0)
			return B_BAD_PORT_ID;
		const ssize_t got = RetryInterrupted([&] { return ::recv(fd.Get(), &answer, 1, 0); });
		if (got < 0 && errno == EAGAIN)
			continue;
		if (got != 1)
			return B_BAD_PORT_ID;  // closed without an answer
		break;
	}
	switch (answer) {
		case kLaunchAccepted: return B_OK;
		case kLaunchQuitting: return B_SHUTTING_DOWN;
		default: return B_BAD_VALUE;
	}
}

bool IsListening(const std::string& socketPath)
{
	sockaddr_un address;
	if (!AddressFor(socketPath, &address))
		return false;
	Fd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
	if (!fd.IsValid())
		return false;
	// A full backlog (EAGAIN) still means a listener.
	return ::connect(fd.Get(), reinterpret_cast<sockaddr*>(&address), sizeof address) == 0
		|| errno == EAGAIN;
}

LaunchRequestReader::State LaunchRequestReader::Fail()
{
	fPassed.Reset();
	fBody.clear();
	return fState = State::kBad;
}

LaunchRequestReader::State LaunchRequestReader::TakeHeader()
{
	uint32 size = 0;
	for (int i = 0; i < 4; i++)
		size |= uint32(uint8(fHeader[4 + i])) << (8 * i);
	if (std::memcmp(fHeader, kInlineMagic, 4) == 0) {
		// A descriptor has no place in the inline form.
		if (size > B_MAX_LAUNCH_MESSAGE_SIZE || fPassed.IsValid())
			return Fail();
		fBody.assign(size, '\0');
		return size == 0 ? (fState = State::kComplete) : State::kReading;
	}
	if (std::memcmp(fHeader, kDescriptorMagic, 4) == 0 && size == 0) {
		fInline = false;
		return State::kReading;
	}
	return Fail();
}

LaunchRequestReader::State LaunchRequestReader::ReadPassedFile()
{
	// Anything else than a sealed memory file of a sensible size is refused: a pipe would
	// block the read, a file that can change would change under the reader.
	struct stat st;
	if (!fPassed.IsValid() || ::fstat(fPassed.Get(), &st) != 0 || !S_ISREG(st.st_mode)
		|| st.st_size <= 0 || size_t(st.st_size) > kMaxHandedLaunchMessageSize)
		return Fail();
	const int seals = ::fcntl(fPassed.Get(), F_GET_SEALS);
	if (seals < 0 || (seals & kRequiredSeals) != kRequiredSeals)
		return Fail();
	fBody.assign(size_t(st.st_size), '\0');
	if (ReadAllAt(fPassed.Get(), fBody.data(), fBody.size(), 0) != B_OK)
		return Fail();
	fPassed.Reset();
	return fState = State::kComplete;
}

LaunchRequestReader::State LaunchRequestReader::ReadFrom(int socket)
{
	while (fState == State::kReading) {
		char* target;
		size_t wanted;
		if (fHeaderDone < sizeof fHeader) {
			target = fHeader + fHeaderDone;
			wanted = sizeof fHeader - fHeaderDone;
		} else if (fInline) {
			target = fBody.data() + fBodyDone;
			wanted = fBody.size() - fBodyDone;
		} else {
			// The descriptor came with the header; nothing more is to be read.
			return ReadPassedFile();
		}
		iovec piece = {target, wanted};
		msghdr header = {};
		header.msg_iov = &piece;
		header.msg_iovlen = 1;
		alignas(cmsghdr) char control[CMSG_SPACE(4 * sizeof(int))];
		header.msg_control = control;
		header.msg_controllen = sizeof control;
		const ssize_t got = RetryInterrupted(
			[&] { return ::recvmsg(socket, &header, MSG_CMSG_CLOEXEC | MSG_DONTWAIT); });
		if (got < 0 && errno == EAGAIN)
			return fState;
		// Descriptors are taken (and closed if unwanted) before anything else is judged.
		int passedCount = 0;
		for (cmsghdr* message = CMSG_FIRSTHDR(&header); message;
			 message = CMSG_NXTHDR(&header, message)) {
			if (message->cmsg_level != SOL_SOCKET || message->cmsg_type != SCM_RIGHTS)
				continue;
			const size_t count = (message->cmsg_len - CMSG_LEN(0)) / sizeof(int);
			for (size_t i = 0; i < count; i++) {
				int passed;
				std::memcpy(&passed, CMSG_DATA(message) + i * sizeof(int), sizeof passed);
				Fd received(passed);  // closed here unless it is the one kept
				if (!fPassed.IsValid() && passedCount == 0)
					fPassed = std::move(received);
				passedCount++;
			}
		}
		if (passedCount > 1 || (header.msg_flags & MSG_CTRUNC) != 0)
			return Fail();
		if (got <= 0)
			return Fail();  // closed early, or an error
		if (fHeaderDone < sizeof fHeader) {
			fHeaderDone += size_t(got);
			if (fHeaderDone == sizeof fHeader && TakeHeader() != State::kReading)
				return fState;
		} else {
			fBodyDone += size_t(got);
			if (fPassed.IsValid())
				return Fail();
			if (fBodyDone == fBody.size())
				fState = State::kComplete;
		}
	}
	return fState;
}

}  // namespace kit
