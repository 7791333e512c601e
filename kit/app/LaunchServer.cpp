#include "kit/app/LaunchServer.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>

#include "kit/app/LaunchClaim.h"
#include "kit/app/Message.h"
#include "kit/support/FdIO.h"

namespace kit {

namespace {

// How long one client may take over its request. A launcher sends it at once; a silent
// peer only costs a descriptor until then, since clients are served side by side.
constexpr bigtime_t kClientTimeout = 2000000;
// Clients served at once. When more wait, the one closest to its deadline makes room: a
// launcher that has not sent its request by then is most likely no launcher.
constexpr size_t kMaxClients = 128;

void SendAnswer(int socket, char answer)
{
	[[maybe_unused]] ssize_t sent = ::send(socket, &answer, 1, MSG_NOSIGNAL | MSG_DONTWAIT);
}

// A waiting connection, or invalid with errno set (EAGAIN when none waits).
Fd Accept(int listener)
{
	return Fd(RetryInterrupted(
		[&] { return ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK); }));
}

}  // namespace

status_t LaunchServer::Start(const LaunchPaths& paths, Fd instanceLock, BMessenger target,
	std::unique_ptr<LaunchServer>* server)
{
	sockaddr_un address = {};
	address.sun_family = AF_UNIX;
	if (paths.socket.size() >= sizeof address.sun_path)
		return B_NAME_TOO_LONG;
	std::memcpy(address.sun_path, paths.socket.c_str(), paths.socket.size() + 1);

	Fd listener(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
	if (!listener.IsValid())
		return status_from_errno(errno);
	// With the instance lock held nobody else listens: a socket file left is a dead or a
	// closed instance's.
	struct stat st;
	if (::lstat(paths.socket.c_str(), &st) == 0) {
		if (!S_ISSOCK(st.st_mode))
			return B_FILE_EXISTS;
		::unlink(paths.socket.c_str());
	}
	const mode_t mask = ::umask(077);
	const int bound = ::bind(listener.Get(), reinterpret_cast<sockaddr*>(&address), sizeof address);
	::umask(mask);
	if (bound != 0 || ::listen(listener.Get(), SOMAXCONN) != 0)
		return status_from_errno(errno);

	std::unique_ptr<LaunchServer> made(
		new LaunchServer(paths, target, std::move(listener), std::move(instanceLock)));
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

LaunchServer::LaunchServer(LaunchPaths paths, BMessenger target, Fd listener, Fd instanceLock)
	: fPaths(std::move(paths)),
	  fTarget(target),
	  fListener(std::move(listener)),
	  fInstanceLock(std::move(instanceLock)),
	  fStop(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK))
{
}

LaunchServer::~LaunchServer()
{
	Close();
}

void LaunchServer::Close()
{
	std::lock_guard<std::mutex> closing(fCloseLock);
	if (fClosed)
		return;
	fClosed = true;
	{
		std::lock_guard<std::mutex> guard(fAcceptLock);
		fAccepting = false;
	}
	if (fThread.joinable()) {
		const uint64_t one = 1;
		[[maybe_unused]] ssize_t written = ::write(fStop.Get(), &one, sizeof one);
		fThread.join();
	}
	// Everyone already waiting is taken in, then nobody more can connect, and only then
	// does anyone hear 'Q': a launcher that hears it finds the listener gone and waits for
	// the lock, instead of asking again.
	std::vector<Fd> waiting;
	if (fListener.IsValid()) {
		for (;;) {
			Fd client = Accept(fListener.Get());
			if (!client.IsValid() && errno == ECONNABORTED)
				continue;
			if (!client.IsValid())
				break;
			if (PeerIsSameUser(client.Get()))
				waiting.push_back(std::move(client));
		}
		fListener.Reset();
	}
	for (const Fd& client : waiting)
		SendAnswer(client.Get(), kLaunchQuitting);
	for (const std::unique_ptr<Client>& client : fClients)
		SendAnswer(client->socket.Get(), kLaunchQuitting);
	waiting.clear();
	fClients.clear();
	// Nobody binds while we hold the instance lock, so the file, if it is the one we made,
	// is still ours to remove.
	struct stat st;
	if (fInode != 0 && ::lstat(fPaths.socket.c_str(), &st) == 0 && st.st_dev == fDevice
		&& st.st_ino == fInode)
		::unlink(fPaths.socket.c_str());
	ReleaseLock(fInstanceLock);
}

void LaunchServer::Serve()
{
	std::vector<pollfd> entries;
	std::vector<Client*> polled;
	for (;;) {
		entries.clear();
		polled.clear();
		entries.push_back({fStop.Get(), POLLIN, 0});
		entries.push_back({fListener.Get(), POLLIN, 0});
		bigtime_t earliest = B_INFINITE_TIMEOUT;
		for (const std::unique_ptr<Client>& client : fClients) {
			if (client->parked)
				continue;
			entries.push_back({client->socket.Get(), POLLIN, 0});
			polled.push_back(client.get());
			if (earliest == B_INFINITE_TIMEOUT || client->deadline < earliest)
				earliest = client->deadline;
		}
		int timeout = -1;
		if (earliest != B_INFINITE_TIMEOUT) {
			const bigtime_t left = earliest - system_time();
			timeout = left <= 0 ? 0 : int(std::min<bigtime_t>((left + 999) / 1000, INT_MAX));
		}
		const int ready = ::poll(entries.data(), entries.size(), timeout);
		if (ready < 0 && errno != EINTR && errno != ENOMEM)
			return;
		if (entries[0].revents != 0)
			return;

		std::vector<Client*> done;
		for (size_t i = 0; i < polled.size(); i++) {
			if (ready > 0 && entries[2 + i].revents != 0 && ReadClient(*polled[i]))
				done.push_back(polled[i]);
		}
		const bigtime_t now = system_time();
		for (Client* client : polled) {
			// Silent past its deadline: dropped without an answer.
			if (!client->parked && client->deadline <= now
				&& std::find(done.begin(), done.end(), client) == done.end())
				done.push_back(client);
		}
		std::erase_if(fClients, [&](const std::unique_ptr<Client>& client) {
			return std::find(done.begin(), done.end(), client.get()) != done.end();
		});
		if (ready > 0 && (entries[1].revents & POLLIN) != 0)
			AcceptWaiting();
	}
}

void LaunchServer::AcceptWaiting()
{
	for (;;) {
		Fd socket = Accept(fListener.Get());
		if (!socket.IsValid()) {
			if (errno == ECONNABORTED)
				continue;
			return;
		}
		// Another user's process gets no answer at all.
		if (!PeerIsSameUser(socket.Get()))
			continue;
		if (fClients.size() >= kMaxClients) {
			auto oldest = fClients.end();
			for (auto each = fClients.begin(); each != fClients.end(); ++each) {
				if (!(*each)->parked
					&& (oldest == fClients.end() || (*each)->deadline < (*oldest)->deadline))
					oldest = each;
			}
			if (oldest == fClients.end())
				return;  // all parked for Close: the rest wait in the backlog
			fClients.erase(oldest);
		}
		auto client = std::make_unique<Client>();
		client->socket = std::move(socket);
		client->deadline = system_time() + kClientTimeout;
		// Most launchers have sent their request by now.
		if (!ReadClient(*client))
			fClients.push_back(std::move(client));
	}
}

bool LaunchServer::ReadClient(Client& client)
{
	switch (client.reader.ReadFrom(client.socket.Get())) {
		case LaunchRequestReader::State::kReading: return false;
		case LaunchRequestReader::State::kBad:
			SendAnswer(client.socket.Get(), kLaunchRefused);
			return true;
		case LaunchRequestReader::State::kComplete: break;
	}
	const char answer = Answer(client.reader.Body());
	if (answer == 0) {
		// Not taken because the instance is quitting: Close answers once its listener has
		// gone.
		client.parked = true;
		return false;
	}
	SendAnswer(client.socket.Get(), answer);
	return true;
}

char LaunchServer::Answer(const std::string& body)
{
	auto message = std::make_unique<BMessage>();
	if (!body.empty() && message->Unflatten(body.data(), ssize_t(body.size())) != B_OK)
		return kLaunchRefused;
	std::lock_guard<std::mutex> guard(fAcceptLock);
	if (!fAccepting)
		return 0;
	if (body.empty())
		return kLaunchAccepted;
	return fTarget.kit_Deliver(message.release()) == B_OK ? kLaunchAccepted : 0;
}

}  // namespace kit
