// An environment variable set for a scope.
#pragma once

#include <cstdlib>
#include <optional>
#include <string>

namespace kit::testing {

/// Sets name to value for the object's life; the earlier value (or its absence) comes
/// back when it goes.
class ScopedVariable {
public:
	ScopedVariable(const std::string& name, const std::string& value) : fName(name)
	{
		if (const char* old = std::getenv(name.c_str()))
			fOld = old;
		::setenv(name.c_str(), value.c_str(), 1);
	}
	~ScopedVariable()
	{
		if (fOld)
			::setenv(fName.c_str(), fOld->c_str(), 1);
		else
			::unsetenv(fName.c_str());
	}
	ScopedVariable(const ScopedVariable&) = delete;
	ScopedVariable& operator=(const ScopedVariable&) = delete;

private:
	std::string fName;
	std::optional<std::string> fOld;
};

}  // namespace kit::testing
