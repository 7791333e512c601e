// The flattened message format (docs/message-format.md): constants, the value rules shared
// by BMessage's adders and its reader, and a checking parser for untrusted input.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "kit/storage/EntryRef.h"
#include "kit/support/SupportDefs.h"

namespace kit::message_format {

/// "QMSG" as it appears in the first four bytes.
inline constexpr uint32 kMagic = 0x47534D51;
inline constexpr uint32 kVersion = 1;
/// magic, version, total size, what, field count: five little-endian uint32.
inline constexpr size_t kHeaderSize = 20;
/// Largest flattened message written or accepted.
inline constexpr uint32 kMaxSize = 1u << 30;
/// Deepest nesting accepted; the outermost message is level 0.
inline constexpr int kMaxDepth = 32;

/// One field as parsed; the views point into the parsed buffer.
struct ParsedField {
	type_code type = 0;
	std::string_view name;
	std::vector<std::string_view> values;
};

/// The exact size a value of a fixed-size type has, or 0 for a type of varying size.
size_t FixedSize(type_code type);

/// Checks one value of a field of a message at nesting level depth. B_BAD_TYPE for
/// B_ANY_TYPE, B_BAD_DATA for a value its type does not allow.
status_t ValidateValue(type_code type, std::string_view value, int depth);

/// Parses and checks the flattened message at the start of data. Bytes after it are not
/// read; *size receives its length. Nothing is allocated beyond what data justifies.
status_t ParseMessage(std::string_view data, int depth, uint32* what,
	std::vector<ParsedField>* fields, size_t* size);

/// Reads the total size from a header; B_NOT_A_MESSAGE or B_BAD_DATA when the header is
/// not one this format accepts. header must hold at least kHeaderSize bytes.
status_t CheckHeader(const char* header, uint32* totalSize);

/// A ref's value bytes: device, folder inode, leaf name and folder path.
status_t EncodeRef(const entry_ref& ref, std::string* out);
/// Checks the bytes alone when ref is null.
status_t DecodeRef(std::string_view value, entry_ref* ref);

void PutUInt32(std::string* out, uint32 value);
uint32 GetUInt32(const char* data);

}  // namespace kit::message_format
