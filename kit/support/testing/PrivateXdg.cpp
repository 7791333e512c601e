/*
 * Makes the four folders under the temporary one; a mkdir that fails leaves the rest to be tried
 * but makes the result false.
 */
#include "kit/support/testing/PrivateXdg.h"

#include <sys/stat.h>

namespace kit::testing {

namespace {

bool MakeFolders(const TempFolder& folder)
{
	bool made = true;
	for (const char* name : {"config", "data", "cache"})
		made &= ::mkdir((folder / name).c_str(), 0755) == 0;
	return ::mkdir((folder / "run").c_str(), 0700) == 0 && made;
}

}  // namespace

PrivateXdg::PrivateXdg(const std::string& stem) : fFolder(stem), fMade(MakeFolders(fFolder)) {}

}  // namespace kit::testing
