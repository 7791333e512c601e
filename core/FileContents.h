// Reading a whole file into memory.
#pragma once

#include <string>

#include "kit/storage/File.h"

namespace core {

/// Appends what is left of file, from its position to its end, to *bytes; false when a
/// read fails (*bytes then holds what came before the failure).
bool ReadWholeFile(BFile& file, std::string* bytes);

}  // namespace core
