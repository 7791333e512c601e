// How many bytes a compressor will read of the entries it is given.
#pragma once

#include <atomic>
#include <string>
#include <vector>

#include "kit/support/SupportDefs.h"

namespace core {

/// The sum of the sizes of names (relative to folder) as a compressor reads them:
/// regular files by their size, folders walked (into other file systems too) without
/// following links, links and special files as nothing; what cannot be read counts
/// nothing. Holds one open folder per level of depth and nothing per file. Gives -1 as
/// soon as stop becomes true.
int64 SumInputSize(const std::string& folder, const std::vector<std::string>& names,
	const std::atomic<bool>& stop);

}  // namespace core
