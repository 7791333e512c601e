// A handler in a running looper that stands in for a progress view in job tests.
#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>

#include "kit/app/Handler.h"
#include "kit/app/Looper.h"
#include "kit/app/Message.h"
#include "kit/app/Messenger.h"

namespace core::test {

/// Records every message it receives, progress reports (MSG_JOB_PROGRESS) apart from the
/// others, since they come at the sampler's pace between them. Gone() removes it from its looper and deletes it,
/// as a view leaves its window; messengers to it then fail.
class FakeView {
public:
	FakeView();
	~FakeView();
	FakeView(const FakeView&) = delete;
	FakeView& operator=(const FakeView&) = delete;

	BMessenger Messenger() const;
	/// Waits for the next message; false when none came within timeout.
	bool Next(BMessage* message, std::chrono::milliseconds timeout = std::chrono::seconds(20));
	/// Waits for the next progress report; false when none came within timeout.
	bool NextProgress(BMessage* message,
		std::chrono::milliseconds timeout = std::chrono::seconds(20));
	/// Messages received and not yet taken by Next.
	size_t Pending();
	void Gone();

private:
	class Recorder;
	struct Inbox {
		std::mutex lock;
		std::condition_variable arrived;
		std::deque<BMessage> messages;
		std::deque<BMessage> progress;
	};
	Inbox fInbox;
	BLooper* fLooper;
	Recorder* fRecorder;
};

}  // namespace core::test
