// The short texts under a job's progress bar, in the user's language.
#pragma once

#include <string>

#include "kit/support/SupportDefs.h"

namespace progress_text {

/// "512 bytes", "1.5 kB", "12 MB", "3.2 GB": decimal units, one decimal below 10.
std::string Size(int64 bytes);
/// "about 5 s left", "about 3 min left", "about 2 h 10 min left", rounded.
std::string TimeLeft(bigtime_t microseconds);
/// "12 MB of 204 MB".
std::string Amount(int64 done, int64 total);
/// Amount and TimeLeft together: "12 MB of 204 MB · about 5 s left".
std::string Joined(const std::string& amount, const std::string& timeLeft);

}  // namespace progress_text
