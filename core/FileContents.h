// Reading a whole configuration file into memory.
#pragma once

#include <cstddef>
#include <string>

#include "kit/storage/File.h"

namespace core {

/// The most a settings file may hold; no real record comes near it.
inline constexpr size_t kMaxSettingsBytes = 1 << 20;
/// The most a rules file may hold; thousands of rules fit many times over.
inline constexpr size_t kMaxRulesBytes = 16 << 20;

/// Appends what is left of file, from its position to its end, to *bytes. False when the
/// file is not a regular file (a FIFO, a device: nothing is read from it), holds more
/// than maxBytes, or a read fails; *bytes then holds nothing new or what came before the
/// failure.
bool ReadWholeFile(BFile& file, size_t maxBytes, std::string* bytes);

}  // namespace core
