/*
 * Compiles the text form of an executable's resources into a BResources. A palette line binds one
 * character to a colour index; a resource line gives a type, id, name, kind and value, which the
 * helpers turn into the bytes to store. An icon's rows follow its resource line and are looked up
 * in the palette filled so far, so palette lines must come before the icons that use them. The
 * first bad line ends the work, and resources added before it stay in the caller's object.
 */
#include "kit/tools/ResourceDefinition.h"

#include <cstring>
#include <map>
#include <optional>
#include <sstream>
#include <vector>

#include "kit/app/Message.h"
#include "kit/interface/ColorMap.h"

namespace kit {
namespace {

// One record is 20 + 64 + 256 = 340 bytes; a version resource holds two of them, 680 bytes.
constexpr size_t kVersionInfoSize = 5 * 4 + 64 + 256;

// Returns 0 for a word that is not exactly four characters long, which the caller takes as a bad
// type.
type_code ParseType(const std::string& word)
{
	if (word.size() != 4)
		return 0;
	return FourCC({word[0], word[1], word[2], word[3], '\0'});
}

std::string Trim(const std::string& text)
{
	size_t begin = text.find_first_not_of(" \t");
	// Only the end set has the carriage return, which lines of a CRLF file still carry after
	// getline.
	size_t end = text.find_last_not_of(" \t\r");
	return begin == std::string::npos ? std::string() : text.substr(begin, end - begin + 1);
}

// Writes the lowest byte first whatever the host's byte order: 680 is 0x2a8 and becomes a8 02 00
// 00.
void PutU32(std::string& out, uint32 v)
{
	for (int i = 0; i < 4; i++)
		out.push_back(char((v >> (8 * i)) & 0xff));
}

// "1 0 1 0 0 | short | long" → the application's version record and an empty system one.
bool BuildVersion(const std::string& value, std::string* data, std::string* error)
{
	std::vector<std::string> parts;
	std::string rest = value;
	for (size_t bar; (bar = rest.find('|')) != std::string::npos;) {
		parts.push_back(Trim(rest.substr(0, bar)));
		rest = rest.substr(bar + 1);
	}
	parts.push_back(Trim(rest));
	if (parts.size() != 3) {
		*error = "version wants: major middle minor variety internal | short | long";
		return false;
	}
	std::istringstream numbers(parts[0]);
	uint32 n[5];
	for (uint32& v : n) {
		if (!(numbers >> v)) {
			*error = "version wants five numbers";
			return false;
		}
	}
	if (parts[1].size() >= 64 || parts[2].size() >= 256) {
		*error = "version texts must leave room for their NUL (63 and 255 bytes at most)";
		return false;
	}
	for (uint32 v : n)
		PutU32(*data, v);
	std::string shortInfo = parts[1], longInfo = parts[2];
	// Padding with NULs gives both texts their fixed width and, with the length check above, their
	// terminator.
	shortInfo.resize(64, '\0');
	longInfo.resize(256, '\0');
	*data += shortInfo + longInfo;
	data->append(kVersionInfoSize, '\0');
	return true;
}

std::optional<rgb_color> ParseColor(const std::string& word)
{
	if (word.size() != 7 || word[0] != '#')
		return std::nullopt;
	char* end = nullptr;
	// #ffcc99 parses to 0xffcc99, and the casts below keep the low byte of each shift: ff, cc, 99.
	unsigned long v = strtoul(word.c_str() + 1, &end, 16);
	if (end == nullptr || *end != '\0')
		return std::nullopt;
	return rgb_color{uint8(v >> 16), uint8(v >> 8), uint8(v), 255};
}

}  // namespace

status_t CompileResourceDefinition(const std::string& text, BResources* resources,
	std::string* error)
{
	std::istringstream in(text);
	std::string line;
	int lineNumber = 0;
	std::map<char, uint8> palette;
	auto fail = [&](const std::string& why) {
		*error = "line " + std::to_string(lineNumber) + ": " + why;
		return B_BAD_DATA;
	};
	while (std::getline(in, line)) {
		lineNumber++;
		std::string trimmed = Trim(line);
		if (trimmed.empty() || trimmed[0] == '#')
			continue;
		std::istringstream words(trimmed);
		std::string keyword;
		words >> keyword;
		if (keyword == "palette") {
			std::string symbol, colour;
			words >> symbol >> colour;
			if (symbol.size() != 1)
				return fail("a palette entry names one character");
			if (colour == "transparent") {
				palette[symbol[0]] = B_TRANSPARENT_MAGIC_CMAP8;
				continue;
			}
			std::optional<rgb_color> rgb = ParseColor(colour);
			if (!rgb)
				return fail("colours are written #rrggbb or transparent");
			palette[symbol[0]] = index_for_color(*rgb);
			continue;
		}
		if (keyword != "resource")
			return fail("expected resource or palette, found " + keyword);
		std::string typeWord, name, kind;
		int32 id;
		if (!(words >> typeWord >> id >> name >> kind))
			return fail("resource wants TYPE ID NAME KIND VALUE");
		type_code type = ParseType(typeWord);
		if (type == 0)
			return fail("a type code has four characters");
		std::string value;
		// The rest of the line is the value, so it may hold spaces, while the name, read as one
		// word, may not.
		std::getline(words, value);
		value = Trim(value);
		std::string data;
		if (kind == "string") {
			data = value;
			data.push_back('\0');
		} else if (kind == "uint32") {
			PutU32(data, uint32(std::stoul(value)));
		} else if (kind == "types") {
			BMessage types;
			std::istringstream list(value);
			for (std::string mime; list >> mime;)
				types.AddString("types", mime.c_str());
			types.Flatten(&data);
		} else if (kind == "version") {
			std::string why;
			if (!BuildVersion(value, &data, &why))
				return fail(why);
		} else if (kind == "icon") {
			int size = std::stoi(value);
			if (size != 16 && size != 32)
				return fail("icons are 16 or 32 pixels");
			// The rows are read here and not by the loop above, so a row starting with # is pixels
			// and no comment. Counting each row keeps the line number in errors right.
			for (int row = 0; row < size; row++) {
				std::string pixels;
				if (!std::getline(in, pixels))
					return fail("the icon ends early");
				lineNumber++;
				pixels = Trim(pixels);
				if (int(pixels.size()) != size)
					return fail("an icon row has " + std::to_string(size) + " characters");
				for (char symbol : pixels) {
					auto colour = palette.find(symbol);
					if (colour == palette.end())
						return fail(std::string("no palette entry for '") + symbol + "'");
					data.push_back(char(colour->second));
				}
			}
		} else {
			return fail("unknown kind " + kind);
		}
		status_t status = resources->AddResource(type, id, data.data(), data.size(), name.c_str());
		if (status != B_OK)
			return fail("cannot add the resource");
	}
	return B_OK;
}

}  // namespace kit
