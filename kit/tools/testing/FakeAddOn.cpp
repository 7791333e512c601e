// An add-on image for the host's tests: each call of process_refs appends a record to the
// file named by FAKE_ADDON_LOG: the folder's path and then each ref's path (its leaf alone
// when it names no folder), each ended by a NUL byte, and one more NUL.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "kit/app/Message.h"
#include "kit/storage/EntryRef.h"

extern "C" void process_refs(entry_ref dir_ref, BMessage* msg, void*)
{
	const char* log = std::getenv("FAKE_ADDON_LOG");
	if (log == nullptr || msg == nullptr)
		return;
	std::string record;
	std::string path;
	record += entry_ref_to_path(dir_ref, &path) == B_OK ? path : "?";
	record.push_back('\0');
	entry_ref ref;
	for (int32 i = 0; msg->FindRef("refs", i, &ref) == B_OK; i++) {
		record += entry_ref_to_path(ref, &path) == B_OK ? path : "?" + ref.name;
		record.push_back('\0');
	}
	record.push_back('\0');
	if (FILE* file = std::fopen(log, "ab")) {
		std::fwrite(record.data(), 1, record.size(), file);
		std::fclose(file);
	}
}
