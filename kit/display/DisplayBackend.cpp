/*
 * Defaults for backends; without an override, no icon theme is reported.
 */
#include "kit/display/DisplayBackend.h"

namespace kit {

DisplayBackend::~DisplayBackend() = default;

std::optional<std::string> DisplayBackend::DesktopIconThemeName()
{
	return std::nullopt;
}

}  // namespace kit
