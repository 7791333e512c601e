/*
 * Formats printf-style text and sets up gettext for the whole process. The one-argument
 * StartTranslation gets its folder from CatalogueFolder, which works it out from the program's
 * path, and hands it to the two-argument form.
 */
#include "kit/support/Translation.h"

#include <clocale>
#include <cstdarg>
#include <cstdio>
#include <filesystem>
#include <system_error>

#include "kit/support/ProgramModule.h"

namespace kit {

std::string Format(const char* format, ...)
{
	va_list args;
	va_start(args, format);
	va_list again;
	va_copy(again, args);
	// This pass only measures, and it uses up args, which is why the second pass needs its own
	// copy.
	const int length = std::vsnprintf(nullptr, 0, format, args);
	va_end(args);
	std::string text;
	if (length > 0) {
		text.resize(size_t(length));
		std::vsnprintf(text.data(), text.size() + 1, format, again);
	}
	va_end(again);
	return text;
}

void StartTranslation(const char* domain, const std::string& folder)
{
	std::setlocale(LC_ALL, "");
	::bindtextdomain(domain, folder.c_str());
	// Views draw UTF-8, whatever the locale's own character set.
	::bind_textdomain_codeset(domain, "UTF-8");
	::textdomain(domain);
}

void StartTranslation(const char* domain)
{
	StartTranslation(domain, CatalogueFolder());
}

std::string CatalogueFolder()
{
	namespace fs = std::filesystem;
	const std::string program = ProgramFile();
	if (program.empty())
		return "/usr/share/locale";
	std::error_code error;
	const fs::path folder = fs::path(program).parent_path();
	if (fs::is_directory(folder / "locale", error))
		return (folder / "locale").string();
	// For "/opt/app/bin/tool" this is "/opt/app/share/locale".
	return (folder.parent_path() / "share" / "locale").string();
}

}  // namespace kit
