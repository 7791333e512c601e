// Every length and count read here is checked against the bytes that remain before it is
// used, so damaged input ends in a status, never in a read past the end or a huge allocation.
#include "kit/app/MessageFormat.h"

#include <bit>
#include <cstring>
#include <unordered_set>

#include "kit/support/TypeConstants.h"

// PutUInt32, GetUInt32 and the 64-bit pair copy integers with memcpy and swap no bytes. On a
// big-endian host they would still agree with each other but produce a different flattened form.
static_assert(std::endian::native == std::endian::little,
	"values are stored in the flattened byte order, which is little-endian");

namespace kit::message_format {

namespace {

// A cursor over untrusted bytes.
class Reader {
public:
	// The view is not owned, and the views ReadBytes hands out point into the same bytes, so the
	// buffer must outlive them all.
	explicit Reader(std::string_view data) : fData(data) {}

	size_t Remaining() const { return fData.size() - fPosition; }
	size_t Position() const { return fPosition; }

	bool ReadUInt32(uint32* value)
	{
		if (Remaining() < 4)
			return false;
		*value = GetUInt32(fData.data() + fPosition);
		fPosition += 4;
		return true;
	}

	bool ReadInt64(int64* value)
	{
		if (Remaining() < 8)
			return false;
		std::memcpy(value, fData.data() + fPosition, 8);
		fPosition += 8;
		return true;
	}

	bool ReadBytes(size_t size, std::string_view* bytes)
	{
		// Comparing with Remaining() avoids computing fPosition + size, which could wrap. It also
		// keeps fPosition at or below fData.size(), so the subtraction in Remaining() cannot
		// underflow.
		if (Remaining() < size)
			return false;
		*bytes = fData.substr(fPosition, size);
		fPosition += size;
		return true;
	}

private:
	std::string_view fData;
	size_t fPosition = 0;
};

void PutInt64(std::string* out, int64 value)
{
	char bytes[8];
	std::memcpy(bytes, &value, 8);
	out->append(bytes, 8);
}

bool HasByte(std::string_view text, char byte)
{
	return text.find(byte) != std::string_view::npos;
}

// Smallest field: type, name length, value count and one empty value.
constexpr size_t kMinFieldSize = 16;

}  // namespace

void PutUInt32(std::string* out, uint32 value)
{
	char bytes[4];
	std::memcpy(bytes, &value, 4);
	out->append(bytes, 4);
}

uint32 GetUInt32(const char* data)
{
	uint32 value;
	std::memcpy(&value, data, 4);
	return value;
}

// 0 means no size is prescribed; strings, refs, messages and unknown types get it. ValidateValue
// then accepts any length for a type it has no case for.
size_t FixedSize(type_code type)
{
	switch (type) {
		case B_BOOL_TYPE:
		case B_CHAR_TYPE:
		case B_INT8_TYPE:
		case B_UINT8_TYPE: return 1;
		case B_INT16_TYPE:
		case B_UINT16_TYPE: return 2;
		case B_INT32_TYPE:
		case B_UINT32_TYPE:
		case B_FLOAT_TYPE:
		case B_RGB_COLOR_TYPE: return 4;
		case B_INT64_TYPE:
		case B_UINT64_TYPE:
		case B_DOUBLE_TYPE:
		case B_POINT_TYPE:
		case B_POINTER_TYPE:
		case B_TIME_TYPE:
		case B_SIZE_T_TYPE:
		case B_SSIZE_T_TYPE:
		case B_OFF_T_TYPE: return 8;
		case B_RECT_TYPE: return 16;
		default: return 0;
	}
}

status_t ValidateValue(type_code type, std::string_view value, int depth)
{
	switch (type) {
		case B_ANY_TYPE: return B_BAD_TYPE;
		case B_BOOL_TYPE:
			// Only 0 and 1, so that reading one back as a bool is always defined.
			return value.size() == 1 && (value[0] == 0 || value[0] == 1) ? B_OK : B_BAD_DATA;
		// The empty test matters: for an empty value find gives npos, and size() - 1 wraps to that
		// same number, so the comparison alone would pass. An empty string is stored as a single
		// NUL.
		case B_STRING_TYPE:
		case B_MIME_STRING_TYPE:
			// One terminating NUL and none before it.
			return !value.empty() && value.find('\0') == value.size() - 1 ? B_OK : B_BAD_DATA;
		case B_REF_TYPE: return DecodeRef(value, nullptr);
		case B_MESSAGE_TYPE: {
			// ParseMessage and ValidateValue call each other for nested messages; this limit
			// bounds the recursion and so the stack used.
			if (depth + 1 > kMaxDepth)
				return B_BAD_DATA;
			uint32 what;
			std::vector<ParsedField> fields;
			size_t size;
			status_t status = ParseMessage(value, depth + 1, &what, &fields, &size);
			if (status != B_OK)
				return status;
			// ParseMessage tolerates bytes after the message, so a nested one must be checked here
			// to fill its value exactly.
			return size == value.size() ? B_OK : B_BAD_DATA;
		}
		default: {
			size_t fixed = FixedSize(type);
			return fixed == 0 || value.size() == fixed ? B_OK : B_BAD_DATA;
		}
	}
}

// Reads the first 12 bytes, which the caller must have available. The size counts the header too,
// and totalSize is written only on success.
status_t CheckHeader(const char* header, uint32* totalSize)
{
	if (GetUInt32(header) != kMagic)
		return B_NOT_A_MESSAGE;
	if (GetUInt32(header + 4) != kVersion)
		return B_BAD_DATA;
	uint32 size = GetUInt32(header + 8);
	if (size < kHeaderSize || size > kMaxSize)
		return B_BAD_DATA;
	*totalSize = size;
	return B_OK;
}

// Names and values in fields are views into data, valid only as long as it is. Bytes after the
// message are allowed, and size reports where it ended. On failure what and fields may be partly
// filled, so callers must check the status first.
status_t ParseMessage(std::string_view data, int depth, uint32* what,
	std::vector<ParsedField>* fields, size_t* size)
{
	fields->clear();
	if (depth > kMaxDepth)
		return B_BAD_DATA;
	if (data.size() < kHeaderSize)
		return data.size() >= 4 && GetUInt32(data.data()) != kMagic ? B_NOT_A_MESSAGE : B_BAD_DATA;
	uint32 totalSize;
	status_t status = CheckHeader(data.data(), &totalSize);
	if (status != B_OK)
		return status;
	if (totalSize > data.size())
		return B_BAD_DATA;

	// Cutting the view at totalSize keeps a field length from reaching into bytes that follow the
	// message.
	Reader reader(data.substr(0, totalSize));
	uint32 magic = 0, version = 0, sizeAgain = 0, fieldCount = 0;
	// The first three words were checked by CheckHeader and are read again only to advance the
	// cursor.
	reader.ReadUInt32(&magic);
	reader.ReadUInt32(&version);
	reader.ReadUInt32(&sizeAgain);
	reader.ReadUInt32(what);
	reader.ReadUInt32(&fieldCount);
	// Bounds the reserve calls below by the input itself: with 40 bytes left, 40 / 16 allows at
	// most 2 fields.
	if (fieldCount > reader.Remaining() / kMinFieldSize)
		return B_BAD_DATA;

	fields->reserve(fieldCount);
	std::unordered_set<std::string_view> names;
	names.reserve(fieldCount);
	for (uint32 i = 0; i < fieldCount; i++) {
		ParsedField field;
		uint32 nameLength, valueCount;
		if (!reader.ReadUInt32(&field.type) || !reader.ReadUInt32(&nameLength)
			|| !reader.ReadBytes(nameLength, &field.name) || !reader.ReadUInt32(&valueCount))
			return B_BAD_DATA;
		if (field.type == B_ANY_TYPE || HasByte(field.name, '\0')
			|| !names.insert(field.name).second)
			return B_BAD_DATA;
		// A field always has a value; each value costs at least its length word.
		if (valueCount == 0 || valueCount > reader.Remaining() / 4)
			return B_BAD_DATA;
		field.values.reserve(valueCount);
		for (uint32 v = 0; v < valueCount; v++) {
			uint32 valueSize;
			std::string_view value;
			if (!reader.ReadUInt32(&valueSize) || !reader.ReadBytes(valueSize, &value))
				return B_BAD_DATA;
			status = ValidateValue(field.type, value, depth);
			// Any failure inside a value becomes B_BAD_DATA, so B_NOT_A_MESSAGE always refers to
			// the outermost header.
			if (status != B_OK)
				return B_BAD_DATA;
			field.values.push_back(value);
		}
		fields->push_back(std::move(field));
	}
	// The size word must tell the truth: no bytes left over inside the message.
	if (reader.Remaining() != 0)
		return B_BAD_DATA;
	*size = totalSize;
	return B_OK;
}

// Replaces out, but only after the checks, so a refused ref leaves it untouched. The result takes
// 24 bytes plus both strings: name "a.txt" and path "/tmp" give 33.
status_t EncodeRef(const entry_ref& ref, std::string* out)
{
	if (HasByte(ref.name, '/') || HasByte(ref.name, '\0') || HasByte(ref.directoryPath, '\0'))
		return B_BAD_VALUE;
	if (ref.name.size() > kMaxSize || ref.directoryPath.size() > kMaxSize)
		return B_BAD_VALUE;
	out->clear();
	PutInt64(out, ref.device);
	PutInt64(out, ref.directory);
	PutUInt32(out, uint32(ref.name.size()));
	out->append(ref.name);
	PutUInt32(out, uint32(ref.directoryPath.size()));
	out->append(ref.directoryPath);
	return B_OK;
}

// Passing null for ref only validates. Otherwise ref is written after every check has passed, so
// bad data leaves it unchanged, and its strings are copies independent of value.
status_t DecodeRef(std::string_view value, entry_ref* ref)
{
	Reader reader(value);
	int64 device, directory;
	uint32 nameLength, pathLength;
	std::string_view name, path;
	if (!reader.ReadInt64(&device) || !reader.ReadInt64(&directory)
		|| !reader.ReadUInt32(&nameLength) || !reader.ReadBytes(nameLength, &name)
		|| !reader.ReadUInt32(&pathLength) || !reader.ReadBytes(pathLength, &path)
		|| reader.Remaining() != 0)
		return B_BAD_DATA;
	if (HasByte(name, '/') || HasByte(name, '\0') || HasByte(path, '\0'))
		return B_BAD_DATA;
	if (ref == nullptr)
		return B_OK;
	ref->device = device;
	ref->directory = directory;
	ref->name.assign(name);
	ref->directoryPath.assign(path);
	return B_OK;
}

}  // namespace kit::message_format
