#include "kit/app/LaunchServer.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "kit/app/LaunchSocket.h"
#include "kit/app/Message.h"

namespace kit {

namespace {

// Long enough for a launcher on a loaded machine; short enough that a silent peer
// delays the next launcher only briefly.
constexpr bigtime_t kClientTimeout = 2000000;

}  // namespace

status_t LaunchServer::Start(const LaunchPaths& paths, BMessenger target,
	std::unique_ptr<LaunchServer>* server)
{
	sockaddr_un address = {};
	address.sun_family = AF_UNIX;
	if (paths.socket.size() >= sizeof address.sun_path)
		return B_NAME_TOO_LONG;
	std::memcpy(address.sun_path, paths.socket.c_str(), paths.socket.size() + 1);

	Fd listener(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
	if (!listener.IsValid())
		return status_from_errno(errno);
	// Under the lock file nobody else binds now: an existing file is a dead or quitting
	// instance's, and a quitting one keeps serving its clients on the old inode.
	struct stat st;
	if (::lstat(paths.socket.c_str(), &st) == 0) {
		if (!S_ISSOCK(st.st_mode))
			return B_FILE_EXISTS;
		::unlink(paths.socket.c_str());
	}
	const mode_t mask = ::umask(077);
	const int bound = ::bind(listener.Get(), reinterpret_cast<sockaddr*>(&address), sizeof address);
	::umask(mask);
	if (bound != 0 || ::listen(listener.Get(), 128) != 0)
		return status_from_errno(errno);

	std::unique_ptr<LaunchServer> made(new LaunchServer(paths, target, std::move(listener)));
	if (::lstat(paths.socket.c_str(), &st) == 0) {
		made->fDevice = st.st_dev;
		made->fInode = st.st_ino;
	}
	if (!made->fStop.IsValid())
		return B_NO_MORE_FDS;
	made->fThread = std::thread([raw = made.get()] { raw->Serve(); });
	*server = std::move(made);
	return B_OK;
}

LaunchServer::LaunchServer(LaunchPaths paths, BMessenger target, Fd listener)
	: fPaths(std::move(paths)),
	  fTarget(target),
	  fListener(std::move(listener)),
	  fStop(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK))
{
}

LaunchServer::~LaunchServer()
{
	SetAccepting(false);
	if (fThread.joinable()) {
		const uint64_t one = 1;
		[[maybe_unused]] ssize_t written = ::write(fStop.Get(), &one, sizeof one);
		fThread.join();
	}
	// A newer instance may have replaced our socket file: remove it only while it is ours,
	// checked under the lock that binding takes.
	Fd lock(::open(fPaths.lock.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600));
	if (lock.IsValid())
		::flock(lock.Get(), LOCK_EX);
	struct stat st;
	if (::lstat(fPaths.socket.c_str(), &st) == 0 && st.st_dev == fDevice && st.st_ino == fInode)
		::unlink(fPaths.socket.c_str());
	fListener.Reset();
}

void LaunchServer::SetAccepting(bool accepting)
{
	std::lock_guard<std::mutex> guard(fAcceptLock);
	fAccepting = accepting;
}

bool LaunchServer::IsAccepting() const
{
	std::lock_guard<std::mutex> guard(fAcceptLock);
	return fAccepting;
}

void LaunchServer::Serve()
{
	for (;;) {
		struct pollfd entries[2] = {{fListener.Get(), POLLIN, 0}, {fStop.Get(), POLLIN, 0}};
		if (::poll(entries, 2, -1) < 0) {
			if (errno == EINTR)
				continue;
			return;
		}
		if (entries[1].revents)
			return;
		if (!(entries[0].revents & POLLIN))
			continue;
		Fd client(::accept4(fListener.Get(), nullptr, nullptr, SOCK_CLOEXEC));
		if (client.IsValid())
			HandleClient(client.Get());
	}
}

void LaunchServer::HandleClient(int client)
{
	// Another user's process gets no answer at all.
	if (!PeerIsSameUser(client))
		return;
	std::string body;
	char answer = kLaunchRefused;
	const status_t status = ReadLaunchRequest(client, system_time() + kClientTimeout, &body);
	if (status == B_OK) {
		auto message = std::make_unique<BMessage>();
		if (!body.empty() && message->Unflatten(body.data(), ssize_t(body.size())) != B_OK)
			message.reset();
		if (message || body.empty()) {
			std::lock_guard<std::mutex> guard(fAcceptLock);
			if (!fAccepting)
				answer = kLaunchQuitting;
			else if (body.empty())
				answer = kLaunchAccepted;
			else
				answer = fTarget.kit_Deliver(message.release()) == B_OK ? kLaunchAccepted
																		: kLaunchQuitting;
		}
	} else if (status == B_TIMED_OUT) {
		return;
	}
	[[maybe_unused]] ssize_t sent = ::send(client, &answer, 1, MSG_NOSIGNAL);
}

}  // namespace kit
