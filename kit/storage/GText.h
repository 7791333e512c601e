// Strings that GLib hands over to the caller, who must free them.
#pragma once

#include <glib.h>

#include <memory>
#include <string>

namespace kit {

struct GFreeDeleter {
	void operator()(gchar* text) const { g_free(text); }
};

/// Owns a string GLib handed over; frees it with g_free.
using GText = std::unique_ptr<gchar, GFreeDeleter>;

/// A copy of a string GLib handed over ("" for none); the string itself is freed.
inline std::string TakeGText(gchar* text)
{
	GText owned(text);
	return owned ? std::string(owned.get()) : std::string();
}

}  // namespace kit
