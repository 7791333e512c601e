// An application instance for the roster tests. It appends one line per event to the file
// named by KIT_PROBE_LOG: "<pid> queued <n>" in its constructor (refs messages already in
// its queue), "<pid> refs <leaf>,<leaf>..." per refs message, "<pid> ready" at ReadyToRun,
// "<pid> relaunch" when a plain start finds it running.
// A "HOLD" message keeps it busy for a second. A B_QUIT_REQUESTED delivered by a launch ends it; with KIT_PROBE_SLOW_QUIT set, it
// takes a second and a half to agree, as a window asking its jobs would.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "kit/app/Application.h"
#include "kit/app/Message.h"

namespace {

void Log(const std::string& line)
{
	const char* path = std::getenv("KIT_PROBE_LOG");
	if (!path)
		return;
	if (FILE* file = std::fopen(path, "a")) {
		std::fprintf(file, "%d %s\n", int(::getpid()), line.c_str());
		std::fclose(file);
	}
}

class Probe : public BApplication {
public:
	Probe() : BApplication("application/x-kit-launch-probe")
	{
		int32 queued = 0;
		while (MessageQueue()->FindMessage(B_REFS_RECEIVED, queued))
			queued++;
		Log("queued " + std::to_string(queued));
	}

	void ReadyToRun() override { Log("ready"); }

	bool QuitRequested() override
	{
		Log("quitting");
		if (std::getenv("KIT_PROBE_SLOW_QUIT"))
			snooze(1500000);
		return BApplication::QuitRequested();
	}

	void MessageReceived(BMessage* message) override
	{
		// Keeps the loop busy so that later launches queue up behind it.
		if (message->what == FourCC("HOLD"))
			snooze(1000000);
		else
			BApplication::MessageReceived(message);
	}

	void DispatchMessage(BMessage* message, BHandler* handler) override
	{
		if (message->what == B_SILENT_RELAUNCH)
			Log("relaunch");
		BApplication::DispatchMessage(message, handler);
	}

	void RefsReceived(BMessage* message) override
	{
		std::string line = "refs ";
		entry_ref ref;
		for (int32 i = 0; message->FindRef("refs", i, &ref) == B_OK; i++)
			line += (i ? "," : "") + ref.name;
		Log(line);
	}
};

}  // namespace

int main()
{
	Probe* probe = new Probe;
	probe->Run();
	delete probe;
	return 0;
}
