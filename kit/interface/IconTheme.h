// A freedesktop icon theme: finds the picture file for icon names at a size, searching the
// theme, the themes it inherits from and finally hicolor.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "kit/interface/IconThemeCache.h"

namespace kit {

class IconTheme {
public:
	/// A theme by name, searched in the given base folders (each holding theme folders)
	/// in order. Unthemed fallback folders (like /usr/share/pixmaps) may be given apart.
	IconTheme(std::string name, std::vector<std::string> baseDirs,
		std::vector<std::string> fallbackDirs = {});

	/// The theme the desktop uses (DesktopThemeName); base folders ~/.icons, the XDG data
	/// folders' icons/, and /usr/share/pixmaps as the unthemed fallback.
	static IconTheme ForDesktop();

	/// The theme name the desktop chooses: Net/IconThemeName of the XSETTINGS manager
	/// (as the process's open X display last read it, else as the one running on $DISPLAY
	/// says), else gtk-icon-theme-name from the GTK 3 settings of the user
	/// (then of the system), else "Adwaita".
	static std::string DesktopThemeName();

	/// Path of the PNG or SVG file best for size pixels (PNG first in a folder): the first
	/// of names found in the theme,
	/// then in each inherited theme, then hicolor, then the fallback folders; within a
	/// theme an exact size match first, else the nearest. Empty when none is found. A
	/// theme folder's icon-theme.cache, where it has a usable one, says which folders
	/// hold a name; its files are looked at one by one only where it has none.
	std::string FindIcon(const std::vector<std::string>& names, int size);

	const std::string& Name() const { return fName; }
	const std::vector<std::string>& BaseDirs() const { return fBaseDirs; }

private:
	enum class DirType { kFixed, kScalable, kThreshold };
	struct Directory {
		std::string path;
		DirType type = DirType::kThreshold;
		int size = 0;
		int minSize = 0;
		int maxSize = 0;
		int threshold = 2;
	};
	// One base folder's copy of a theme, with its cache when it has a usable one.
	struct Source {
		std::string folder;
		std::unique_ptr<IconThemeCache> cache;
	};
	struct Theme {
		bool found = false;
		std::vector<std::string> parents;
		std::vector<Directory> directories;
		std::vector<Source> sources;
	};

	const Theme& LoadTheme(const std::string& name);
	std::string FindInChain(const std::string& themeName, const std::vector<std::string>& names,
		int size, std::vector<std::string>& visited);
	std::string LookupIcon(const std::string& themeName, const std::string& iconName, int size);

	static bool MatchesSize(const Directory& dir, int size);
	static int SizeDistance(const Directory& dir, int size);

	std::string fName;
	std::vector<std::string> fBaseDirs;
	std::vector<std::string> fFallbackDirs;
	std::map<std::string, Theme> fThemes;
};

}  // namespace kit
