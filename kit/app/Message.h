// A message: a 32-bit what code and named fields. Each field holds one or more values of
// one type, indexed from 0 in the order they were added.
#pragma once

#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "kit/storage/EntryRef.h"
#include "kit/support/DataIO.h"
#include "kit/support/Point.h"
#include "kit/support/Rect.h"
#include "kit/support/TypeConstants.h"

class BHandler;
class BMessenger;

class BMessage {
public:
	uint32 what = 0;

	BMessage();
	explicit BMessage(uint32 what);
	BMessage(const BMessage& other);
	BMessage& operator=(const BMessage& other);
	virtual ~BMessage();

	// Fields ---------------------------------------------------------------------------
	/// Type and number of values of a field; B_NAME_NOT_FOUND when missing.
	status_t GetInfo(const char* name, type_code* type, int32* count = nullptr) const;
	/// The index-th field of a type (B_ANY_TYPE for any), in the order fields were made.
	status_t GetInfo(type_code type, int32 index, char** nameFound, type_code* typeFound,
		int32* countFound = nullptr) const;
	int32 CountNames(type_code type) const;
	bool IsEmpty() const;
	/// Removes every field; the what code stays.
	status_t MakeEmpty();
	status_t RemoveName(const char* name);
	status_t RemoveData(const char* name, int32 index = 0);

	/// Adds raw data. isFixedSize has no effect: a field takes values of any size alike.
	status_t AddData(const char* name, type_code type, const void* data, ssize_t numBytes,
		bool isFixedSize = true, int32 count = 1);
	status_t FindData(const char* name, type_code type, int32 index, const void** data,
		ssize_t* numBytes) const;
	status_t FindData(const char* name, type_code type, const void** data, ssize_t* numBytes) const;
	status_t ReplaceData(const char* name, type_code type, int32 index, const void* data,
		ssize_t numBytes);
	status_t ReplaceData(const char* name, type_code type, const void* data, ssize_t numBytes);

	// Each Add appends one value, creating the field when missing; B_BAD_TYPE when the
	// field exists with another type. Each Find fails with B_NAME_NOT_FOUND (no field),
	// B_BAD_TYPE (other type) or B_BAD_INDEX (no such value). Each Replace changes an
	// existing value (index 0 unless given) and fails without change when it is missing.
#define KIT_MESSAGE_ACCESSORS(Name, Type) \
	status_t Add##Name(const char* name, Type value); \
	status_t Find##Name(const char* name, Type* value) const; \
	status_t Find##Name(const char* name, int32 index, Type* value) const; \
	status_t Replace##Name(const char* name, Type value); \
	status_t Replace##Name(const char* name, int32 index, Type value); \
	bool Has##Name(const char* name, int32 index = 0) const;

	KIT_MESSAGE_ACCESSORS(Int8, int8)
	KIT_MESSAGE_ACCESSORS(Int16, int16)
	KIT_MESSAGE_ACCESSORS(Int32, int32)
	KIT_MESSAGE_ACCESSORS(Int64, int64)
	KIT_MESSAGE_ACCESSORS(UInt32, uint32)
	KIT_MESSAGE_ACCESSORS(Bool, bool)
	KIT_MESSAGE_ACCESSORS(Float, float)
	KIT_MESSAGE_ACCESSORS(Double, double)
	KIT_MESSAGE_ACCESSORS(Point, BPoint)
	KIT_MESSAGE_ACCESSORS(Rect, BRect)
	KIT_MESSAGE_ACCESSORS(Pointer, const void*)
#undef KIT_MESSAGE_ACCESSORS

	// Find also hands a pointer back as a plain void*, so callers need not cast const away.
	status_t FindPointer(const char* name, void** value) const;
	status_t FindPointer(const char* name, int32 index, void** value) const;

	status_t AddString(const char* name, const char* value);
	status_t AddString(const char* name, const std::string& value);
	/// The pointer stays valid until the field changes or the message is destroyed.
	status_t FindString(const char* name, const char** value) const;
	status_t FindString(const char* name, int32 index, const char** value) const;
	status_t FindString(const char* name, std::string* value) const;
	status_t FindString(const char* name, int32 index, std::string* value) const;
	status_t ReplaceString(const char* name, const char* value);
	status_t ReplaceString(const char* name, int32 index, const char* value);
	bool HasString(const char* name, int32 index = 0) const;
	/// The string, or fallback when there is none.
	const char* GetString(const char* name, const char* fallback = nullptr) const;

	status_t AddRef(const char* name, const entry_ref* ref);
	status_t FindRef(const char* name, entry_ref* ref) const;
	status_t FindRef(const char* name, int32 index, entry_ref* ref) const;
	status_t ReplaceRef(const char* name, const entry_ref* ref);
	status_t ReplaceRef(const char* name, int32 index, const entry_ref* ref);
	bool HasRef(const char* name, int32 index = 0) const;

	status_t AddMessage(const char* name, const BMessage* message);
	status_t FindMessage(const char* name, BMessage* message) const;
	status_t FindMessage(const char* name, int32 index, BMessage* message) const;
	status_t ReplaceMessage(const char* name, const BMessage* message);
	status_t ReplaceMessage(const char* name, int32 index, const BMessage* message);
	bool HasMessage(const char* name, int32 index = 0) const;

	// Flattened form (docs/message-format.md) ---------------------------------------------
	ssize_t FlattenedSize() const;
	status_t Flatten(char* buffer, ssize_t size) const;
	status_t Flatten(BDataIO* stream, ssize_t* size = nullptr) const;
	/// Appends the flattened form to out.
	status_t Flatten(std::string* out) const;
	/// Reads an untrusted flattened message. On any error the message is left empty
	/// (what 0, no field) and a negative status is returned.
	status_t Unflatten(const char* buffer, ssize_t size);
	status_t Unflatten(const char* flatBuffer);
	status_t Unflatten(BDataIO* stream);

	// Delivery ----------------------------------------------------------------------------
	/// True for a message delivered by a drop; DropPoint is then where it landed, in
	/// screen coordinates (offset, if given, receives the point in the target view).
	bool WasDropped() const;
	BPoint DropPoint(BPoint* offset = nullptr) const;
	/// Set by the display when it delivers a drop.
	void SetDropped(BPoint screenPoint, BPoint viewOffset = B_ORIGIN);

	bool IsSourceWaiting() const;
	bool IsReply() const;
	/// The handler that sent it through BMessenger with a reply handler, if any.
	status_t SendReply(uint32 command, BHandler* replyTo = nullptr);
	status_t SendReply(BMessage* reply, BHandler* replyTo = nullptr, bigtime_t timeout = -1);

	/// Prints the message for debugging.
	void PrintToStream() const;

	/// Same what code and the same fields in the same order, values compared byte for byte;
	/// delivery state (drop, reply) is ignored.
	bool operator==(const BMessage& other) const;
	bool operator!=(const BMessage& other) const
	{
		return !(*this == other);
	}

private:
	friend class BLooper;
	friend class BMessenger;
	friend struct MessageDelivery;

	struct Field {
		std::string name;
		type_code type;
		// Each value is the field type's raw bytes; strings keep their terminating NUL,
		// messages their flattened form, refs their own encoding.
		std::vector<std::string> values;
	};
	const Field* FindField(const char* name) const;
	Field* FindField(const char* name);
	status_t AddValue(const char* name, type_code type, const void* data, size_t size);
	status_t FindValue(const char* name, type_code type, int32 index,
		const std::string** value) const;
	bool HasValue(const char* name, type_code type, int32 index) const;
	status_t ReplaceValue(const char* name, type_code type, int32 index, const void* data,
		size_t size);

	/// Keeps fIndex in step with fFields after fields were removed or replaced.
	void RebuildIndex();

	std::vector<Field> fFields;
	// Names to positions in fFields, kept only for messages with many fields (a rules
	// file's thousands), where looking each name up in turn would take quadratic time.
	std::unordered_map<std::string, size_t> fIndex;

	// Delivery state: not part of equality or of the flattened form.
	bool fDropped = false;
	BPoint fDropPoint;
	BPoint fDropOffset;
	// Reply routing, set by the kit when a message is sent with a reply handler or a
	// waiting sender. The looper layer defines what it holds.
	std::shared_ptr<struct MessageReplyRoute> fReplyRoute;
	bool fIsReply = false;
};

/// Builds a four-character code from a literal: FourCC("ARAV") == 0x41524156.
constexpr uint32 FourCC(const char (&code)[5])
{
	return (uint32(uint8(code[0])) << 24) | (uint32(uint8(code[1])) << 16)
		| (uint32(uint8(code[2])) << 8) | uint32(uint8(code[3]));
}

// System message codes.
enum : uint32 {
	B_QUIT_REQUESTED = FourCC("_QRQ"),
	B_REFS_RECEIVED = FourCC("_RRC"),
	B_ARGV_RECEIVED = FourCC("_ARG"),
	B_READY_TO_RUN = FourCC("_RTR"),
	B_SILENT_RELAUNCH = FourCC("_SRL"),
	B_SIMPLE_DATA = FourCC("DATA"),
	B_NO_REPLY = FourCC("NONE"),
	B_MESSAGE_NOT_UNDERSTOOD = FourCC("_MNU"),
	B_MOUSE_DOWN = FourCC("_MDN"),
	B_MOUSE_UP = FourCC("_MUP"),
	B_MOUSE_MOVED = FourCC("_MMV"),
	/// "be:wheel_delta_x", "be:wheel_delta_y" (float; positive: right, down).
	B_MOUSE_WHEEL_CHANGED = FourCC("_MWC"),
	B_KEY_DOWN = FourCC("_KYD"),
	B_KEY_UP = FourCC("_KYU"),
	B_WINDOW_ACTIVATED = FourCC("_ACT"),
	B_WINDOW_MOVED = FourCC("_WMV"),
	B_WINDOW_RESIZED = FourCC("_WRS"),
	B_VIEW_RESIZED = FourCC("_VRS"),
	B_PULSE = FourCC("_PUL"),
};
