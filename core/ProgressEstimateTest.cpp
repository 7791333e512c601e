#include "core/ProgressEstimate.h"

#include <cmath>

#include <gtest/gtest.h>

namespace core {
namespace {

constexpr bigtime_t kTick = 200'000;

// At a steady rate the estimate appears after two seconds and is then right; the
// fraction follows the bytes.
TEST(ProgressEstimate, SteadyRateGivesTheTrueTimeLeft)
{
	ProgressEstimate estimate;
	const int64 total = 100'000'000;
	const double rate = 10'000'000.0 / 1e6;  // 10 MB/s in bytes per microsecond
	for (bigtime_t when = 0; when <= 8'000'000; when += kTick) {
		const int64 done = int64(rate * double(when));
		estimate.Add(when, done, total);
		EXPECT_DOUBLE_EQ(estimate.Fraction(), double(done) / double(total));
		if (when < ProgressEstimate::kSteadyAfter) {
			EXPECT_EQ(estimate.Remaining(), -1) << when;
			continue;
		}
		const double truth = double(total - done) / rate;
		EXPECT_NEAR(double(estimate.Remaining()), truth, truth * 0.02) << when;
	}
}

// The fraction never goes back, stays short of full while the job runs, and waits for
// the size; the time left needs the size too.
TEST(ProgressEstimate, FractionNeverGoesBackNorReachesFullWhileRunning)
{
	ProgressEstimate estimate;
	estimate.Add(0, 0, -1);
	estimate.Add(3'000'000, 5000, -1);
	EXPECT_FALSE(estimate.IsTotalKnown());
	EXPECT_EQ(estimate.Fraction(), 0);
	EXPECT_EQ(estimate.Remaining(), -1);
	estimate.Add(3'200'000, 6000, 10000);
	EXPECT_DOUBLE_EQ(estimate.Fraction(), 0.6);
	EXPECT_GT(estimate.Remaining(), 0);
	estimate.Add(3'400'000, 4000, 10000);  // a count that went back is not believed
	EXPECT_DOUBLE_EQ(estimate.Fraction(), 0.6);
	EXPECT_EQ(estimate.Done(), 6000);
	const bigtime_t before = estimate.Remaining();
	estimate.Add(3'600'000, 25000, 10000);  // read more than the sizes add up to
	EXPECT_DOUBLE_EQ(estimate.Fraction(), ProgressEstimate::kMostWhileRunning);
	EXPECT_LT(estimate.Remaining(), before - 200'000) << "counts down faster towards 0";
	EXPECT_EQ(estimate.Done(), 10000) << "more done than there is to do";

	ProgressEstimate empty;
	empty.Add(0, 0, 0);
	EXPECT_DOUBLE_EQ(empty.Fraction(), ProgressEstimate::kMostWhileRunning);
}

// A rate that halves: the time shown moves to the new truth over a few seconds, and never
// by more than a second a tick on the way.
TEST(ProgressEstimate, TimeLeftFollowsAChangeOfRateWithoutJumping)
{
	ProgressEstimate estimate;
	const int64 total = 300'000'000;
	int64 done = 0;
	bigtime_t previous = -1;
	for (bigtime_t when = 0; when <= 30'000'000; when += kTick) {
		done += when < 10'000'000 ? 2'000'000 : 1'000'000;  // 10 MB/s, then 5 MB/s
		estimate.Add(when, done, total);
		const bigtime_t shown = estimate.Remaining();
		if (previous >= 0 && shown >= 0) {
			EXPECT_LT(std::abs(double(shown - previous)), 1e6) << when;
		}
		previous = shown;
	}
	const double truth = double(total - done) / 5.0;  // at 5 bytes per microsecond
	EXPECT_NEAR(double(previous), truth, truth * 0.1);
}

}  // namespace
}  // namespace core
