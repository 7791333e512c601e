// The program's own icon, for the window manager: the large icon among the resources of
// the image that holds the interface kit.
#pragma once

#include <vector>

#include "kit/support/SupportDefs.h"

namespace kit {

/// The 32 x 32 large icon ("BEOS:L:STD_ICON", 'ICON' 101) of the running program (its
/// executable, also when the kit is in a library the program loads), as width x height
/// words 0xAARRGGBB, not premultiplied, row by row (what DisplayBackend::SetIcon takes);
/// transparent pixels are 0. Read once and kept. B_NAME_NOT_FOUND when the program
/// carries no large icon of 1024 bytes.
status_t GetApplicationIcon(std::vector<uint32>* argb, int32* width, int32* height);

}  // namespace kit
