// Reading a message's string field back in a test.
#pragma once

#include <string>
#include <vector>

#include "kit/app/Message.h"

namespace core::test {

/// Every value of the string field name, in order; empty when there is none.
inline std::vector<std::string> Strings(const BMessage& message, const char* name)
{
	std::vector<std::string> values;
	const char* value;
	for (int32 i = 0; message.FindString(name, i, &value) == B_OK; i++)
		values.push_back(value);
	return values;
}

}  // namespace core::test
