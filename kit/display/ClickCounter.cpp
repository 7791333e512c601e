#include "kit/display/ClickCounter.h"

#include <cstdlib>

namespace kit {

int32 ClickCounter::Press(uint32 button, int32 x, int32 y, uint32 ms)
{
	// Unsigned subtraction copes with the server clock wrapping.
	bool continues = fCount > 0 && button == fButton && ms - fTime <= kIntervalMs
		&& std::abs(x - fX) <= kSlop && std::abs(y - fY) <= kSlop;
	fCount = continues ? fCount + 1 : 1;
	fButton = button;
	fX = x;
	fY = y;
	fTime = ms;
	return fCount;
}

}  // namespace kit
