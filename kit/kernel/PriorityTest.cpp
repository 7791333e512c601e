/*
 * Checks NiceForPriority on each branch of its scale, both flat ends included.
 */
#include <gtest/gtest.h>

#include "kit/kernel/Priority.h"

namespace {

TEST(PriorityTest, PriorityScaleMapsOntoNice)
{
	// Priority 2 gives 10 + 3 * 9 / 4 = 16, as 27 / 4 truncates to 6.
	const struct {
		int32 priority;
		int nice;
	} cases[] = {
		{B_REAL_TIME_PRIORITY, 0},
		{B_DISPLAY_PRIORITY, 0},
		{B_NORMAL_PRIORITY, 0},
		{9, 2},
		{7, 6},
		{B_LOW_PRIORITY, 10},
		{4, 12},
		{2, 16},
		{B_LOWEST_ACTIVE_PRIORITY, 19},
		{0, 19},
		{-5, 19},
	};
	for (const auto& entry : cases)
		EXPECT_EQ(kit::NiceForPriority(entry.priority), entry.nice) << entry.priority;
}

}  // namespace
