#include "core/ConfigLocation.h"

#include <string>

namespace core {

status_t LocateConfigFile(directory_which which, const char* leaf, BPath* path)
{
	status_t status = find_directory(which, path, false, nullptr);
	if (status != B_OK) {
		std::string fallback = kit::FallbackConfigDirectory();
		if (fallback.empty())
			return B_ENTRY_NOT_FOUND;
		status = path->SetTo(fallback.c_str());
		if (status != B_OK)
			return status;
	}
	return path->Append(leaf);
}

}  // namespace core
