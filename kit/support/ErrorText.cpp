#include "kit/support/ErrorText.h"

#include <cstring>

namespace kit {

std::string ErrorText(int error)
{
	char buffer[256];
	// The GNU strerror_r fills buffer or returns a constant text of its own.
	return strerror_r(error, buffer, sizeof buffer);
}

}  // namespace kit
