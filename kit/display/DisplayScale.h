// How a display maps logical units onto its device pixels.
#pragma once

#include <algorithm>
#include <cmath>

#include "kit/support/SupportDefs.h"

namespace kit {

/// Device pixels per logical unit, and the factor by which text is larger than its
/// nominal size (the desktop's font setting left over after the scale).
struct DisplayScale {
	/// Whole device pixels per unit; where the display scales by a fraction, the whole
	/// number nearest to it, for pictures that are only ever enlarged by whole factors.
	int32 scale = 1;
	double textScale = 1.0;
	/// The device pixels per unit where they are not whole (1.25, 1.5), else 0.
	double fraction = 0;

	/// The device pixels per unit, whole or not.
	double Factor() const { return fraction > 0 ? fraction : double(scale); }
	bool operator==(const DisplayScale&) const = default;
};

/// The scale a compositor asks for in 120ths of a device pixel per unit.
inline DisplayScale ScaleFrom120ths(int32 scale120)
{
	DisplayScale result;
	if (scale120 <= 0)
		return result;
	if (scale120 % 120 == 0) {
		result.scale = scale120 / 120;
	} else {
		result.fraction = scale120 / 120.0;
		result.scale = int32(std::max(1L, std::lround(result.fraction)));
	}
	return result;
}

/// The device pixels that length logical units cover at factor, to the nearest one.
inline int32 DeviceLength(int32 length, double factor)
{
	return int32(std::lround(length * factor));
}

/// The device pixels [from, to) that the logical span [start, start + length) touches
/// at factor, partly or whole: what a change of that span may have drawn on.
inline void DeviceSpan(int32 start, int32 length, double factor, int32& from, int32& to)
{
	from = int32(std::floor(start * factor));
	to = int32(std::ceil((start + length) * factor));
}

}  // namespace kit
