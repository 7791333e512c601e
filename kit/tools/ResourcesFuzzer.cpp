// Resource blocks come from files on disk: a damaged one must be refused, never crash.
#include <cstdint>
#include <string>

#include "kit/storage/Resources.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
	BResources resources;
	if (resources.SetToBlock(data, size) == B_OK) {
		// What was accepted must survive its own round trip.
		std::string block = resources.Block();
		BResources again;
		if (again.SetToBlock(block.data(), block.size()) != B_OK
			|| again.CountResources() != resources.CountResources())
			__builtin_trap();
	}
	std::string file(reinterpret_cast<const char*>(data), size);
	size_t start, length;
	BResources::FindBlock(file, &start, &length);
	return 0;
}
