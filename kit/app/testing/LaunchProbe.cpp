// An application instance for the roster tests. It appends one line per event to the file
// named by KIT_PROBE_LOG: "<pid> queued <n>" in its constructor (refs messages already in
// its queue), "<pid> refs <leaf>,<leaf>..." per refs message, "<pid> ready" at ReadyToRun,
// "<pid> relaunch" when a plain start finds it running.
// A "HOLD" message keeps it busy for a second. A B_QUIT_REQUESTED delivered by a launch ends
// it; with KIT_PROBE_QUIT_GATE naming a pipe, it first reads "yes" or "no" from it, as a
// window asking the user would. With KIT_PROBE_QUIT_AFTER_REFS set, every refs message is followed by a
// quit, as a window whose last job has finished. With KIT_PROBE_HAND_OVER_FIRST set it hands
// over (or claims the instance) before its application object exists, as a program that
// loads its interface only once it is the instance does.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "kit/app/Application.h"
#include "kit/app/LaunchHandOver.h"
#include "kit/app/LaunchMessage.h"
#include "kit/app/Message.h"

namespace {

constexpr const char* kSignature = "application/x-kit-launch-probe";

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
	Probe() : BApplication(kSignature)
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
		// As a window asking the user: the answer ("yes" or "no") comes through the gate,
		// a named pipe.
		if (const char* gate = std::getenv("KIT_PROBE_QUIT_GATE")) {
			char answer[8] = {};
			if (FILE* file = std::fopen(gate, "r")) {
				if (!std::fgets(answer, sizeof answer, file))
					answer[0] = 0;
				std::fclose(file);
			}
			if (std::strncmp(answer, "no", 2) == 0)
				return false;
		}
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
		if (std::getenv("KIT_PROBE_QUIT_AFTER_REFS"))
			PostMessage(B_QUIT_REQUESTED);
	}
};

}  // namespace

int main()
{
	if (std::getenv("KIT_PROBE_HAND_OVER_FIRST"))
		kit::HandOverBeforeApplication(kSignature, kit::ProcessArguments());
	Probe* probe = new Probe;
	probe->Run();
	delete probe;
	return 0;
}
