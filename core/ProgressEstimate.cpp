/*
 * Turns byte counts into a fraction and a time left. Bytes and fraction are running maxima, while
 * the rate and the time shown are smoothed exponentially.
 */
#include "core/ProgressEstimate.h"

#include <algorithm>
#include <cmath>

namespace core {

void ProgressEstimate::Add(bigtime_t when, int64 done, int64 total)
{
	fDone = std::max(fDone, done);
	if (total >= 0)
		fTotal = total;
	if (fTotal > 0)
		fFraction =
			std::max(fFraction, std::min(kMostWhileRunning, double(fDone) / double(fTotal)));
	else if (fTotal == 0)
		fFraction = kMostWhileRunning;

	if (fFirstWhen < 0) {
		fFirstWhen = fLastWhen = when;
		fFirstDone = fLastDone = fDone;
		return;
	}
	const bigtime_t step = when - fLastWhen;
	// A sample with no time since the last one still updates bytes and fraction, but would divide
	// by zero below.
	if (step <= 0)
		return;
	const double stepRate = double(fDone - fLastDone) / double(step);
	fLastWhen = when;
	fLastDone = fDone;
	if (fRate < 0) {
		// The first estimate is the mean over the whole watch so far.
		if (when - fFirstWhen < kSteadyAfter)
			return;
		fRate = double(fDone - fFirstDone) / double(when - fFirstWhen);
	} else {
		// The weight follows the time passed, so uneven samples smooth alike: 200 ms against 3 s
		// gives about 0.064.
		const double weight = 1 - std::exp(-double(step) / double(kRateTimeConstant));
		fRate += weight * (stepRate - fRate);
	}
	if (fTotal < 0 || fRate <= 0) {
		fShownRemaining = -1;
		return;
	}
	// Reading past the total counts as nothing left, not as negative time.
	const double estimate = double(std::max<int64>(fTotal - fDone, 0)) / fRate;
	if (fShownRemaining < 0) {
		fShownRemaining = bigtime_t(estimate);
		return;
	}
	// Counts down by the time that passed, and leans towards the new estimate.
	const double countedDown = std::max(0.0, double(fShownRemaining - step));
	const double weight = 1 - std::exp(-double(step) / double(kShownTimeConstant));
	fShownRemaining = bigtime_t(countedDown + weight * (estimate - countedDown));
}

}  // namespace core
