// The application object: opens the one window at start (with the launch's files, or
// with the settings shown) and turns every later refs message into a job in it.
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "kit/app/Application.h"
#include "kit/app/Messenger.h"

class BMessage;

class QuindralApp : public BApplication {
public:
	/// Builds and shows the window, with the queued launch message as its job when the
	/// program was started with files; that message is taken out of the queue.
	/// fontConfigRead, when given, returns once fontconfig's configuration, which the
	/// program began to read before this, is read: the fonts are set up after it.
	explicit QuindralApp(std::function<void()> fontConfigRead = {});
	~QuindralApp() override;

	/// Completes the request's folder and adds one progress view for it to the window,
	/// which is then brought to the front. When the window has gone (the application is
	/// quitting) the request is kept for HandBackRefs.
	void RefsReceived(BMessage* message) override;

	/// After Run has returned (no launch is accepted any more): hands every refs message
	/// that reached no window back to the roster, which starts a new instance for them.
	/// (Run itself hands on those still queued.)
	void HandBackRefs();

private:
	BMessenger fWindow;
	std::vector<std::unique_ptr<BMessage>> fUnhandledRefs;
};
