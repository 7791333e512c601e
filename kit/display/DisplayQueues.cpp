#include "kit/display/DisplayQueues.h"

#include <unistd.h>

#include <cstdio>

#include "kit/support/AppIdentity.h"

namespace kit {

void EndProcessWithDisplay(const std::string& why)
{
	// A desktop program ends with its display.
	std::fprintf(stderr, "%s: %s\n", GetAppIdentity().name.c_str(), why.c_str());
	std::fflush(stderr);
	_exit(1);
}

}  // namespace kit
