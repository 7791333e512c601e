// Fields keep each value as its flattened bytes, checked on the way in, so that Find never
// meets a value its type does not allow and Flatten is a plain copy.
#include "kit/app/Message.h"

#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <new>
#include <stdexcept>

#include "kit/app/MessageFormat.h"
#include "kit/app/MessageReplyRoute.h"

namespace format = kit::message_format;

BMessage::BMessage() = default;

BMessage::BMessage(uint32 what_) : what(what_) {}

BMessage::BMessage(const BMessage& other) = default;

BMessage& BMessage::operator=(const BMessage& other) = default;

BMessage::~BMessage() = default;

// Fields -------------------------------------------------------------------------------

namespace {

// From this many fields on, names are found through the index.
constexpr size_t kIndexedFields = 32;

}  // namespace

// Maps each name to its position in fFields. Erasing a field shifts the positions after it, so
// every erase must be followed by a rebuild. An empty index is a valid state that means "search
// one by one": it occurs below 32 fields and after a failed allocation. Going from 32 fields to 31
// therefore drops the index.
void BMessage::RebuildIndex()
{
	fIndex.clear();
	if (fFields.size() < kIndexedFields)
		return;
	try {
		fIndex.reserve(fFields.size());
		// When a name occurs twice, emplace keeps the first position, which is also what the
		// search without an index finds.
		for (size_t i = 0; i < fFields.size(); i++)
			fIndex.emplace(fFields[i].name, i);
	} catch (const std::bad_alloc&) {
		// Without an index every name is still found, only more slowly.
		fIndex.clear();
	}
}

// The pointer leads into fFields and is good only until a field is added or removed.
const BMessage::Field* BMessage::FindField(const char* name) const
{
	if (!name)
		return nullptr;
	if (!fIndex.empty()) {
		const auto found = fIndex.find(name);
		return found != fIndex.end() ? &fFields[found->second] : nullptr;
	}
	for (const Field& field : fFields) {
		if (field.name == name)
			return &field;
	}
	return nullptr;
}

BMessage::Field* BMessage::FindField(const char* name)
{
	// Casting const away is allowed because this overload is only called on a message that is not
	// const itself.
	return const_cast<Field*>(static_cast<const BMessage*>(this)->FindField(name));
}

status_t BMessage::GetInfo(const char* name, type_code* type, int32* count) const
{
	if (!name)
		return B_BAD_VALUE;
	const Field* field = FindField(name);
	if (!field)
		return B_NAME_NOT_FOUND;
	if (type)
		*type = field->type;
	if (count)
		*count = int32(field->values.size());
	return B_OK;
}

// The index counts only fields of the wanted type. With the fields a (int32), b (string) and c
// (int32), asking for B_INT32_TYPE at index 1 finds c; with B_ANY_TYPE it finds b.
status_t BMessage::GetInfo(type_code type, int32 index, char** nameFound, type_code* typeFound,
	int32* countFound) const
{
	if (index < 0)
		return B_BAD_INDEX;
	int32 seen = 0;
	for (const Field& field : fFields) {
		if (type != B_ANY_TYPE && field.type != type)
			continue;
		if (seen++ != index)
			continue;
		// Points at the message's own storage: the caller must neither write to it nor free it,
		// and it ends with the field.
		if (nameFound)
			*nameFound = const_cast<char*>(field.name.c_str());
		if (typeFound)
			*typeFound = field.type;
		if (countFound)
			*countFound = int32(field.values.size());
		return B_OK;
	}
	// B_BAD_TYPE when no field matched at all, B_BAD_INDEX when some did but too few. An empty
	// message thus gives B_BAD_TYPE even for B_ANY_TYPE.
	return seen == 0 ? B_BAD_TYPE : B_BAD_INDEX;
}

int32 BMessage::CountNames(type_code type) const
{
	int32 count = 0;
	for (const Field& field : fFields) {
		if (type == B_ANY_TYPE || field.type == type)
			count++;
	}
	return count;
}

bool BMessage::IsEmpty() const
{
	return fFields.empty();
}

// Removes the fields only; the what code, the drop details and the reply route stay.
status_t BMessage::MakeEmpty()
{
	fFields.clear();
	fIndex.clear();
	return B_OK;
}

status_t BMessage::RemoveName(const char* name)
{
	if (!name)
		return B_BAD_VALUE;
	for (auto it = fFields.begin(); it != fFields.end(); ++it) {
		if (it->name == name) {
			fFields.erase(it);
			RebuildIndex();
			return B_OK;
		}
	}
	return B_NAME_NOT_FOUND;
}

status_t BMessage::RemoveData(const char* name, int32 index)
{
	if (!name)
		return B_BAD_VALUE;
	// Searches one by one instead of through the index because erase needs an iterator.
	for (auto it = fFields.begin(); it != fFields.end(); ++it) {
		if (it->name != name)
			continue;
		if (index < 0 || size_t(index) >= it->values.size())
			return B_BAD_INDEX;
		it->values.erase(it->values.begin() + index);
		// A field without values does not exist.
		if (it->values.empty()) {
			fFields.erase(it);
			// Needed only when the whole field goes; removing one of several values moves no
			// field.
			RebuildIndex();
		}
		return B_OK;
	}
	return B_NAME_NOT_FOUND;
}

// All the Add methods end here. A name has one field with one type: adding under an existing name
// appends a value to it, and a different type is refused. A null data pointer is accepted only
// together with size 0.
status_t BMessage::AddValue(const char* name, type_code type, const void* data, size_t size)
{
	if (!name || (size > 0 && !data))
		return B_BAD_VALUE;
	std::string_view value(static_cast<const char*>(data), size);
	// Checked before anything is stored, since Find, Flatten and PrintValue rely on values that
	// suit their type. A type error is passed on as such; any other failure becomes B_BAD_VALUE.
	status_t status = format::ValidateValue(type, value, 0);
	if (status != B_OK)
		return status == B_BAD_TYPE ? B_BAD_TYPE : B_BAD_VALUE;
	try {
		// Values of one field usually come one after another: the last field first.
		Field* field =
			!fFields.empty() && fFields.back().name == name ? &fFields.back() : FindField(name);
		if (field) {
			if (field->type != type)
				return B_BAD_TYPE;
			field->values.emplace_back(value);
			return B_OK;
		}
		// Built complete before it joins fFields, so running out of memory on the value cannot
		// leave a field without values behind.
		Field added{name, type, {}};
		added.values.emplace_back(value);
		fFields.push_back(std::move(added));
		// The 32nd field has the index built for all 32, and the 33rd adds just its own entry,
		// position 32. If an earlier build ran out of memory, the index is still empty and the
		// next new field tries again.
		if (fIndex.empty() && fFields.size() >= kIndexedFields) {
			RebuildIndex();
		} else if (!fIndex.empty()) {
			try {
				fIndex.emplace(fFields.back().name, fFields.size() - 1);
			} catch (const std::bad_alloc&) {
				// An index that lacks one name would make FindField report that field as missing,
				// so the whole index is dropped. The field itself is already stored, and the call
				// still succeeds.
				fIndex.clear();
			}
		}
	} catch (const std::bad_alloc&) {
		return B_NO_MEMORY;
	} catch (const std::length_error&) {
		// Thrown by the standard containers for a size beyond their maximum; callers see it as a
		// lack of memory.
		return B_NO_MEMORY;
	}
	return B_OK;
}

// The checks run in a fixed order, name, type, then index, which decides the error when several
// are wrong. The value is not copied: the pointer leads into the message and is set only on B_OK.
// B_ANY_TYPE accepts a field of whatever type.
status_t BMessage::FindValue(const char* name, type_code type, int32 index,
	const std::string** value) const
{
	if (!name)
		return B_BAD_VALUE;
	const Field* field = FindField(name);
	if (!field)
		return B_NAME_NOT_FOUND;
	if (type != B_ANY_TYPE && field->type != type)
		return B_BAD_TYPE;
	if (index < 0 || size_t(index) >= field->values.size())
		return B_BAD_INDEX;
	*value = &field->values[size_t(index)];
	return B_OK;
}

bool BMessage::HasValue(const char* name, type_code type, int32 index) const
{
	const std::string* value;
	return FindValue(name, type, index, &value) == B_OK;
}

// Changes an existing value only; it never creates a field or appends. The caller must give the
// field's own type, as B_ANY_TYPE is not treated as a wildcard here.
status_t BMessage::ReplaceValue(const char* name, type_code type, int32 index, const void* data,
	size_t size)
{
	if (!name || (size > 0 && !data))
		return B_BAD_VALUE;
	Field* field = FindField(name);
	if (!field)
		return B_NAME_NOT_FOUND;
	if (field->type != type)
		return B_BAD_TYPE;
	if (index < 0 || size_t(index) >= field->values.size())
		return B_BAD_INDEX;
	std::string_view value(static_cast<const char*>(data), size);
	if (format::ValidateValue(type, value, 0) != B_OK)
		return B_BAD_VALUE;
	try {
		// May move the bytes, so pointers handed out earlier by FindData or FindString for this
		// value are no longer good.
		field->values[size_t(index)].assign(value);
	} catch (const std::bad_alloc&) {
		return B_NO_MEMORY;
	} catch (const std::length_error&) {
		return B_NO_MEMORY;
	}
	return B_OK;
}

// The last two arguments are accepted but have no effect: storage grows as needed and every value
// carries its own size.
status_t BMessage::AddData(const char* name, type_code type, const void* data, ssize_t numBytes,
	bool, int32)
{
	// A negative count would turn into a huge size_t in the cast below.
	if (numBytes < 0)
		return B_BAD_VALUE;
	return AddValue(name, type, data, size_t(numBytes));
}

// Hands out a pointer to the stored bytes, not a copy. It holds until the value is replaced or
// removed, or the message changes or ends.
status_t BMessage::FindData(const char* name, type_code type, int32 index, const void** data,
	ssize_t* numBytes) const
{
	if (!data)
		return B_BAD_VALUE;
	const std::string* value;
	status_t status = FindValue(name, type, index, &value);
	if (status != B_OK)
		return status;
	*data = value->data();
	if (numBytes)
		*numBytes = ssize_t(value->size());
	return B_OK;
}

status_t BMessage::FindData(const char* name, type_code type, const void** data,
	ssize_t* numBytes) const
{
	return FindData(name, type, 0, data, numBytes);
}

status_t BMessage::ReplaceData(const char* name, type_code type, int32 index, const void* data,
	ssize_t numBytes)
{
	if (numBytes < 0)
		return B_BAD_VALUE;
	return ReplaceValue(name, type, index, data, size_t(numBytes));
}

status_t BMessage::ReplaceData(const char* name, type_code type, const void* data, ssize_t numBytes)
{
	return ReplaceData(name, type, 0, data, numBytes);
}

// Typed accessors ------------------------------------------------------------------------

namespace {

// How each fixed-size type is kept as bytes.
template <typename T>
struct Codec {
	using Stored = T;
	// By default a value is stored as it is, so its bytes are those it has in this process's
	// memory.
	static Stored Encode(T value) { return value; }
	static T Decode(Stored stored) { return stored; }
};

template <>
struct Codec<bool> {
	using Stored = uint8;
	// One byte, 0 or 1, whatever size the compiler gives bool; reading accepts any non-zero byte
	// as true.
	static Stored Encode(bool value) { return value ? 1 : 0; }
	static bool Decode(Stored stored) { return stored != 0; }
};

// Pointers always take 64 bits, whatever the process's pointer size.
template <>
struct Codec<const void*> {
	using Stored = uint64;
	// Goes through uintptr_t so that a 32-bit pointer is widened with zeros; Decode narrows it
	// back the same way.
	static Stored Encode(const void* value) { return uint64(reinterpret_cast<uintptr_t>(value)); }
	static const void* Decode(Stored stored)
	{
		return reinterpret_cast<const void*>(uintptr_t(stored));
	}
};

template <typename T>
status_t DecodeFixed(const std::string& bytes, T* value)
{
	using Stored = typename Codec<T>::Stored;
	// The size must match exactly before the copy, or memcpy would read past the stored bytes.
	if (bytes.size() != sizeof(Stored))
		return B_BAD_DATA;
	Stored stored;
	// Copied instead of read through a cast pointer, as the string's buffer need not be aligned
	// for the type.
	std::memcpy(&stored, bytes.data(), sizeof stored);
	*value = Codec<T>::Decode(stored);
	return B_OK;
}

}  // namespace

// Generates Add, Find, Replace and Has for one type; the forms without an index work on value 0.
// Find checks the name, type and index through FindValue before decoding, and leaves *value alone
// on failure. For example, the Int32 line below makes AddInt32, which stores 4 bytes under
// B_INT32_TYPE.
#define KIT_FIXED_ACCESSORS(Name, Type, TypeCode) \
	status_t BMessage::Add##Name(const char* name, Type value) \
	{ \
		auto stored = Codec<Type>::Encode(value); \
		return AddValue(name, TypeCode, &stored, sizeof stored); \
	} \
	status_t BMessage::Find##Name(const char* name, Type* value) const \
	{ \
		return Find##Name(name, 0, value); \
	} \
	status_t BMessage::Find##Name(const char* name, int32 index, Type* value) const \
	{ \
		if (!value) \
			return B_BAD_VALUE; \
		const std::string* bytes; \
		status_t status = FindValue(name, TypeCode, index, &bytes); \
		return status != B_OK ? status : DecodeFixed(*bytes, value); \
	} \
	status_t BMessage::Replace##Name(const char* name, Type value) \
	{ \
		return Replace##Name(name, 0, value); \
	} \
	status_t BMessage::Replace##Name(const char* name, int32 index, Type value) \
	{ \
		auto stored = Codec<Type>::Encode(value); \
		return ReplaceValue(name, TypeCode, index, &stored, sizeof stored); \
	} \
	bool BMessage::Has##Name(const char* name, int32 index) const \
	{ \
		return HasValue(name, TypeCode, index); \
	}

KIT_FIXED_ACCESSORS(Int8, int8, B_INT8_TYPE)
KIT_FIXED_ACCESSORS(Int16, int16, B_INT16_TYPE)
KIT_FIXED_ACCESSORS(Int32, int32, B_INT32_TYPE)
KIT_FIXED_ACCESSORS(Int64, int64, B_INT64_TYPE)
KIT_FIXED_ACCESSORS(UInt32, uint32, B_UINT32_TYPE)
KIT_FIXED_ACCESSORS(Bool, bool, B_BOOL_TYPE)
KIT_FIXED_ACCESSORS(Float, float, B_FLOAT_TYPE)
KIT_FIXED_ACCESSORS(Double, double, B_DOUBLE_TYPE)
KIT_FIXED_ACCESSORS(Point, BPoint, B_POINT_TYPE)
KIT_FIXED_ACCESSORS(Rect, BRect, B_RECT_TYPE)
KIT_FIXED_ACCESSORS(Pointer, const void*, B_POINTER_TYPE)
#undef KIT_FIXED_ACCESSORS

status_t BMessage::FindPointer(const char* name, void** value) const
{
	return FindPointer(name, 0, value);
}

status_t BMessage::FindPointer(const char* name, int32 index, void** value) const
{
	if (!value)
		return B_BAD_VALUE;
	const void* pointer;
	// Calls the generated const void* overload and only removes the const; the caller's pointer is
	// untouched on failure.
	status_t status = FindPointer(name, index, &pointer);
	if (status == B_OK)
		*value = const_cast<void*>(pointer);
	return status;
}

// Strings --------------------------------------------------------------------------------

status_t BMessage::AddString(const char* name, const char* value)
{
	if (!value)
		return B_BAD_VALUE;
	// The terminating NUL is stored as part of the value: "abc" takes 4 bytes. The readers depend
	// on it, as FindString leaves the last byte off when it fills a std::string.
	return AddValue(name, B_STRING_TYPE, value, std::strlen(value) + 1);
}

status_t BMessage::AddString(const char* name, const std::string& value)
{
	// An inner NUL would cut the string short on the way back; refuse it.
	if (value.find('\0') != std::string::npos)
		return B_BAD_VALUE;
	return AddValue(name, B_STRING_TYPE, value.c_str(), value.size() + 1);
}

status_t BMessage::FindString(const char* name, const char** value) const
{
	return FindString(name, 0, value);
}

status_t BMessage::FindString(const char* name, int32 index, const char** value) const
{
	if (!value)
		return B_BAD_VALUE;
	const std::string* bytes;
	status_t status = FindValue(name, B_STRING_TYPE, index, &bytes);
	// Points into the message, so it must be copied if it is to outlast the value.
	if (status == B_OK)
		*value = bytes->c_str();
	return status;
}

status_t BMessage::FindString(const char* name, std::string* value) const
{
	return FindString(name, 0, value);
}

status_t BMessage::FindString(const char* name, int32 index, std::string* value) const
{
	if (!value)
		return B_BAD_VALUE;
	const std::string* bytes;
	status_t status = FindValue(name, B_STRING_TYPE, index, &bytes);
	// Leaves out the stored NUL: the 4 bytes of "abc" give a string of length 3.
	if (status == B_OK)
		value->assign(*bytes, 0, bytes->size() - 1);
	return status;
}

status_t BMessage::ReplaceString(const char* name, const char* value)
{
	return ReplaceString(name, 0, value);
}

status_t BMessage::ReplaceString(const char* name, int32 index, const char* value)
{
	if (!value)
		return B_BAD_VALUE;
	return ReplaceValue(name, B_STRING_TYPE, index, value, std::strlen(value) + 1);
}

bool BMessage::HasString(const char* name, int32 index) const
{
	return HasValue(name, B_STRING_TYPE, index);
}

// Every failure gives the fallback, including a field of another type. The result points either
// into the message or at the caller's fallback, so it is not to be freed.
const char* BMessage::GetString(const char* name, const char* fallback) const
{
	const char* value;
	return FindString(name, 0, &value) == B_OK ? value : fallback;
}

// Refs and nested messages --------------------------------------------------------------

namespace {

// Refs and messages are kept in their own encodings.
status_t Encode(const entry_ref& ref, std::string* bytes)
{
	return format::EncodeRef(ref, bytes);
}

status_t Encode(const BMessage& message, std::string* bytes)
{
	// The nested message is stored as a flattened copy, so later changes to the original do not
	// reach it. Only its what code and fields are carried; drop details and reply route are left
	// behind.
	return message.Flatten(bytes);
}

status_t Decode(const std::string& bytes, entry_ref* ref)
{
	return format::DecodeRef(bytes, ref);
}

status_t Decode(const std::string& bytes, BMessage* message)
{
	return message->Unflatten(bytes.data(), ssize_t(bytes.size()));
}

}  // namespace

// Like the fixed accessors, but for types taken by pointer whose encoding can fail. The bytes are
// made aside first, so a failed encoding leaves the message unchanged, and a message can even be
// added to itself: what goes in is its state before the call.
#define KIT_ENCODED_ACCESSORS(Name, Type, TypeCode) \
	status_t BMessage::Add##Name(const char* name, const Type* value) \
	{ \
		if (!value) \
			return B_BAD_VALUE; \
		std::string bytes; \
		status_t status = Encode(*value, &bytes); \
		if (status != B_OK) \
			return status; \
		return AddValue(name, TypeCode, bytes.data(), bytes.size()); \
	} \
	status_t BMessage::Find##Name(const char* name, Type* value) const \
	{ \
		return Find##Name(name, 0, value); \
	} \
	status_t BMessage::Find##Name(const char* name, int32 index, Type* value) const \
	{ \
		if (!value) \
			return B_BAD_VALUE; \
		const std::string* bytes; \
		status_t status = FindValue(name, TypeCode, index, &bytes); \
		return status != B_OK ? status : Decode(*bytes, value); \
	} \
	status_t BMessage::Replace##Name(const char* name, const Type* value) \
	{ \
		return Replace##Name(name, 0, value); \
	} \
	status_t BMessage::Replace##Name(const char* name, int32 index, const Type* value) \
	{ \
		if (!value) \
			return B_BAD_VALUE; \
		std::string bytes; \
		status_t status = Encode(*value, &bytes); \
		if (status != B_OK) \
			return status; \
		return ReplaceValue(name, TypeCode, index, bytes.data(), bytes.size()); \
	} \
	bool BMessage::Has##Name(const char* name, int32 index) const \
	{ \
		return HasValue(name, TypeCode, index); \
	}

KIT_ENCODED_ACCESSORS(Ref, entry_ref, B_REF_TYPE)
KIT_ENCODED_ACCESSORS(Message, BMessage, B_MESSAGE_TYPE)
#undef KIT_ENCODED_ACCESSORS

// Flattened form -------------------------------------------------------------------------

ssize_t BMessage::FlattenedSize() const
{
	// Counted in 64 bits so that the sum cannot wrap before it is compared with the limit.
	uint64 size = format::kHeaderSize;
	for (const Field& field : fFields) {
		// The 12 bytes are the type, the name length and the value count, 4 each; every value adds
		// 4 for its own length. One int32 field named "n" takes 12 + 1 + 4 + 4 = 21 bytes beyond
		// the header. Flatten must write exactly this layout.
		size += 12 + field.name.size();
		for (const std::string& value : field.values)
			size += 4 + value.size();
	}
	if (size > format::kMaxSize)
		return B_BAD_VALUE;
	return ssize_t(size);
}

status_t BMessage::Flatten(std::string* out) const
{
	if (!out)
		return B_BAD_VALUE;
	ssize_t size = FlattenedSize();
	// FlattenedSize returns its error as a negative number in place of a size.
	if (size < 0)
		return status_t(size);
	try {
		// The bytes are appended to what out already holds. Reserving all the room first makes a
		// lack of memory show up before the first byte is written, so out is not left with half a
		// message.
		out->reserve(out->size() + size_t(size));
		format::PutUInt32(out, format::kMagic);
		format::PutUInt32(out, format::kVersion);
		format::PutUInt32(out, uint32(size));
		format::PutUInt32(out, what);
		format::PutUInt32(out, uint32(fFields.size()));
		for (const Field& field : fFields) {
			format::PutUInt32(out, field.type);
			format::PutUInt32(out, uint32(field.name.size()));
			out->append(field.name);
			format::PutUInt32(out, uint32(field.values.size()));
			for (const std::string& value : field.values) {
				format::PutUInt32(out, uint32(value.size()));
				out->append(value);
			}
		}
	} catch (const std::bad_alloc&) {
		return B_NO_MEMORY;
	} catch (const std::length_error&) {
		return B_NO_MEMORY;
	}
	return B_OK;
}

status_t BMessage::Flatten(char* buffer, ssize_t size) const
{
	if (!buffer)
		return B_BAD_VALUE;
	std::string bytes;
	status_t status = Flatten(&bytes);
	if (status != B_OK)
		return status;
	// Flattened aside first, so a buffer that is too small is left untouched.
	if (size < 0 || size_t(size) < bytes.size())
		return B_BAD_VALUE;
	std::memcpy(buffer, bytes.data(), bytes.size());
	return B_OK;
}

status_t BMessage::Flatten(BDataIO* stream, ssize_t* size) const
{
	if (!stream)
		return B_BAD_VALUE;
	std::string bytes;
	status_t status = Flatten(&bytes);
	if (status != B_OK)
		return status;
	size_t written = 0;
	// The count is reported even when writing fails, so the caller can tell how much reached the
	// stream.
	status = stream->WriteExactly(bytes.data(), bytes.size(), &written);
	if (size)
		*size = ssize_t(written);
	return status;
}

status_t BMessage::Unflatten(const char* buffer, ssize_t size)
{
	// The result is built aside and taken over only when all of it checked out.
	what = 0;
	// The buffer must not point into this message's own fields, which are freed here before the
	// buffer is read.
	fFields.clear();
	fIndex.clear();
	fDropped = false;
	fDropPoint = fDropOffset = B_ORIGIN;
	fReplyRoute.reset();
	fIsReply = false;
	if (!buffer || size < 0)
		return B_BAD_VALUE;

	try {
		uint32 parsedWhat;
		std::vector<format::ParsedField> parsed;
		size_t used;
		status_t status = format::ParseMessage(std::string_view(buffer, size_t(size)), 0,
			&parsedWhat, &parsed, &used);
		if (status != B_OK)
			return status;
		std::vector<Field> fields;
		fields.reserve(parsed.size());
		for (const format::ParsedField& field : parsed) {
			Field& added = fields.emplace_back();
			// The parsed names and values are views into the caller's buffer, so each is copied
			// into a string of the message's own.
			added.name.assign(field.name);
			added.type = field.type;
			added.values.reserve(field.values.size());
			for (std::string_view value : field.values)
				added.values.emplace_back(value);
		}
		// All allocations for the fields are behind us; moving the vector cannot fail, and
		// RebuildIndex deals with its own lack of memory. The message is therefore either filled
		// completely or left empty.
		what = parsedWhat;
		fFields = std::move(fields);
		RebuildIndex();
	} catch (const std::bad_alloc&) {
		return B_NO_MEMORY;
	} catch (const std::length_error&) {
		return B_NO_MEMORY;
	}
	return B_OK;
}

status_t BMessage::Unflatten(const char* flatBuffer)
{
	// Without a length the header's own size word is all there is to go by, so this form
	// suits only buffers the program made itself.
	if (!flatBuffer)
		return Unflatten(nullptr, 0);
	// Only four bytes have been read so far. Passing 4 as the length gives the usual failure, with
	// the message emptied, without touching anything beyond them.
	if (format::GetUInt32(flatBuffer) != format::kMagic)
		return Unflatten(flatBuffer, 4);
	uint32 totalSize;
	if (format::CheckHeader(flatBuffer, &totalSize) != B_OK)
		return Unflatten(flatBuffer, format::kHeaderSize);
	return Unflatten(flatBuffer, ssize_t(totalSize));
}

namespace {

// Reads exactly size bytes; a stream that ends early has delivered a damaged message.
status_t ReadAll(BDataIO* stream, char* buffer, size_t size)
{
	size_t done = 0;
	while (done < size) {
		ssize_t n = stream->Read(buffer + done, size - done);
		// Nothing was read, so the same position is tried again.
		if (n == B_INTERRUPTED)
			continue;
		if (n < 0)
			return status_t(n);
		if (n == 0)
			return B_BAD_DATA;
		done += size_t(n);
	}
	return B_OK;
}

}  // namespace

status_t BMessage::Unflatten(BDataIO* stream)
{
	// Fail paths go through Unflatten(nullptr, 0) so the message is always left empty.
	if (!stream)
		return Unflatten(nullptr, 0);

	std::string bytes;
	status_t status;
	try {
		// The header has a fixed size and tells how long the whole message is, so it is read first
		// and by itself.
		bytes.resize(format::kHeaderSize);
		status = ReadAll(stream, bytes.data(), bytes.size());
		uint32 totalSize = 0;
		if (status == B_OK)
			status = format::CheckHeader(bytes.data(), &totalSize);
		// The size word may lie: grow only as bytes actually arrive.
		constexpr size_t kChunk = 64 * 1024;
		// Stops exactly at the stated size and reads nothing past it, so the stream is left at
		// whatever follows the message.
		while (status == B_OK && bytes.size() < totalSize) {
			size_t offset = bytes.size();
			// With 100,000 bytes still to come, the first turn reads 65,536 and the second 34,464.
			size_t chunk = std::min(kChunk, totalSize - offset);
			bytes.resize(offset + chunk);
			status = ReadAll(stream, bytes.data() + offset, chunk);
		}
	} catch (const std::bad_alloc&) {
		status = B_NO_MEMORY;
	}
	if (status != B_OK) {
		Unflatten(nullptr, 0);
		return status;
	}
	return Unflatten(bytes.data(), ssize_t(bytes.size()));
}

// Delivery -------------------------------------------------------------------------------

bool BMessage::WasDropped() const
{
	return fDropped;
}

BPoint BMessage::DropPoint(BPoint* offset) const
{
	if (offset)
		*offset = fDropOffset;
	return fDropPoint;
}

void BMessage::SetDropped(BPoint screenPoint, BPoint viewOffset)
{
	fDropped = true;
	fDropPoint = screenPoint;
	fDropOffset = viewOffset;
}

bool BMessage::IsSourceWaiting() const
{
	return fReplyRoute && fReplyRoute->IsSourceWaiting();
}

bool BMessage::IsReply() const
{
	return fIsReply;
}

status_t BMessage::SendReply(uint32 command, BHandler* replyTo)
{
	BMessage reply(command);
	return SendReply(&reply, replyTo);
}

status_t BMessage::SendReply(BMessage* reply, BHandler* replyTo, bigtime_t timeout)
{
	if (!reply)
		return B_BAD_VALUE;
	// Without a reply route there is nowhere to send an answer. Unflatten clears the route, so a
	// message rebuilt from bytes ends up here.
	if (!fReplyRoute)
		return B_BAD_REPLY;
	return fReplyRoute->SendReply(reply, replyTo, timeout);
}

// Debugging and comparison ---------------------------------------------------------------

namespace {

// Prints the code as four characters, highest byte first, and then in hex. 0x50494E47 comes out as
// 'PING'; bytes outside printable ASCII become dots, so the code 1 shows as '....'.
void PrintCode(uint32 code)
{
	char text[5];
	for (int i = 0; i < 4; i++) {
		char c = char((code >> (24 - 8 * i)) & 0xFF);
		text[i] = (c >= 0x20 && c < 0x7F) ? c : '.';
	}
	text[4] = '\0';
	std::printf("'%s' (0x%08" PRIx32 ")", text, code);
}

// Does not check the size: it relies on values having been validated for their type when they were
// stored.
template <typename T>
T Load(const std::string& bytes)
{
	T value;
	std::memcpy(&value, bytes.data(), sizeof value);
	return value;
}

void PrintValue(type_code type, const std::string& bytes)
{
	switch (type) {
		case B_INT8_TYPE: std::printf("%d", int(Load<int8>(bytes))); break;
		case B_INT16_TYPE: std::printf("%d", int(Load<int16>(bytes))); break;
		case B_INT32_TYPE: std::printf("%" PRId32, Load<int32>(bytes)); break;
		case B_INT64_TYPE: std::printf("%" PRId64, Load<int64>(bytes)); break;
		case B_UINT32_TYPE: std::printf("%" PRIu32, Load<uint32>(bytes)); break;
		case B_BOOL_TYPE: std::printf("%s", bytes[0] ? "true" : "false"); break;
		case B_FLOAT_TYPE: std::printf("%g", double(Load<float>(bytes))); break;
		case B_DOUBLE_TYPE: std::printf("%g", Load<double>(bytes)); break;
		case B_POINTER_TYPE: std::printf("0x%" PRIx64, Load<uint64>(bytes)); break;
		case B_STRING_TYPE:
		case B_MIME_STRING_TYPE: std::printf("\"%s\"", bytes.c_str()); break;
		case B_POINT_TYPE: {
			BPoint p = Load<BPoint>(bytes);
			std::printf("(%g, %g)", double(p.x), double(p.y));
			break;
		}
		case B_RECT_TYPE: {
			BRect r = Load<BRect>(bytes);
			std::printf("(%g, %g, %g, %g)", double(r.left), double(r.top), double(r.right),
				double(r.bottom));
			break;
		}
		case B_REF_TYPE: {
			entry_ref ref;
			// A ref that cannot be decoded prints nothing after the colon.
			if (format::DecodeRef(bytes, &ref) == B_OK)
				std::printf("ref(%" PRId64 ", %" PRId64 ", \"%s\") in \"%s\"", ref.device,
					ref.directory, ref.name.c_str(), ref.directoryPath.c_str());
			break;
		}
		// Types without a case of their own show just their length.
		default: std::printf("%zu bytes", bytes.size()); break;
	}
}

}  // namespace

// Writes one line per value, so a field with three values appears three times, as [0], [1] and
// [2]. Nested messages are unflattened and printed by recursion.
void BMessage::PrintToStream() const
{
	std::printf("BMessage ");
	PrintCode(what);
	std::printf(" {\n");
	for (const Field& field : fFields) {
		for (size_t i = 0; i < field.values.size(); i++) {
			std::printf("    \"%s\"[%zu] ", field.name.c_str(), i);
			PrintCode(field.type);
			std::printf(": ");
			if (field.type == B_MESSAGE_TYPE) {
				BMessage nested;
				if (nested.Unflatten(field.values[i].data(), ssize_t(field.values[i].size()))
					== B_OK)
					nested.PrintToStream();
			} else {
				// Only this branch adds a newline, because a nested message ends its own output
				// with one.
				PrintValue(field.type, field.values[i]);
				std::printf("\n");
			}
		}
	}
	std::printf("}\n");
	std::fflush(stdout);
}

// Compares the what code and the fields in order, so the same fields added in another order make
// unequal messages. Drop details and reply state do not count. Values are compared as bytes: the
// floats 0.0 and -0.0 differ, while two NaNs with the same bits are equal.
bool BMessage::operator==(const BMessage& other) const
{
	if (what != other.what || fFields.size() != other.fFields.size())
		return false;
	for (size_t i = 0; i < fFields.size(); i++) {
		const Field& a = fFields[i];
		const Field& b = other.fFields[i];
		if (a.name != b.name || a.type != b.type || a.values != b.values)
			return false;
	}
	return true;
}
