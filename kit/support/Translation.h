// The program's texts in the user's language, through gettext.
//
// Every text a user sees is written in English in the source, and that English text is
// its message id in the catalogue of the text domain the program chose at start
// (StartTranslation). Mark each such text with exactly one of these forms, the English
// text a literal inside the call, so that xgettext finds it (po/CMakeLists.txt names
// the keywords):
//
//   kit::Tr("Compressing files")                          a text shown as it is
//   kit::Format(kit::Tr("Creating archive: %s"), leaf)    a text with values put in it
//   kit::Format(kit::TrPlural("%d file", "%d files", n), n)
//                                                         a text whose form follows n
//   kit::TrMark("Keep going")                             a text kept in a constant; pass
//                                                         the constant to kit::Tr where
//                                                         it is shown
//
// A text meant for the translators goes in a comment starting "TRANSLATORS:" on the
// line before the call. Texts that come from outside the program (a rules file, a
// compressor's output) are shown as they are and never passed to Tr. Without a
// catalogue for the user's language, or before StartTranslation, each call gives the
// English text back. All calls are safe from any thread.
#pragma once

#include <libintl.h>

#include <string>

namespace kit {

/// The user's language's form of english (english itself when there is none).
__attribute__((format_arg(1))) inline const char* Tr(const char* english)
{
	return ::gettext(english);
}

/// The form of singular/plural that count asks for in the user's language.
__attribute__((format_arg(1), format_arg(2))) inline const char* TrPlural(const char* singular,
	const char* plural, unsigned long count)
{
	return ::ngettext(singular, plural, count);
}

/// Marks english for the catalogue without translating it, for constants.
constexpr const char* TrMark(const char* english)
{
	return english;
}

/// printf-style formatting into a string, for translated formats. msgfmt --check
/// makes sure every translation takes the same values as its English text.
__attribute__((format(printf, 1, 2))) std::string Format(const char* format, ...);

/// Sets the locale from the environment (LANG, LC_*, LANGUAGE) and makes domain the
/// text domain, its catalogues read as UTF-8 from folder/LANG/LC_MESSAGES/domain.mo.
/// Numbers then follow the user's locale too (printf writes "9,9" in German): read and
/// write the program's own data with locale-independent calls (std::to_chars,
/// std::from_chars, C++ streams in the classic locale).
void StartTranslation(const char* domain, const std::string& folder);

/// StartTranslation with the catalogues next to the executable: its folder's
/// "locale" folder when there is one (the build tree), else "../share/locale" beside
/// it (an installed tree, wherever its prefix is).
void StartTranslation(const char* domain);

/// The folder StartTranslation(domain) reads the catalogues from.
std::string CatalogueFolder();

}  // namespace kit
