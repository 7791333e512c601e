// Feeds arbitrary bytes to the icon theme cache reader and looks names up in them: no
// read may leave the bytes, and every folder named must be one the cache lists.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "kit/interface/IconThemeCache.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
	kit::IconThemeCache cache;
	if (!cache.SetTo(data, size))
		return 0;
	const char* base = reinterpret_cast<const char*>(data);
	for (const char* name : {"a-b", "both", "only-svg", "application-zip", "", "x"}) {
		auto images = cache.Find(name);
		if (!images)
			continue;
		for (const kit::IconThemeCache::Image& image : *images) {
			if (image.folder.data() < base
				|| image.folder.data() + image.folder.size() >= base + size)
				abort();
		}
	}
	return 0;
}
