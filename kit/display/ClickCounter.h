// Counts multiple clicks: quick presses of one button at about one place.
#pragma once

#include "kit/support/SupportDefs.h"

namespace kit {

class ClickCounter {
public:
	/// Longest time between presses of one multiple click, and the farthest the pointer
	/// may move between them.
	static constexpr uint32 kIntervalMs = 500;
	static constexpr int32 kSlop = 4;

	/// Records a press at (x, y) at time ms (a server time, wrapping) and returns its
	/// click count: 1, or one more than the last press when this one continues it.
	int32 Press(uint32 button, int32 x, int32 y, uint32 ms);
	/// Forgets the last press (the pointer left, the window lost the focus).
	void Reset() { fCount = 0; }

private:
	uint32 fButton = 0;
	int32 fX = 0;
	int32 fY = 0;
	uint32 fTime = 0;
	int32 fCount = 0;
};

}  // namespace kit
