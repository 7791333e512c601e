// A second process for the storage tests.
//   resolve DEVICE DIRECTORY NAME DIRPATH   prints the path of that ref, or the error
//   mime PATH...                            queues a type update for each path and exits
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "kit/storage/EntryRef.h"
#include "kit/storage/Mime.h"

int main(int argc, char** argv)
{
	if (argc == 6 && strcmp(argv[1], "resolve") == 0) {
		entry_ref ref(strtoll(argv[2], nullptr, 10), strtoll(argv[3], nullptr, 10), argv[4],
			argv[5]);
		std::string path;
		status_t status = entry_ref_to_path(ref, &path);
		printf("%s\n", status == B_OK ? path.c_str() : strerror_status(status));
		return status == B_OK ? 0 : 1;
	}
	if (argc >= 3 && strcmp(argv[1], "mime") == 0) {
		for (int i = 2; i < argc; i++) {
			if (update_mime_info(argv[i], 0, 0, 0) != B_OK)
				return 1;
		}
		return 0;  // returning right away: the queue must still be worked off
	}
	return 2;
}
