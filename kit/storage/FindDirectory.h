// The folders the kit names for settings and configuration: the XDG config home.
#pragma once

#include <string>

#include "kit/support/SupportDefs.h"

class BPath;

enum directory_which {
	/// The user's home folder ($HOME).
	B_USER_DIRECTORY = 3000,
	/// The XDG config home: $XDG_CONFIG_HOME when set and absolute, else $HOME/.config.
	B_USER_SETTINGS_DIRECTORY = 3006,
	/// The same folder as B_USER_SETTINGS_DIRECTORY: configuration lives with the user.
	B_COMMON_ETC_DIRECTORY = 2008,
};

/// Sets *path to the folder `which` names. An empty or relative $XDG_CONFIG_HOME or $HOME
/// counts as unset; B_ENTRY_NOT_FOUND when no folder can be had, B_BAD_VALUE for a folder
/// this kit does not name. The folder need not exist: it is created (0700, with its
/// parents) only when `create` is true. `volume` is ignored: there is one tree.
status_t find_directory(directory_which which, BPath* path, bool create = false,
	void* volume = nullptr);

namespace kit {

/// The home folder of the user's password database entry plus "/.config/", or "" when
/// the user has no entry: where configuration goes when find_directory can name no
/// folder (no usable $XDG_CONFIG_HOME or $HOME).
std::string FallbackConfigDirectory();

}  // namespace kit
