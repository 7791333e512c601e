// How the running program names itself to its user and to the desktop: the kit prints its
// messages under this name, gives its windows this class and reads the variables that
// carry this prefix.
#pragma once

#include <string>
#include <string_view>

namespace kit {

struct AppIdentity {
	/// The program's name in messages and the instance of its windows' class: "archiver".
	std::string name;
	/// The class of its windows, which desktops group them by: "Archiver".
	std::string className;
	/// The prefix of the variables it reads and of the names it gives the display's
	/// properties: "ARCHIVER" (so "ARCHIVER_DISPLAY").
	std::string prefix;
};

/// The identity a program gives the kit at its start, before it opens a window. Empty
/// fields are made from the name (the class capitalised, the prefix in capitals).
void SetAppIdentity(AppIdentity identity);
/// The identity an application signature implies: "application/x-vnd.Some-Tool" names
/// "some-tool", "Some-Tool", "SOME_TOOL". Empty when the signature has no name after its
/// slash and dots.
AppIdentity IdentityForSignature(std::string_view signature);
/// Sets the identity for an application signature, unless the program has set one.
void SetAppIdentityFromSignature(std::string_view signature);
/// The identity: the one set, else one made from the program's file name.
AppIdentity GetAppIdentity();
/// The value of the program's variable PREFIX_suffix, or null when it is not set.
const char* GetAppEnv(std::string_view suffix);

}  // namespace kit
