/*
 * Holds a MIME type string together with a status, and asks GIO for its canonical name and icon.
 * SetTo is the only way a type gets in, and it stores just what IsValid accepts, so the look-ups
 * need to test only fStatus before passing fType on.
 */
#include "kit/storage/MimeType.h"

#include <gio/gio.h>
#include <strings.h>

#include <cstring>
#include <memory>

#include "kit/storage/GText.h"

namespace {

using kit::GText;

bool IsTokenCharacter(char c)
{
	if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))
		return true;
	// strchr also finds the terminator, so '\0' is ruled out first.
	return c != '\0' && strchr("!#$%&'*+-.^_`{|}~", c) != nullptr;
}

}  // namespace

BMimeType::BMimeType(const char* type)
{
	SetTo(type);
}

status_t BMimeType::SetTo(const char* type)
{
	// Clearing first means a rejected string leaves no earlier type behind.
	Unset();
	if (!IsValid(type))
		return fStatus = B_BAD_VALUE;
	fType = type;
	return fStatus = B_OK;
}

void BMimeType::Unset()
{
	fType.clear();
	fStatus = B_NO_INIT;
}

bool BMimeType::IsValid(const char* type)
{
	if (type == nullptr)
		return false;
	// Reading stops one character past the limit, enough to tell too long from just fitting.
	size_t length = strnlen(type, B_MIME_TYPE_LENGTH + 1);
	if (length == 0 || length > B_MIME_TYPE_LENGTH)
		return false;
	const char* slash = strchr(type, '/');
	if (slash == nullptr || slash == type || slash[1] == '\0')
		return false;
	for (const char* c = type; *c != '\0'; c++) {
		// Only the first slash is exempt by position; a second one is no token character and
		// fails.
		if (c != slash && !IsTokenCharacter(*c))
			return false;
	}
	return true;
}

status_t BMimeType::GetCanonicalType(std::string* type) const
{
	if (type == nullptr || fStatus != B_OK)
		return B_BAD_VALUE;
	GText content(g_content_type_from_mime_type(fType.c_str()));
	GText mime(content ? g_content_type_get_mime_type(content.get()) : nullptr);
	*type = mime ? mime.get() : fType;
	return B_OK;
}

status_t BMimeType::GetIconName(std::string* name) const
{
	if (name == nullptr || fStatus != B_OK)
		return B_BAD_VALUE;
	GText content(g_content_type_from_mime_type(fType.c_str()));
	if (!content)
		return B_ENTRY_NOT_FOUND;
	GIcon* icon = g_content_type_get_icon(content.get());
	status_t status = B_ENTRY_NOT_FOUND;
	if (icon != nullptr && G_IS_THEMED_ICON(icon)) {
		const gchar* const* names = g_themed_icon_get_names(G_THEMED_ICON(icon));
		if (names != nullptr && names[0] != nullptr) {
			*name = names[0];
			// The names belong to the icon, so the first is copied before the icon is released.
			status = B_OK;
		}
	}
	if (icon != nullptr)
		g_object_unref(icon);
	return status;
}

bool BMimeType::operator==(const BMimeType& other) const
{
	// Two objects without a valid type are equal, whatever their status codes.
	if (fStatus != B_OK || other.fStatus != B_OK)
		return fStatus != B_OK && other.fStatus != B_OK;
	// Types compare without regard to case.
	return strcasecmp(fType.c_str(), other.fType.c_str()) == 0;
}
