#include "core/FileContents.h"

namespace core {

bool ReadWholeFile(BFile& file, size_t maxBytes, std::string* bytes)
{
	off_t size = 0;
	if (!file.IsRegular() || file.GetSize(&size) != B_OK || size < 0
		|| static_cast<size_t>(size) > maxBytes)
		return false;
	// The size is only a hint: the file may grow while it is read.
	size_t read = 0;
	char buffer[16384];
	for (;;) {
		ssize_t got = file.Read(buffer, sizeof(buffer));
		if (got < 0)
			return false;
		if (got == 0)
			return true;
		read += static_cast<size_t>(got);
		if (read > maxBytes)
			return false;
		bytes->append(buffer, static_cast<size_t>(got));
	}
}

}  // namespace core
