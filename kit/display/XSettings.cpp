/*
 * Reads the desktop settings that a manager window publishes on an X screen and decodes them into
 * a map by name. The fetch finds the manager through the owner of the screen's selection, reads
 * one property from its window and hands the bytes to the parser. The parser walks them front to
 * back with a bounds-checked reader. Results reach the caller's map only when everything was read,
 * so a failure leaves it empty.
 */
#include "kit/display/XSettings.h"

#include <cstdlib>
#include <memory>

namespace kit {

namespace {

// The property holds the settings serialized in the byte order its first byte names.
class Reader {
public:
	explicit Reader(std::string_view bytes) : fBytes(bytes) {}

	void SetBigEndian(bool big) { fBig = big; }
	bool Fail() const { return fFailed; }
	size_t Left() const { return fBytes.size() - fOffset; }

	// Width may be at most 4, as the result has 32 bits. Bytes 01 02 read as 258 in big-endian
	// order and 513 in little-endian order.
	uint32 Number(size_t width)
	{
		if (Left() < width) {
			// The failure sticks and the offset stays put, so callers can make several reads and
			// check Fail once afterwards.
			fFailed = true;
			return 0;
		}
		uint32 value = 0;
		for (size_t i = 0; i < width; i++) {
			const uint32 byte = static_cast<unsigned char>(fBytes[fOffset + i]);
			value |= fBig ? byte << (8 * (width - 1 - i)) : byte << (8 * i);
		}
		fOffset += width;
		return value;
	}

	// length bytes, then the padding to the next multiple of four.
	std::string Text(size_t length)
	{
		const size_t padded = (length + 3) & ~size_t(3);
		// A length of 5 takes 8 bytes, and the padding must be present too. Testing length by
		// itself also covers a padded size that wraps to 0 where size_t has 32 bits.
		if (length > Left() || padded > Left()) {
			fFailed = true;
			return {};
		}
		std::string text(fBytes.substr(fOffset, length));
		fOffset += padded;
		return text;
	}

private:
	std::string_view fBytes;
	size_t fOffset = 0;
	bool fBig = false;
	bool fFailed = false;
};

template <typename T>
struct FreeDeleter {
	// xcb allocates replies with malloc and leaves freeing them to the caller.
	void operator()(T* pointer) const { std::free(pointer); }
};
template <typename T>
using Reply = std::unique_ptr<T, FreeDeleter<T>>;

xcb_atom_t Atom(xcb_connection_t* connection, const std::string& name)
{
	Reply<xcb_intern_atom_reply_t> reply(xcb_intern_atom_reply(connection,
		xcb_intern_atom(connection, 0, uint16_t(name.size()), name.data()), nullptr));
	return reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
}

// A manager publishes less than this; a larger property is taken as damaged.
constexpr uint32_t kMaxPropertyWords = 1 << 18;

}  // namespace

bool ParseXSettings(std::string_view bytes, XSettings* settings)
{
	settings->clear();
	Reader reader(bytes);
	// A single byte reads the same in either order, so this works before the order is known.
	const uint32 order = reader.Number(1);
	if (reader.Fail() || order > 1)
		return false;
	reader.SetBigEndian(order == 1);
	reader.Number(3);  // unused
	reader.Number(4);  // the property's serial
	const uint32 count = reader.Number(4);
	// Each setting takes at least 12 bytes: a count beyond that is a damaged property.
	if (reader.Fail() || count > reader.Left() / 12)
		return false;
	XSettings parsed;
	for (uint32 i = 0; i < count; i++) {
		XSetting setting;
		const uint32 type = reader.Number(1);
		reader.Number(1);
		const uint32 nameLength = reader.Number(2);
		std::string name = reader.Text(nameLength);
		setting.lastChangeSerial = reader.Number(4);
		switch (type) {
			case 0:
				setting.type = XSetting::Type::kInteger;
				// Sent as 32 raw bits: 0xffffffff becomes -1.
				setting.integer = int32(reader.Number(4));
				break;
			case 1:
				setting.type = XSetting::Type::kString;
				// If the length itself is cut short it reads as 0, and the check after the switch
				// still catches the failure.
				setting.string = reader.Text(reader.Number(4));
				break;
			case 2:
				setting.type = XSetting::Type::kColor;
				// Stored red, blue, green, alpha.
				setting.color[0] = uint16(reader.Number(2));
				setting.color[2] = uint16(reader.Number(2));
				setting.color[1] = uint16(reader.Number(2));
				setting.color[3] = uint16(reader.Number(2));
				break;
			// The size of an unknown type's value is not known, so the settings after it could not
			// be located.
			default: return false;
		}
		if (reader.Fail())
			return false;
		// A name that occurs twice keeps its last value.
		parsed[std::move(name)] = std::move(setting);
	}
	*settings = std::move(parsed);
	return true;
}

bool FetchXSettings(xcb_connection_t* connection, int screen, XSettings* settings)
{
	settings->clear();
	// Screen 0 has the selection _XSETTINGS_S0; each screen can have its own manager.
	const xcb_atom_t selection = Atom(connection, "_XSETTINGS_S" + std::to_string(screen));
	const xcb_atom_t property = Atom(connection, "_XSETTINGS_SETTINGS");
	if (selection == XCB_ATOM_NONE || property == XCB_ATOM_NONE)
		return false;
	Reply<xcb_get_selection_owner_reply_t> owner(xcb_get_selection_owner_reply(connection,
		xcb_get_selection_owner(connection, selection), nullptr));
	if (!owner || owner->owner == XCB_WINDOW_NONE)
		return false;
	// The manager may go away meanwhile: its window then answers with an error, not data.
	Reply<xcb_get_property_reply_t> reply(xcb_get_property_reply(connection,
		xcb_get_property(connection, 0, owner->owner, property, property, 0, kMaxPropertyWords),
		nullptr));
	// A missing property has format 0. Bytes left over mean it exceeds the limit of 1 << 18 words,
	// which is 1 MiB.
	if (!reply || reply->format != 8 || reply->bytes_after != 0)
		return false;
	// The view points into reply, which has to outlive the parsing.
	const std::string_view bytes(static_cast<const char*>(xcb_get_property_value(reply.get())),
		size_t(xcb_get_property_value_length(reply.get())));
	return ParseXSettings(bytes, settings);
}

bool FetchXSettings(const char* displayName, XSettings* settings)
{
	settings->clear();
	int screen = 0;
	xcb_connection_t* connection = xcb_connect(displayName, &screen);
	const bool fetched =
		!xcb_connection_has_error(connection) && FetchXSettings(connection, screen, settings);
	// xcb_connect returns an object even when connecting fails, and that must be released here as
	// well.
	xcb_disconnect(connection);
	return fetched;
}

std::string XSettingString(const XSettings& settings, const std::string& name)
{
	auto found = settings.find(name);
	return found != settings.end() && found->second.type == XSetting::Type::kString
		? found->second.string
		: std::string();
}

}  // namespace kit
