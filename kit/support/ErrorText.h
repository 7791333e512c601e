// The system's text for an errno value, for messages that name why a call failed.
#pragma once

#include <string>

namespace kit {

/// strerror's text for error, safe to call from any thread at once (strerror itself may
/// hand every thread one shared buffer).
std::string ErrorText(int error);

}  // namespace kit
