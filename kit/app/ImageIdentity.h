// Which file a loaded image (the program, or a shared object loaded into it) comes from,
// and the registration that lets the roster start that file by its signature.
#pragma once

#include <string>

#include "kit/support/SupportDefs.h"

namespace kit {

/// The absolute, resolved path of the file of the image that holds address; isProgram
/// (may be null) tells whether that image is the main program. B_ENTRY_NOT_FOUND when no
/// loaded image holds address.
status_t ImageFileOf(const void* address, std::string* path, bool* isProgram = nullptr);

/// Names the image that holds address as the executable the roster starts, in this
/// process, for the signature in the image's "BEOS:APP_SIG" resource. An image loaded by
/// a host registers itself this way, so that its launch by signature starts that very
/// file. B_NAME_NOT_FOUND when the image carries no signature.
status_t RegisterImageOf(const void* address);

}  // namespace kit
