// A home of a test's own.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "kit/support/testing/TempFolder.h"

namespace kit::testing {

/// HOME and the XDG folders (config, data, cache, and the runtime folder, closed to others)
/// in a temporary folder, named in the environment for the object's life: the programs a
/// test starts find their settings, launch sockets and caches there and nowhere else. The
/// earlier values come back when it goes.
class PrivateXdg {
public:
	explicit PrivateXdg(const std::string& stem = "kit-home");
	~PrivateXdg();
	PrivateXdg(const PrivateXdg&) = delete;
	PrivateXdg& operator=(const PrivateXdg&) = delete;

	const std::string& Home() const { return fFolder.Path(); }
	std::string Config() const { return fFolder / "config"; }
	std::string Data() const { return fFolder / "data"; }
	std::string Cache() const { return fFolder / "cache"; }
	std::string Runtime() const { return fFolder / "run"; }
	const TempFolder& Folder() const { return fFolder; }

private:
	void Set(const char* name, const std::string& value);

	TempFolder fFolder;
	std::vector<std::pair<std::string, std::optional<std::string>>> fSaved;
};

}  // namespace kit::testing
