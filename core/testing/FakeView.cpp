/*
 * Lets a test thread collect what a job sends to a view. The looper's thread runs Recorder, which
 * sorts messages into the two queues of the shared inbox under its lock and signals arrived; Next
 * and NextProgress wait for that and take from the front. Gone deletes the recorder, while the
 * looper runs on until the destructor quits it.
 */
#include "core/testing/FakeView.h"

#include "core/Messages.h"

namespace core::test {

class FakeView::Recorder : public BHandler {
public:
	explicit Recorder(Inbox& inbox) : BHandler("fake view"), fInbox(inbox) {}

	void MessageReceived(BMessage* message) override
	{
		std::lock_guard<std::mutex> guard(fInbox.lock);
		(message->what == MSG_JOB_PROGRESS ? fInbox.progress : fInbox.messages).push_back(*message);
		// Wakes all waiters, because Next and NextProgress share this condition but wait for
		// different queues.
		fInbox.arrived.notify_all();
	}

private:
	Inbox& fInbox;
};

FakeView::FakeView() : fLooper(new BLooper("fake window")), fRecorder(new Recorder(fInbox))
{
	// The new looper is locked by this thread until it runs.
	fLooper->AddHandler(fRecorder);
	fLooper->Run();
}

FakeView::~FakeView()
{
	Gone();
	fLooper->Lock();
	// Quit needs the looper locked and also deletes it, so no Unlock follows.
	fLooper->Quit();
}

BMessenger FakeView::Messenger() const
{
	return BMessenger(fRecorder, fLooper);
}

bool FakeView::Next(BMessage* message, std::chrono::milliseconds timeout)
{
	std::unique_lock<std::mutex> lock(fInbox.lock);
	if (!fInbox.arrived.wait_for(lock, timeout, [this] { return !fInbox.messages.empty(); }))
		return false;
	*message = fInbox.messages.front();
	fInbox.messages.pop_front();
	return true;
}

bool FakeView::NextProgress(BMessage* message, std::chrono::milliseconds timeout)
{
	std::unique_lock<std::mutex> lock(fInbox.lock);
	if (!fInbox.arrived.wait_for(lock, timeout, [this] { return !fInbox.progress.empty(); }))
		return false;
	*message = fInbox.progress.front();
	fInbox.progress.pop_front();
	return true;
}

size_t FakeView::Pending()
{
	std::lock_guard<std::mutex> guard(fInbox.lock);
	return fInbox.messages.size();
}

void FakeView::Gone()
{
	if (fRecorder == nullptr)
		return;
	// Taking the lock waits out a message being handled, so the recorder is not deleted in the
	// middle of one.
	fLooper->Lock();
	fLooper->RemoveHandler(fRecorder);
	fLooper->Unlock();
	delete fRecorder;
	fRecorder = nullptr;
}

}  // namespace core::test
