#include "core/FileContents.h"

#include <algorithm>

namespace core {

bool ReadWholeFile(BFile& file, size_t maxBytes, std::string* bytes)
{
	off_t size = 0;
	if (!file.IsRegular() || file.GetSize(&size) != B_OK || size < 0
		|| static_cast<size_t>(size) > maxBytes)
		return false;
	// In one go into its place; the size is only a hint, for the file may grow (or
	// shrink) while it is read.
	const size_t start = bytes->size();
	size_t read = 0;
	size_t room = static_cast<size_t>(size) + 1;
	for (;;) {
		bytes->resize(start + read + room);
		ssize_t got = file.Read(bytes->data() + start + read, room);
		if (got < 0) {
			bytes->resize(start);
			return false;
		}
		read += static_cast<size_t>(got);
		if (read > maxBytes) {
			bytes->resize(start);
			return false;
		}
		if (got == 0) {
			bytes->resize(start + read);
			return true;
		}
		room = std::max<size_t>(room - static_cast<size_t>(got), 16384);
	}
}

}  // namespace core
