/*
 * Resolves icon names to picture paths through a chain of themes, each described by an index.theme
 * key file and possibly spread over several base folders. FindIcon drops unusable names and walks
 * the inheritance graph with FindInChain, which asks LookupIcon about one theme and one name at a
 * time. LookupIcon works on what LoadTheme has parsed and kept in fThemes, so a theme is read once
 * per object and later changes to its index go unseen. The static functions choose the desktop's
 * theme name and base folders from XSETTINGS, environment variables and GTK settings files.
 */
#include "kit/interface/IconTheme.h"

#include <glib.h>
#include <sys/stat.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <memory>
#include <optional>

#include "kit/display/Display.h"
#include "kit/display/XSettings.h"
#include "kit/storage/GText.h"

namespace kit {

namespace {

struct KeyFileDeleter {
	void operator()(GKeyFile* file) const { g_key_file_free(file); }
};
using KeyFile = std::unique_ptr<GKeyFile, KeyFileDeleter>;

// Theme and icon names are single path components: nothing may climb out of the folders.
bool IsPlainName(const std::string& name)
{
	return !name.empty() && name.find('/') == std::string::npos && name != "." && name != "..";
}

// stat follows symbolic links, so a link to a picture counts, while a folder or a dangling link
// does not.
bool IsRegularFile(const std::string& path)
{
	struct stat st;
	return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// GLib returns 0 both for a stored 0 and on failure, so the error decides: a missing group, a
// missing key or text that is no number gives the fallback.
int IntegerKey(GKeyFile* file, const char* group, const char* key, int fallback)
{
	GError* error = nullptr;
	int value = g_key_file_get_integer(file, group, key, &error);
	if (error != nullptr) {
		g_error_free(error);
		return fallback;
	}
	return value;
}

// A relative value counts as unset, as the XDG base directory rules ask; callers then take their
// default.
std::string AbsoluteEnv(const char* name)
{
	const char* value = getenv(name);
	return value != nullptr && value[0] == '/' ? value : "";
}

std::string HomeDir()
{
	return g_get_home_dir();
}

// What the desktop's XSETTINGS manager names, "" when it names nothing usable or none runs.
std::string ManagersThemeName()
{
	// The program's open display follows the manager's settings as they change: asking it
	// costs no connection and no round trip.
	if (DisplayBackend* display = Display::IfOpen()) {
		// A name from the open display is final even when it is unusable; the manager on $DISPLAY
		// is asked only when no display is open or the open one has no answer.
		if (std::optional<std::string> named = display->DesktopIconThemeName())
			return IsPlainName(*named) ? *named : "";
	}
	const char* display = getenv("DISPLAY");
	if (display == nullptr || display[0] == '\0')
		return "";
	XSettings settings;
	if (!FetchXSettings(display, &settings))
		return "";
	std::string name = XSettingString(settings, "Net/IconThemeName");
	return IsPlainName(name) ? name : "";
}

std::string ThemeNameFrom(const std::string& settingsPath)
{
	KeyFile file(g_key_file_new());
	// A missing or unparsable file counts as one that names no theme, so the caller moves on to
	// its next source.
	if (!g_key_file_load_from_file(file.get(), settingsPath.c_str(), G_KEY_FILE_NONE, nullptr))
		return "";
	std::string name =
		TakeGText(g_key_file_get_string(file.get(), "Settings", "gtk-icon-theme-name", nullptr));
	return IsPlainName(name) ? name : "";
}

}  // namespace

IconTheme::IconTheme(std::string name, std::vector<std::string> baseDirs,
	std::vector<std::string> fallbackDirs)
	: fName(std::move(name)), fBaseDirs(std::move(baseDirs)), fFallbackDirs(std::move(fallbackDirs))
{
}

std::string IconTheme::DesktopThemeName()
{
	// A running desktop says it through its XSETTINGS manager, which follows the user's
	// choice as it changes; the GTK settings files hold what was chosen last.
	if (std::string name = ManagersThemeName(); !name.empty())
		return name;
	std::string configHome = AbsoluteEnv("XDG_CONFIG_HOME");
	if (configHome.empty())
		configHome = HomeDir() + "/.config";
	std::string name = ThemeNameFrom(configHome + "/gtk-3.0/settings.ini");
	if (name.empty()) {
		std::string configDirs =
			getenv("XDG_CONFIG_DIRS") != nullptr ? getenv("XDG_CONFIG_DIRS") : "";
		if (configDirs.empty())
			configDirs = "/etc/xdg";
		gchar** dirs = g_strsplit(configDirs.c_str(), ":", -1);
		// Stops at the first file that names a theme; relative and empty entries are skipped.
		for (gchar** dir = dirs; name.empty() && *dir != nullptr; dir++) {
			if ((*dir)[0] == '/')
				name = ThemeNameFrom(std::string(*dir) + "/gtk-3.0/settings.ini");
		}
		g_strfreev(dirs);
	}
	if (name.empty())
		name = ThemeNameFrom("/etc/gtk-3.0/settings.ini");
	return name.empty() ? "Adwaita" : name;
}

// The order of the base folders is one of precedence: the user's come before the system's, so
// LoadTheme takes a user's index.theme over an installed one of the same name.
IconTheme IconTheme::ForDesktop()
{
	std::vector<std::string> bases;
	bases.push_back(HomeDir() + "/.icons");
	std::string dataHome = AbsoluteEnv("XDG_DATA_HOME");
	if (dataHome.empty())
		dataHome = HomeDir() + "/.local/share";
	bases.push_back(dataHome + "/icons");

	const char* dataDirs = getenv("XDG_DATA_DIRS");
	std::string dirsText =
		dataDirs != nullptr && dataDirs[0] != '\0' ? dataDirs : "/usr/local/share:/usr/share";
	gchar** dirs = g_strsplit(dirsText.c_str(), ":", -1);
	for (gchar** dir = dirs; *dir != nullptr; dir++) {
		if ((*dir)[0] == '/')
			bases.push_back(std::string(*dir) + "/icons");
	}
	g_strfreev(dirs);
	return IconTheme(DesktopThemeName(), std::move(bases), {"/usr/share/pixmaps"});
}

// Parses a theme on first use and returns the stored entry afterwards. The reference stays valid
// while other themes load, because std::map does not move its elements.
const IconTheme::Theme& IconTheme::LoadTheme(const std::string& name)
{
	auto found = fThemes.find(name);
	if (found != fThemes.end())
		return found->second;

	// Inserted before any file is read, so a theme that is not found is remembered as well and
	// costs no second search of the base folders.
	Theme& theme = fThemes[name];
	for (const std::string& base : fBaseDirs) {
		std::string indexPath = base + "/" + name + "/index.theme";
		KeyFile file(g_key_file_new());
		if (!g_key_file_load_from_file(file.get(), indexPath.c_str(), G_KEY_FILE_NONE, nullptr))
			continue;
		theme.found = true;
		// Theme lists are comma separated, unlike desktop files.
		g_key_file_set_list_separator(file.get(), ',');

		gchar** parents =
			g_key_file_get_string_list(file.get(), "Icon Theme", "Inherits", nullptr, nullptr);
		for (gchar** parent = parents; parents != nullptr && *parent != nullptr; parent++) {
			// g_strstrip trims in place and returns the same pointer, so the array still owns the
			// text and g_strfreev frees it.
			std::string parentName = g_strstrip(*parent);
			if (IsPlainName(parentName))
				theme.parents.push_back(parentName);
		}
		g_strfreev(parents);

		gchar** dirs =
			g_key_file_get_string_list(file.get(), "Icon Theme", "Directories", nullptr, nullptr);
		for (gchar** dir = dirs; dirs != nullptr && *dir != nullptr; dir++) {
			const char* group = g_strstrip(*dir);
			if (group[0] == '\0' || !g_key_file_has_group(file.get(), group))
				continue;
			// Folders for other scales would give pictures of the wrong size.
			if (IntegerKey(file.get(), group, "Scale", 1) != 1)
				continue;
			Directory entry;
			entry.path = group;
			entry.size = IntegerKey(file.get(), group, "Size", 0);
			// Size has no default: a missing, unreadable, zero or negative one drops the folder.
			if (entry.size <= 0)
				continue;
			std::string type = TakeGText(g_key_file_get_string(file.get(), group, "Type", nullptr));
			entry.type = type == "Fixed" ? DirType::kFixed
				: type == "Scalable"     ? DirType::kScalable
										 : DirType::kThreshold;
			// The limits default to Size, so a scalable folder with Size=48 and no limits matches
			// only 48.
			entry.minSize = IntegerKey(file.get(), group, "MinSize", entry.size);
			entry.maxSize = IntegerKey(file.get(), group, "MaxSize", entry.size);
			entry.threshold = IntegerKey(file.get(), group, "Threshold", 2);
			theme.directories.push_back(entry);
		}
		g_strfreev(dirs);
		// The first base folder with the index defines the theme; the others only add files.
		break;
	}
	if (!theme.found)
		return theme;
	// A second pass over all base folders, as one may add pictures without having an index.theme
	// of its own. The sources keep the order of fBaseDirs, which decides whose copy of a picture
	// wins within a folder.
	for (const std::string& base : fBaseDirs) {
		std::string folder = base + "/" + name;
		struct stat st;
		if (stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
			continue;
		auto cache = std::make_unique<IconThemeCache>();
		if (!cache->Open(folder))
			cache.reset();
		theme.sources.push_back({std::move(folder), std::move(cache)});
	}
	return theme;
}

// Both limits are included: a threshold folder with Size=48 and Threshold=2 serves 46 to 50.
bool IconTheme::MatchesSize(const Directory& dir, int size)
{
	switch (dir.type) {
		case DirType::kFixed: return dir.size == size;
		case DirType::kScalable: return dir.minSize <= size && size <= dir.maxSize;
		case DirType::kThreshold:
			return dir.size - dir.threshold <= size && size <= dir.size + dir.threshold;
	}
	return false;
}

// Pixels between the asked size and the nearest end of the folder's range, 0 inside it. A fixed 48
// asked for 40 gives 8; a scalable 8 to 512 asked for 600 gives 88.
int IconTheme::SizeDistance(const Directory& dir, int size)
{
	int low = dir.size;
	int high = dir.size;
	if (dir.type == DirType::kScalable) {
		low = dir.minSize;
		high = dir.maxSize;
	} else if (dir.type == DirType::kThreshold) {
		low = dir.size - dir.threshold;
		high = dir.size + dir.threshold;
	}
	if (size < low)
		return low - size;
	if (size > high)
		return size - high;
	return 0;
}

// Searches one theme only, in two passes: first the folders that serve the size, in the index's
// order, then all folders by distance.
std::string IconTheme::LookupIcon(const std::string& themeName, const std::string& iconName,
	int size)
{
	const Theme& theme = LoadTheme(themeName);
	if (!theme.found)
		return "";
	// The picture formats of icon themes, PNG first, in the order the freedesktop icon
	// theme rules look them up.
	const std::string leaves[] = {"/" + iconName + ".png", "/" + iconName + ".svg"};
	// What each source's cache says of the name; nothing where the files are looked at.
	std::vector<std::optional<std::vector<IconThemeCache::Image>>> cached;
	// Entry i belongs to theme.sources[i]. Asking each cache once here saves a hash look-up for
	// every folder tried below.
	for (const Source& source : theme.sources)
		cached.push_back(source.cache ? source.cache->Find(iconName) : std::nullopt);
	const auto fileIn = [&](const Directory& dir) -> std::string {
		for (size_t i = 0; i < theme.sources.size(); i++) {
			const std::string& folder = theme.sources[i].folder;
			// An empty list means the cache knows that this source lacks the icon; no value means
			// that the files must be tested.
			if (cached[i]) {
				for (const IconThemeCache::Image& image : *cached[i]) {
					if (image.folder != dir.path)
						continue;
					if ((image.formats & IconThemeCache::kPng) != 0)
						return folder + "/" + dir.path + leaves[0];
					if ((image.formats & IconThemeCache::kSvg) != 0)
						return folder + "/" + dir.path + leaves[1];
				}
				// The cache's answer is final for this source, also when it lists the icon only in
				// a format not used here.
				continue;
			}
			for (const std::string& leaf : leaves) {
				std::string path = folder + "/" + dir.path + leaf;
				if (IsRegularFile(path))
					return path;
			}
		}
		return "";
	};

	for (const Directory& dir : theme.directories) {
		if (!MatchesSize(dir, size))
			continue;
		if (std::string path = fileIn(dir); !path.empty())
			return path;
	}

	std::string closest;
	int closestDistance = INT_MAX;
	for (const Directory& dir : theme.directories) {
		int distance = SizeDistance(dir, size);
		// Checked before fileIn to spare file tests. An equal distance keeps the earlier folder:
		// with 16 and 48 listed in that order and 32 asked, both are 16 away and 16 wins.
		if (distance >= closestDistance)
			continue;
		if (std::string path = fileIn(dir); !path.empty()) {
			closest = path;
			closestDistance = distance;
		}
	}
	return closest;
}

// Goes depth first: a theme, then its first parent with that parent's ancestors, then the next
// parent. All names are tried in one theme before its parents, so a later name here beats an
// earlier name there.
std::string IconTheme::FindInChain(const std::string& themeName,
	const std::vector<std::string>& names, int size, std::vector<std::string>& visited)
{
	// The whole search shares visited, so a cycle ends here and a theme inherited along two ways
	// is searched once.
	if (std::find(visited.begin(), visited.end(), themeName) != visited.end())
		return "";
	visited.push_back(themeName);

	for (const std::string& iconName : names) {
		std::string path = LookupIcon(themeName, iconName, size);
		if (!path.empty())
			return path;
	}
	// Copy: loading a parent may grow the theme map.
	std::vector<std::string> parents = LoadTheme(themeName).parents;
	for (const std::string& parent : parents) {
		std::string path = FindInChain(parent, names, size, visited);
		if (!path.empty())
			return path;
	}
	return "";
}

std::string IconTheme::FindIcon(const std::vector<std::string>& names, int size)
{
	std::vector<std::string> usable;
	for (const std::string& name : names) {
		if (IsPlainName(name))
			usable.push_back(name);
	}
	if (usable.empty())
		return "";

	std::vector<std::string> visited;
	std::string path = FindInChain(fName, usable, size, visited);
	// Passing the same visited list keeps a hicolor already reached by inheritance from being
	// searched again.
	if (path.empty())
		path = FindInChain("hicolor", usable, size, visited);
	if (!path.empty())
		return path;

	// Size plays no part here, as no index describes these folders; the order of names counts
	// first, then that of folders, then PNG before SVG.
	for (const std::string& name : usable) {
		for (const std::string& dir : fFallbackDirs) {
			for (const char* extension : {".png", ".svg"}) {
				std::string candidate = dir + "/" + name + extension;
				if (IsRegularFile(candidate))
					return candidate;
			}
		}
	}
	return "";
}

}  // namespace kit
