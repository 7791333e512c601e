#include "core/FileContents.h"

namespace core {

bool ReadWholeFile(BFile& file, std::string* bytes)
{
	char buffer[16384];
	for (;;) {
		ssize_t got = file.Read(buffer, sizeof(buffer));
		if (got < 0)
			return false;
		if (got == 0)
			return true;
		bytes->append(buffer, static_cast<size_t>(got));
	}
}

}  // namespace core
