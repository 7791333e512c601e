// What the tests of an application's resource definition share: the resources every
// application carries, checked as compiled from its definition file.
#pragma once

#include <string>

#include "kit/support/SupportDefs.h"

namespace kit::testing {

/// What differs between applications' definitions.
struct ApplicationDefinition {
	const char* signature;
	uint32 major, middle, minor;  ///< of the version record
	const char* shortInfo;
	const char* longInfo;
};

/// Compiles the definition file at path and checks (as test failures) that it gives the
/// resources of an application: large and small icons, transparent around the picture;
/// the signature and the executable's type; the flags; the version record; the types
/// the application opens (application/octet-stream). Each is found by type and id and
/// by its name.
void ExpectApplicationResources(const std::string& path, const ApplicationDefinition& expected);

}  // namespace kit::testing
