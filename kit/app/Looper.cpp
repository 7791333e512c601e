#include "kit/app/Looper.h"

#include <algorithm>
#include <map>
#include <mutex>

#include "kit/app/AppDefs.h"
#include "kit/app/HandlerTable.h"
#include "kit/app/LooperPort.h"
#include "kit/app/Message.h"
#include "kit/app/ReplyRoute.h"
#include "kit/kernel/ThreadControl.h"

namespace {

// Thrown by Quit() on the looper's own thread and caught by its loop, which then deletes
// the looper: Quit() there must not return into code of an object being deleted.
struct QuitUnwind {};

std::mutex sThreadLoopersLock;
std::map<thread_id, int32> sThreadLoopers;

void SetThreadLooper(thread_id thread, int32 looperToken)
{
	std::lock_guard<std::mutex> guard(sThreadLoopersLock);
	if (looperToken < 0)
		sThreadLoopers.erase(thread);
	else
		sThreadLoopers[thread] = looperToken;
}

}  // namespace

BLooper::BLooper(const char* name, int32 priority)
	: BHandler(name), fPort(std::make_shared<kit::LooperPort>()), fPriority(priority)
{
	kit::HandlerTable::Default().SetPort(kit_Token(), this, fPort);
	fHandlers.push_back(this);
	BHandler::SetLooper(this);
	// Locked by its maker until Run, so that the thread that builds a looper can go on
	// setting it up (handlers, views) before the loop takes its first message.
	fPort->lock.Acquire(B_INFINITE_TIMEOUT);
}

BLooper::~BLooper()
{
	if (!fPort->lock.HeldByCaller())
		fPort->lock.Acquire(B_INFINITE_TIMEOUT);
	// Close first: late senders then get B_BAD_PORT_ID and lockers fail, not wait.
	fPort->lock.Close();
	fPort->queue.kit_Close();
	kit::HandlerTable& table = kit::HandlerTable::Default();
	for (BHandler* handler : fHandlers) {
		if (handler != this) {
			handler->fLooper = nullptr;
			table.SetLooper(handler->kit_Token(), -1);
		}
	}
	fHandlers.clear();
	fCurrentMessage.reset();
	// Our own entry goes now so that resolution fails before the object is freed.
	fLooper = nullptr;
	table.SetLooper(kit_Token(), -1);
	table.SetPort(kit_Token(), nullptr, {});
	fPort->lock.ReleaseAll();
}

status_t BLooper::PostMessage(uint32 command)
{
	BMessage message(command);
	return PostTo(&message, nullptr, nullptr);
}

status_t BLooper::PostMessage(BMessage* message)
{
	return PostTo(message, nullptr, nullptr);
}

status_t BLooper::PostMessage(uint32 command, BHandler* handler, BHandler* replyTo)
{
	BMessage message(command);
	return PostTo(&message, handler, replyTo);
}

status_t BLooper::PostMessage(BMessage* message, BHandler* handler, BHandler* replyTo)
{
	return PostTo(message, handler, replyTo);
}

status_t BLooper::PostTo(BMessage* message, BHandler* handler, BHandler* replyTo)
{
	if (!message)
		return B_BAD_VALUE;
	int32 target = B_PREFERRED_TOKEN;
	if (handler) {
		if (kit::HandlerTable::Default().LooperOf(handler->kit_Token()) != kit_Token())
			return B_BAD_HANDLER;
		target = handler->kit_Token();
	}
	auto copy = std::make_unique<BMessage>(*message);
	MessageDelivery::Prepare(*copy, replyTo, false);
	return fPort->queue.kit_Add(copy.release(), target);
}

void BLooper::DispatchMessage(BMessage* message, BHandler* handler)
{
	if (!message || !handler)
		return;
	if (message->what == B_QUIT_REQUESTED && handler == this) {
		if (QuitRequested())
			Quit();
		return;
	}
	handler->MessageReceived(message);
}

void BLooper::MessageReceived(BMessage* message)
{
	BHandler::MessageReceived(message);
}

BMessage* BLooper::CurrentMessage() const
{
	return fCurrentMessage.get();
}

BMessage* BLooper::DetachCurrentMessage()
{
	return fCurrentMessage.release();
}

void BLooper::AddHandler(BHandler* handler)
{
	if (!handler || handler->fLooper)
		return;
	fHandlers.push_back(handler);
	handler->SetLooper(this);
}

bool BLooper::RemoveHandler(BHandler* handler)
{
	if (!handler || handler == this || handler->fLooper != this)
		return false;
	fHandlers.erase(std::remove(fHandlers.begin(), fHandlers.end(), handler), fHandlers.end());
	handler->SetLooper(nullptr);
	if (fPreferred == handler)
		fPreferred = nullptr;
	return true;
}

int32 BLooper::CountHandlers() const
{
	return int32(fHandlers.size());
}

BHandler* BLooper::HandlerAt(int32 index) const
{
	if (index < 0 || size_t(index) >= fHandlers.size())
		return nullptr;
	return fHandlers[size_t(index)];
}

int32 BLooper::IndexOf(BHandler* handler) const
{
	auto it = std::find(fHandlers.begin(), fHandlers.end(), handler);
	return it == fHandlers.end() ? -1 : int32(it - fHandlers.begin());
}

BHandler* BLooper::PreferredHandler() const
{
	return fPreferred ? fPreferred : const_cast<BLooper*>(this);
}

void BLooper::SetPreferredHandler(BHandler* handler)
{
	fPreferred = handler && handler->fLooper == this ? handler : nullptr;
}

thread_id BLooper::Run()
{
	if (fRunCalled)
		return B_BAD_VALUE;
	// A loop that nothing can wake would take messages and never run them.
	if (fPort->queue.kit_WakeFD() < 0)
		return B_NO_MORE_FDS;
	fRunCalled = true;
	const thread_id thread = spawn_thread(ThreadEntry, Name() ? Name() : "looper", fPriority, this);
	if (thread < 0) {
		fRunCalled = false;
		return thread;
	}
	fThread = thread;
	fPort->loopThread = thread;
	// Give up the lock taken in the constructor so the loop can dispatch.
	fPort->lock.Release();
	const status_t status = resume_thread(thread);
	return status == B_OK ? thread : status;
}

int32 BLooper::ThreadEntry(void* data)
{
	BLooper* looper = static_cast<BLooper*>(data);
	// The port outlives the looper: the end report below comes after a possible delete.
	std::shared_ptr<kit::LooperPort> port = looper->fPort;
	const thread_id self = find_thread(nullptr);
	SetThreadLooper(self, looper->kit_Token());
	try {
		looper->RunTurns();
	} catch (const QuitUnwind&) {
		SetThreadLooper(self, -1);
		delete looper;
		port->MarkLoopEnded();
		return 0;
	} catch (...) {
		// Killed (or a hook threw): free the lock so other threads are not stuck on it.
		SetThreadLooper(self, -1);
		port->lock.ReleaseAll();
		port->MarkLoopEnded();
		throw;
	}
	SetThreadLooper(self, -1);
	// Quit from another thread waits for this, then deletes the looper.
	port->MarkLoopEnded();
	return 0;
}

void BLooper::RunTurns()
{
	kit::LooperPort& port = *fPort;
	for (;;) {
		if (port.ending)
			return;
		if (port.queue.IsEmpty()) {
			if (port.lock.Acquire(B_INFINITE_TIMEOUT) != B_OK)
				return;
			if (!port.ending)
				kit_BeforeWait();
			port.lock.Release();
			port.queue.kit_ClearWake();
			// Anything posted after the clear makes the descriptor readable again.
			if (!port.queue.IsEmpty() || port.ending)
				continue;
			kit::InterruptibleWaitReadable(port.queue.kit_WakeFD(), B_INFINITE_TIMEOUT);
			continue;
		}
		// Take the lock before the message, so a thread holding the lock sees the whole
		// queue.
		if (port.lock.Acquire(B_INFINITE_TIMEOUT) != B_OK)
			return;
		if (port.ending) {
			port.lock.Release();
			return;
		}
		int32 token = B_PREFERRED_TOKEN;
		std::unique_ptr<BMessage> message(port.queue.kit_Next(&token));
		if (message) {
			DispatchQueued(std::move(message), token);
			kit_AfterDispatch();
		}
		port.lock.Release();
	}
}

void BLooper::DispatchQueued(std::unique_ptr<BMessage> message, int32 handlerToken)
{
	BHandler* handler = handlerToken == B_PREFERRED_TOKEN
		? PreferredHandler()
		: kit::HandlerTable::Default().HandlerIn(handlerToken, kit_Token());
	// Its target has gone or left this looper: dropped.
	if (!handler)
		return;
	std::unique_ptr<BMessage> outer = std::move(fCurrentMessage);
	fCurrentMessage = std::move(message);
	DispatchMessage(fCurrentMessage.get(), handler);
	fCurrentMessage = std::move(outer);
}

void BLooper::kit_RunLoop()
{
	const thread_id self = find_thread(nullptr);
	fRunCalled = true;
	fThread = self;
	fPort->loopThread = self;
	SetThreadLooper(self, kit_Token());
	// The loop takes the lock per message; the maker's hold would starve other threads.
	fPort->lock.ReleaseAll();
	try {
		RunTurns();
	} catch (const QuitUnwind&) {
		fPort->lock.ReleaseAll();
	} catch (...) {
		SetThreadLooper(self, -1);
		fPort->lock.ReleaseAll();
		fPort->MarkLoopEnded();
		throw;
	}
	SetThreadLooper(self, -1);
	fPort->MarkLoopEnded();
}

void BLooper::kit_EndLoop()
{
	fPort->ending = true;
	fPort->queue.kit_Wake();
}

void BLooper::Quit()
{
	if (fRunCalled && fThread == find_thread(nullptr)) {
		fPort->ending = true;
		throw QuitUnwind{};
	}
	if (!fPort->lock.HeldByCaller() && fPort->lock.Acquire(B_INFINITE_TIMEOUT) != B_OK)
		return;
	std::shared_ptr<kit::LooperPort> port = fPort;
	if (fRunCalled) {
		kit_EndLoop();
		const int32 levels = port->lock.ReleaseAll();
		{
			std::unique_lock<std::mutex> lock(port->endMutex);
			kit::InterruptibleWait(port->endCond, lock, B_INFINITE_TIMEOUT,
				[&] { return port->loopEnded; });
		}
		port->lock.Reacquire(levels);
	}
	delete this;
}

bool BLooper::QuitRequested()
{
	return true;
}

thread_id BLooper::Thread() const
{
	return fThread;
}

bool BLooper::Lock()
{
	return fPort->lock.Acquire(B_INFINITE_TIMEOUT) == B_OK;
}

status_t BLooper::LockWithTimeout(bigtime_t timeout)
{
	return fPort->lock.Acquire(timeout);
}

void BLooper::Unlock()
{
	fPort->lock.Release();
}

bool BLooper::IsLocked() const
{
	return fPort->lock.HeldByCaller();
}

thread_id BLooper::LockingThread() const
{
	return fPort->lock.Owner();
}

int32 BLooper::CountLocks() const
{
	return fPort->lock.Count();
}

BMessageQueue* BLooper::MessageQueue() const
{
	return &fPort->queue;
}

BLooper* BLooper::LooperForThread(thread_id thread)
{
	int32 token = -1;
	{
		std::lock_guard<std::mutex> guard(sThreadLoopersLock);
		auto it = sThreadLoopers.find(thread);
		if (it == sThreadLoopers.end())
			return nullptr;
		token = it->second;
	}
	return kit::HandlerTable::Default().LooperFor(token);
}

void BLooper::kit_AfterDispatch() {}

void BLooper::kit_BeforeWait() {}
