// How far a job is and how long it still needs, from samples of what it has read.
#pragma once

#include <algorithm>

#include "kit/support/SupportDefs.h"

namespace core {

/// Fed one sample at a time (bigtime_t microseconds, bytes done, bytes in all or -1 while
/// unknown). The fraction never goes back and stays below 1 while the job runs, even when
/// a compressor reads more than the sizes add up to. The time left is given once the
/// rate has been watched for kSteadyAfter, from a smoothed rate, and itself smoothed so
/// that it counts down without jumping.
class ProgressEstimate {
public:
	void Add(bigtime_t when, int64 done, int64 total);

	bool IsTotalKnown() const { return fTotal >= 0; }
	/// Never more than the total once it is known: a compressor reads files of its own
	/// (its libraries' headers, its configuration) that are not in the sizes, and a job
	/// of 10 bytes must not show "11 kB of 10 bytes".
	int64 Done() const { return fTotal >= 0 ? std::min(fDone, fTotal) : fDone; }
	/// -1 while unknown.
	int64 Total() const { return fTotal; }
	/// 0 to kMostWhileRunning; 0 while the total is unknown.
	double Fraction() const { return fFraction; }
	/// Microseconds, or -1 while the estimate is not steady yet.
	bigtime_t Remaining() const { return fShownRemaining; }

	static constexpr bigtime_t kSteadyAfter = 2'000'000;
	/// How quickly the rate follows a change.
	static constexpr bigtime_t kRateTimeConstant = 3'000'000;
	/// How quickly the time shown follows a new estimate.
	static constexpr bigtime_t kShownTimeConstant = 2'000'000;
	static constexpr double kMostWhileRunning = 0.995;

private:
	bigtime_t fFirstWhen = -1;
	bigtime_t fLastWhen = -1;
	int64 fFirstDone = 0;
	int64 fLastDone = 0;
	int64 fDone = 0;
	int64 fTotal = -1;
	double fFraction = 0;
	double fRate = -1;  // bytes per microsecond, once steady
	bigtime_t fShownRemaining = -1;
};

}  // namespace core
