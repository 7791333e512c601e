#include "app/QuindralApp.h"

#include <utility>

#include "app/QuindralWindow.h"
#include "core/AppSignature.h"
#include "core/JobRequest.h"
#include "kit/app/Message.h"
#include "kit/app/MessageQueue.h"
#include "kit/app/Roster.h"
#include "kit/interface/Font.h"
#include "views/ACompressView.h"

QuindralApp::QuindralApp(std::function<void()> fontConfigRead) : BApplication(kAppSignature)
{
	// This is the instance: fontconfig reads its configuration and opens the fonts while
	// the display connects, the window is made and the settings are read.
	kit::StartFontSetUp({ACompressView::PlainFont(), ACompressView::TitleFont()},
		std::move(fontConfigRead));
	BMessageQueue* queue = MessageQueue();
	std::unique_ptr<BMessage> launch(queue->FindMessage(B_REFS_RECEIVED, 0));
	if (launch)
		queue->RemoveMessage(launch.get());
	if (launch)
		core::JobRequest::CompleteFolder(launch.get());

	QuindralWindow* window = new QuindralWindow(launch.get());
	// A messenger, not a pointer: the window may quit on its own thread at any time.
	fWindow = BMessenger(window);
	window->Show();
}

QuindralApp::~QuindralApp() {}

void QuindralApp::RefsReceived(BMessage* message)
{
	core::JobRequest::CompleteFolder(message);
	BLooper* looper = nullptr;
	if (!fWindow.LockTarget()) {
		fUnhandledRefs.push_back(std::make_unique<BMessage>(*message));
		return;
	}
	fWindow.Target(&looper);
	QuindralWindow* window = dynamic_cast<QuindralWindow*>(looper);
	if (window == nullptr) {
		looper->Unlock();
		fUnhandledRefs.push_back(std::make_unique<BMessage>(*message));
		return;
	}
	window->Compress(message);
	// Activated before the lock goes: once unlocked the window may quit at any moment.
	window->Activate(true);
	window->Unlock();
}

void QuindralApp::HandBackRefs()
{
	// Those still queued when the loop ended were handed on by Run already.
	for (const std::unique_ptr<BMessage>& refs : fUnhandledRefs)
		be_roster->Launch(kAppSignature, refs.get());
	fUnhandledRefs.clear();
}
