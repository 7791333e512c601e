// Reads a resource definition (the text form of an executable's resources, e.g.
// testing/TestImage.rdef) into resources ready to attach.
#pragma once

#include <string>

#include "kit/storage/Resources.h"

namespace kit {

/// Compiles definition text into resources. On failure, error says which line and why.
status_t CompileResourceDefinition(const std::string& text, BResources* resources,
	std::string* error);

}  // namespace kit
