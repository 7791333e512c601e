/*
 * Checks the size and time texts at their rounding edges, then the joined line.
 */
#include "views/ProgressText.h"

#include <gtest/gtest.h>

namespace {

TEST(ProgressText, SizesAndTimesReadAsAPersonWouldSayThem)
{
	// 9949 is 9.949 kB, below the 9.95 limit, and keeps its decimal; 999'500 is 999.5 kB and moves
	// up to 1.0 MB.
	const struct {
		int64 bytes;
		const char* text;
	} sizes[] = {
		{0, "0 bytes"},
		{1, "1 byte"},
		{999, "999 bytes"},
		{1000, "1.0 kB"},
		{1500, "1.5 kB"},
		{9949, "9.9 kB"},
		{12'345, "12 kB"},
		{999'499, "999 kB"},
		{999'500, "1.0 MB"},
		{204'000'000, "204 MB"},
		{3'210'000'000, "3.2 GB"},
	};
	for (const auto& entry : sizes)
		EXPECT_EQ(progress_text::Size(entry.bytes), entry.text) << entry.bytes;

	// Zero is raised to one second; 150 s is 2.5 min, which rounds up to 3; 7800 s is 130 min, so
	// 2 h 10 min.
	const struct {
		bigtime_t microseconds;
		const char* text;
	} times[] = {
		{0, "about 1 s left"},
		{4'600'000, "about 5 s left"},
		{59'400'000, "about 59 s left"},
		{61'000'000, "about 1 min left"},
		{150'000'000, "about 3 min left"},
		{7'800'000'000, "about 2 h 10 min left"},
	};
	for (const auto& entry : times)
		EXPECT_EQ(progress_text::TimeLeft(entry.microseconds), entry.text) << entry.microseconds;

	EXPECT_EQ(progress_text::Joined(progress_text::Amount(12'000'000, 204'000'000),
				  progress_text::TimeLeft(5'000'000)),
		"12 MB of 204 MB \xC2\xB7 about 5 s left");
}

}  // namespace
