// A home of a test's own.
#pragma once

#include <string>

#include "kit/support/testing/ScopedVariable.h"
#include "kit/support/testing/TempFolder.h"

namespace kit::testing {

/// HOME and the XDG folders (config, data, cache, and the runtime folder, closed to others)
/// in a temporary folder, named in the environment for the object's life: the programs a
/// test starts find their settings, launch sockets and caches there and nowhere else. The
/// earlier values come back when it goes.
class PrivateXdg {
public:
	explicit PrivateXdg(const std::string& stem = "kit-home");
	PrivateXdg(const PrivateXdg&) = delete;
	PrivateXdg& operator=(const PrivateXdg&) = delete;

	const std::string& Home() const { return fFolder.Path(); }
	std::string Config() const { return fFolder / "config"; }
	std::string Data() const { return fFolder / "data"; }
	std::string Cache() const { return fFolder / "cache"; }
	std::string Runtime() const { return fFolder / "run"; }
	const TempFolder& Folder() const { return fFolder; }
	/// Whether every folder could be made.
	bool IsMade() const { return fMade && !fFolder.Path().empty(); }

private:
	// Made before the variables name them, removed after they are put back.
	TempFolder fFolder;
	bool fMade;
	ScopedVariable fHome{"HOME", Home()};
	ScopedVariable fConfig{"XDG_CONFIG_HOME", Config()};
	ScopedVariable fData{"XDG_DATA_HOME", Data()};
	ScopedVariable fCache{"XDG_CACHE_HOME", Cache()};
	ScopedVariable fRuntime{"XDG_RUNTIME_DIR", Runtime()};
};

}  // namespace kit::testing
