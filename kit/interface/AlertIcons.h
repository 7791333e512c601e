// The pictures an alert shows beside its text, drawn by the kit itself so that they look the
// same on every desktop.
#pragma once

#include <vector>

#include "kit/support/SupportDefs.h"

/// What an alert is about; it chooses the picture beside its text.
enum alert_type {
	B_EMPTY_ALERT = 0,
	B_INFO_ALERT,
	B_IDEA_ALERT,
	B_WARNING_ALERT,
	B_STOP_ALERT,
};

namespace kit {

inline constexpr int kAlertIconSize = 32;

/// The picture for an alert type as kAlertIconSize × kAlertIconSize pixels, row by row,
/// each 0xAARRGGBB without premultiplied alpha. Empty for B_EMPTY_ALERT (and unknown
/// types), which show no picture.
std::vector<uint32> AlertIconPixels(alert_type type);

}  // namespace kit
