#include "kit/storage/MimeDatabase.h"

#include <glib.h>
#include <unistd.h>

#include <map>
#include <mutex>

namespace kit {

namespace {

// "<media>/<subtype>", both non-empty and neither starting with '.': the type names a file
// of the database and must not reach above it or name a hidden file.
bool IsPlainTypeName(const std::string& type)
{
	const size_t slash = type.find('/');
	if (slash == std::string::npos || slash == 0 || slash + 1 == type.size())
		return false;
	if (type.find('/', slash + 1) != std::string::npos || type.find('\0') != std::string::npos)
		return false;
	if (type[0] == '.' || type[slash + 1] == '.')
		return false;
	// The database's own sources, not a media type.
	return type.compare(0, slash, "packages") != 0;
}

bool HasTypeFile(const char* dataDir, const std::string& type)
{
	if (dataDir == nullptr || dataDir[0] == '\0')
		return false;
	const std::string file = std::string(dataDir) + "/mime/" + type + ".xml";
	return ::access(file.c_str(), F_OK) == 0;
}

// Looks in the folders in the order the desktop's type look-up reads them.
bool LooksUp(const std::string& type)
{
	if (!IsPlainTypeName(type))
		return false;
	if (HasTypeFile(g_get_user_data_dir(), type))
		return true;
	for (const gchar* const* dir = g_get_system_data_dirs(); *dir != nullptr; dir++) {
		if (HasTypeFile(*dir, type))
			return true;
	}
	return false;
}

}  // namespace

bool IsRegisteredMimeType(const std::string& type)
{
	static std::mutex lock;
	static std::map<std::string, bool> known;
	std::lock_guard<std::mutex> hold(lock);
	auto found = known.find(type);
	if (found != known.end())
		return found->second;
	return known[type] = LooksUp(type);
}

}  // namespace kit
