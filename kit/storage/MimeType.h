// A MIME type string, checked for form, and the desktop's icon for it.
#pragma once

#include <string>

#include "kit/support/SupportDefs.h"

class BBitmap;

/// Icon sizes in pixels.
enum icon_size { B_LARGE_ICON = 32, B_MINI_ICON = 16 };

/// Longest type string accepted, in bytes.
constexpr size_t B_MIME_TYPE_LENGTH = 255;

class BMimeType {
public:
	BMimeType() = default;
	/// Takes a type string; InitCheck tells whether it is valid.
	explicit BMimeType(const char* type);

	/// B_OK for a valid "supertype/subtype" (see IsValid), B_BAD_VALUE otherwise; the
	/// object then holds no type.
	status_t SetTo(const char* type);
	void Unset();
	/// B_NO_INIT before a type is set, B_BAD_VALUE after an invalid one.
	status_t InitCheck() const { return fStatus; }
	/// The type as given, or null when there is none.
	const char* Type() const { return fStatus == B_OK ? fType.c_str() : nullptr; }

	/// True for a supertype and a subtype of MIME token characters (letters, digits and
	/// !#$%&'*+-.^_`{|}~) joined by one "/", at most B_MIME_TYPE_LENGTH bytes in all.
	static bool IsValid(const char* type);

	/// The type's large or mini icon from the desktop's icon theme (aliases resolved),
	/// scaled to the bitmap. Fails when the type has no icon. Defined in the interface
	/// kit (kit/interface/MimeTypeIcon.cpp), which owns bitmaps and drawing; link
	/// kit_interface to use it.
	status_t GetIcon(BBitmap* icon, icon_size which) const;

	/// The type with aliases resolved through the MIME database ("application/x-zip-
	/// compressed" gives "application/zip"); the type itself when the database does not
	/// know it. B_BAD_VALUE without a valid type.
	status_t GetCanonicalType(std::string* type) const;
	/// The freedesktop icon name for the type, from the MIME database (the type's own
	/// icon, e.g. "application-zip"). B_BAD_VALUE without a valid type; B_ENTRY_NOT_FOUND
	/// when the database names none.
	status_t GetIconName(std::string* name) const;

	bool operator==(const BMimeType& other) const;

private:
	std::string fType;
	status_t fStatus = B_NO_INIT;
};
