#include "kit/display/DisplayBackend.h"

namespace kit {

DisplayBackend::~DisplayBackend() = default;

}  // namespace kit
