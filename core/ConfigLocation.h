// Where the program's two files live.
#pragma once

#include "kit/storage/FindDirectory.h"
#include "kit/storage/Path.h"

namespace core {

inline constexpr const char* kSettingsFileName = "quindral.settings";
inline constexpr const char* kRulesFileName = "quindral.rules";

/// Sets *path to leaf in the folder `which` names, or, when the platform names none, in
/// the user's fallback configuration folder (the password database's home plus
/// "/.config/"). Looked up anew on every call; the folder is never created. An error
/// when neither folder can be had.
status_t LocateConfigFile(directory_which which, const char* leaf, BPath* path);

}  // namespace core
