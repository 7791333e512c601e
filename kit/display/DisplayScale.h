// How a display maps logical units onto its device pixels.
#pragma once

#include "kit/support/SupportDefs.h"

namespace kit {

/// Whole device pixels per logical unit, and the factor by which text is larger than its
/// nominal size (the desktop's font setting left over after the scale).
struct DisplayScale {
	int32 scale = 1;
	double textScale = 1.0;
	bool operator==(const DisplayScale&) const = default;
};

}  // namespace kit
