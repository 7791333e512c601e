#include "kit/support/testing/PrivateXdg.h"

#include <sys/stat.h>

#include <cstdlib>

namespace kit::testing {

PrivateXdg::PrivateXdg(const std::string& stem) : fFolder(stem)
{
	::mkdir(Config().c_str(), 0755);
	::mkdir(Data().c_str(), 0755);
	::mkdir(Cache().c_str(), 0755);
	::mkdir(Runtime().c_str(), 0700);
	Set("HOME", Home());
	Set("XDG_CONFIG_HOME", Config());
	Set("XDG_DATA_HOME", Data());
	Set("XDG_CACHE_HOME", Cache());
	Set("XDG_RUNTIME_DIR", Runtime());
}

PrivateXdg::~PrivateXdg()
{
	for (auto each = fSaved.rbegin(); each != fSaved.rend(); ++each) {
		if (each->second)
			::setenv(each->first.c_str(), each->second->c_str(), 1);
		else
			::unsetenv(each->first.c_str());
	}
}

void PrivateXdg::Set(const char* name, const std::string& value)
{
	const char* old = std::getenv(name);
	fSaved.emplace_back(name, old != nullptr ? std::optional<std::string>(old) : std::nullopt);
	::setenv(name, value.c_str(), 1);
}

}  // namespace kit::testing
