// A German locale for tests of numbers and texts as a German desktop has them.
#pragma once

#include <memory>
#include <string>

#include "kit/support/testing/TempFolder.h"

namespace kit::testing {

/// de_DE.UTF-8: the system's own, or else one that localedef makes in a temporary folder,
/// removed with the object, which LOCPATH must then name.
class GermanLocale {
public:
	static constexpr const char* kName = "de_DE.UTF-8";

	GermanLocale();

	/// Whether the locale can be used (with LOCPATH set to LocPath() when that is not empty).
	bool IsAvailable() const { return fAvailable; }
	/// The folder that holds the locale made here; empty when the system has it.
	std::string LocPath() const { return fFolder != nullptr ? fFolder->Path() : std::string(); }

private:
	std::unique_ptr<TempFolder> fFolder;
	bool fAvailable = false;
};

}  // namespace kit::testing
