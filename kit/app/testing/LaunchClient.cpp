// Launches the probe the way a file manager's add-on would:
//   kit_launch_client <probe executable> <signature> <what> [path...]
// what is "refs" (a B_REFS_RECEIVED with the paths), "quit", "hold" or "plain". Exits 0 when the
// launch succeeded, 1 otherwise.
#include <cstdio>
#include <cstring>

#include "kit/app/Message.h"
#include "kit/app/Roster.h"
#include "kit/storage/EntryRef.h"

int main(int argc, char** argv)
{
	if (argc < 4)
		return 2;
	BRoster::kit_RegisterExecutable(argv[2], argv[1]);
	status_t status;
	if (std::strcmp(argv[3], "plain") == 0) {
		status = be_roster->Launch(argv[2]);
		if (status == B_ALREADY_RUNNING)
			status = B_OK;
	} else {
		const uint32 what = std::strcmp(argv[3], "quit") == 0 ? B_QUIT_REQUESTED
			: std::strcmp(argv[3], "hold") == 0               ? FourCC("HOLD")
															  : B_REFS_RECEIVED;
		BMessage message(what);
		for (int i = 4; i < argc; i++) {
			entry_ref ref;
			if (get_ref_for_path(argv[i], &ref) == B_OK)
				message.AddRef("refs", &ref);
		}
		status = be_roster->Launch(argv[2], &message);
	}
	if (status != B_OK)
		std::fprintf(stderr, "launch failed: %s\n", strerror_status(status));
	return status == B_OK ? 0 : 1;
}
