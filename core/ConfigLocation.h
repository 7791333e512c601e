// Where the program's two files live.
#pragma once

#include "kit/storage/FindDirectory.h"
#include "kit/storage/Path.h"

namespace core {

inline constexpr const char* kSettingsFileName = "quindral.settings";
inline constexpr const char* kRulesFileName = "quindral.rules";

/// Sets *path to leaf in the folder `which` names, or, when find_directory names none, in
/// the user's fallback configuration folder (the password database's home plus
/// "/.config/"). Looked up anew on every call; nothing is created. An error when neither
/// folder can be had.
status_t LocateConfigFile(directory_which which, const char* leaf, BPath* path);

/// Before a configuration file is written: creates the folder that holds file, mode 0700,
/// when it is missing, as the XDG base directory rules ask. Only that one folder is made,
/// never a folder above it. B_OK when the folder exists afterwards.
status_t MakeConfigFolder(const BPath& file);

}  // namespace core
