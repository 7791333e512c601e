// The rule a fresh installation starts with: the system's zip tool at maximum compression.
#pragma once

#include <cstddef>

namespace core {

inline constexpr size_t kDefaultRuleFieldCount = 9;
/// Description, variation, MIME type, extension, then the compressor's command words.
inline constexpr const char* kDefaultRule[kDefaultRuleFieldCount] = {
	"ZIP compressed file",
	"maximum compression",
	"application/x-zip-compressed",
	".zip",
	"/usr/bin/zip",
	"-9",
	"-r",
	"-y",
	"FILENAME",
};

/// The word in a rule's command that stands for the archive's name.
inline constexpr const char* kFileNameWord = "FILENAME";

}  // namespace core
