/*
 * Tests BMessage from outside: values are added, flattened, read back and compared, and damaged
 * bytes must be refused. One table of type cases supplies both the adding and the checking, so the
 * same message can be sent through several flatten paths and through copies. RawMessage builds the
 * flattened layout without using BMessage, and once it is shown to match Flatten, single parts of
 * it are spoiled to test the reader. Failed reads start from a message that holds something, so
 * that leftovers would show. Small stream classes stand in for slow or short input, and a forked
 * child reads a ref through a pipe.
 */
#include "kit/app/Message.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "kit/storage/File.h"
#include "kit/support/testing/TempFolder.h"

namespace {

// Uses EXPECT rather than ASSERT because a fatal assertion can only return from a void function. A
// failed Flatten is reported, and the test goes on with whatever bytes there are.
std::string Flat(const BMessage& message)
{
	std::string bytes;
	EXPECT_EQ(message.Flatten(&bytes), B_OK);
	return bytes;
}

// A message that holds something, to show that a failed Unflatten empties it.
BMessage Occupied()
{
	BMessage message(FourCC("OCCU"));
	message.AddInt32("left over", 1);
	return message;
}

// A failed Unflatten must reset the what code as well as the fields. MakeEmpty is different: it
// drops the fields and keeps the code.
void ExpectEmptied(const BMessage& message)
{
	EXPECT_EQ(message.what, 0u);
	EXPECT_TRUE(message.IsEmpty());
}

// A stream over a file descriptor, for the pipe between two processes.
class FdIO : public BDataIO {
public:
	// The descriptor is borrowed: nothing here closes it, so the test must do so itself.
	explicit FdIO(int fd) : fFd(fd) {}
	ssize_t Read(void* buffer, size_t size) override
	{
		ssize_t n = ::read(fFd, buffer, size);
		// A short count is passed on as it is, so the reader of the stream has to ask again for
		// the rest. Only a failed call becomes an error status.
		return n < 0 ? status_from_errno(errno) : n;
	}
	ssize_t Write(const void* buffer, size_t size) override
	{
		ssize_t n = ::write(fFd, buffer, size);
		return n < 0 ? status_from_errno(errno) : n;
	}

private:
	int fFd;
};

// Hands out one byte per Read, as a slow pipe would.
class TrickleIO : public BDataIO {
public:
	explicit TrickleIO(std::string data) : fData(std::move(data)) {}
	ssize_t Read(void* buffer, size_t size) override
	{
		// Zero at the end of the data means end of stream, not an error, so a reader that still
		// needs bytes must notice the shortfall itself.
		if (size == 0 || fPosition >= fData.size())
			return 0;
		static_cast<char*>(buffer)[0] = fData[fPosition++];
		return 1;
	}
	ssize_t Write(const void*, size_t) override { return B_NOT_ALLOWED; }
	// Tells how far the reader got, which shows whether it took too much or gave up early.
	size_t Consumed() const { return fPosition; }

private:
	std::string fData;
	size_t fPosition = 0;
};

// Each value type: how to add it and how to check it came back.
struct TypeCase {
	const char* name;
	// add and check of one case must agree on field name, values and their order. The cases share
	// one message, so their field names must differ from each other.
	std::function<void(BMessage&)> add;
	std::function<void(const BMessage&)> check;
};

// At namespace scope, so the lambdas can use it without capturing it, and its address stays valid
// for the pointer case.
const entry_ref kRef(3, 4711, "file with spaces.txt", "/home/user/some folder");

std::vector<TypeCase> TypeCases()
{
	return {
		{"int8",
			[](BMessage& m) {
				m.AddInt8("int8", -128);
				m.AddInt8("int8", 127);
			},
			[](const BMessage& m) {
				int8 v;
				// Index 1 is read before the form without an index, which must give the first
				// value, -128, and not the latest one.
				ASSERT_EQ(m.FindInt8("int8", 1, &v), B_OK);
				EXPECT_EQ(v, 127);
				ASSERT_EQ(m.FindInt8("int8", &v), B_OK);
				EXPECT_EQ(v, -128);
			}},
		{"int16", [](BMessage& m) { m.AddInt16("int16", -30000); },
			[](const BMessage& m) {
				int16 v;
				ASSERT_EQ(m.FindInt16("int16", &v), B_OK);
				EXPECT_EQ(v, -30000);
			}},
		{"int32",
			[](BMessage& m) {
				for (int32 i = 0; i < 5; i++)
					m.AddInt32("int32", i * -1000);
			},
			[](const BMessage& m) {
				for (int32 i = 0; i < 5; i++) {
					int32 v;
					ASSERT_EQ(m.FindInt32("int32", i, &v), B_OK);
					// The values are 0, -1000, -2000, -3000 and -4000, so a wrong order or a lost
					// sign shows.
					EXPECT_EQ(v, i * -1000);
				}
			}},
		{"int64", [](BMessage& m) { m.AddInt64("int64", INT64_MIN); },
			[](const BMessage& m) {
				int64 v;
				ASSERT_EQ(m.FindInt64("int64", &v), B_OK);
				EXPECT_EQ(v, INT64_MIN);
			}},
		{"uint32", [](BMessage& m) { m.AddUInt32("uint32", 0xDEADBEEF); },
			[](const BMessage& m) {
				uint32 v;
				ASSERT_EQ(m.FindUInt32("uint32", &v), B_OK);
				EXPECT_EQ(v, 0xDEADBEEFu);
			}},
		{"bool",
			[](BMessage& m) {
				m.AddBool("bool", true);
				m.AddBool("bool", false);
			},
			[](const BMessage& m) {
				// Each variable starts as the opposite of what is expected, so a call that reports
				// success without storing a value fails the test.
				bool a = false, b = true;
				ASSERT_EQ(m.FindBool("bool", 0, &a), B_OK);
				ASSERT_EQ(m.FindBool("bool", 1, &b), B_OK);
				EXPECT_TRUE(a);
				EXPECT_FALSE(b);
			}},
		{"float",
			[](BMessage& m) {
				m.AddFloat("float", -1.5f);
				m.AddFloat("float", INFINITY);
			},
			[](const BMessage& m) {
				float v;
				ASSERT_EQ(m.FindFloat("float", &v), B_OK);
				// -1.5 has an exact binary form, so plain equality is right here; a tolerance
				// would hide a changed bit.
				EXPECT_EQ(v, -1.5f);
				ASSERT_EQ(m.FindFloat("float", 1, &v), B_OK);
				EXPECT_EQ(v, INFINITY);
			}},
		{"double", [](BMessage& m) { m.AddDouble("double", 1e300); },
			[](const BMessage& m) {
				double v;
				ASSERT_EQ(m.FindDouble("double", &v), B_OK);
				EXPECT_EQ(v, 1e300);
			}},
		{"point", [](BMessage& m) { m.AddPoint("windowPosition", BPoint(200, -3.25f)); },
			[](const BMessage& m) {
				BPoint v;
				ASSERT_EQ(m.FindPoint("windowPosition", &v), B_OK);
				EXPECT_EQ(v, BPoint(200, -3.25f));
			}},
		{"rect", [](BMessage& m) { m.AddRect("rect", BRect(1, 2, 31.5f, 40)); },
			[](const BMessage& m) {
				BRect v;
				ASSERT_EQ(m.FindRect("rect", &v), B_OK);
				EXPECT_EQ(v, BRect(1, 2, 31.5f, 40));
			}},
		{"pointer", [](BMessage& m) { m.AddPointer("view", &kRef); },
			[](const BMessage& m) {
				void* v = nullptr;
				ASSERT_EQ(m.FindPointer("view", &v), B_OK);
				// Only the address is compared. It means something here because the message is
				// read back in the process that wrote it.
				EXPECT_EQ(v, &kRef);
			}},
		{"strings",
			[](BMessage& m) {
				// The empty string in the middle must keep its place, or the words after it would
				// move down by one index. The last word has characters of more than one byte.
				for (const char* word : {"/usr/bin/zip", "-9", "", "FILENAME", "ünïcødé"})
					m.AddString("arg_v", word);
			},
			[](const BMessage& m) {
				const char* expected[] = {"/usr/bin/zip", "-9", "", "FILENAME", "ünïcødé"};
				type_code type;
				int32 count;
				ASSERT_EQ(m.GetInfo("arg_v", &type, &count), B_OK);
				EXPECT_EQ(type, B_STRING_TYPE);
				ASSERT_EQ(count, 5);
				for (int32 i = 0; i < 5; i++) {
					std::string v;
					ASSERT_EQ(m.FindString("arg_v", i, &v), B_OK);
					EXPECT_EQ(v, expected[i]);
				}
			}},
		{"refs",
			[](BMessage& m) {
				m.AddRef("refs", &kRef);
				// A ref with no name and no folder path is still a value that can be added, and
				// must come back as such.
				entry_ref bare(-1, -1, "");
				m.AddRef("refs", &bare);
			},
			[](const BMessage& m) {
				entry_ref v;
				ASSERT_EQ(m.FindRef("refs", &v), B_OK);
				EXPECT_EQ(v, kRef);
				// The path is compared by itself, so that a lost path shows whatever the
				// comparison of whole refs looks at.
				EXPECT_EQ(v.directoryPath, kRef.directoryPath);
				ASSERT_EQ(m.FindRef("refs", 1, &v), B_OK);
				EXPECT_EQ(v, entry_ref(-1, -1, ""));
				EXPECT_EQ(v.directoryPath, "");
			}},
		{"nested",
			[](BMessage& m) {
				// Both inner messages are destroyed when this lambda returns, so finding them
				// later shows that the outer message holds its own copies. The innermost one is
				// added at two levels, which lets the check compare the two results with each
				// other.
				BMessage inner(FourCC("INNR"));
				inner.AddString("types", "application/octet-stream");
				BMessage innermost;
				innermost.AddRef("dir_ref", &kRef);
				inner.AddMessage("deeper", &innermost);
				m.AddMessage("nested", &inner);
				m.AddMessage("nested", &innermost);
			},
			[](const BMessage& m) {
				BMessage inner, innermost, deeper;
				ASSERT_EQ(m.FindMessage("nested", &inner), B_OK);
				EXPECT_EQ(inner.what, FourCC("INNR"));
				EXPECT_STREQ(inner.GetString("types"), "application/octet-stream");
				ASSERT_EQ(m.FindMessage("nested", 1, &innermost), B_OK);
				ASSERT_EQ(inner.FindMessage("deeper", &deeper), B_OK);
				EXPECT_EQ(deeper, innermost);
				entry_ref v;
				ASSERT_EQ(deeper.FindRef("dir_ref", &v), B_OK);
				EXPECT_EQ(v.directoryPath, kRef.directoryPath);
			}},
		{"raw",
			[](BMessage& m) {
				// The size is given because the bytes begin with a zero, where a string function
				// would stop. The second value has no bytes at all, which the raw type allows.
				m.AddData("raw", B_RAW_TYPE, "\0\1\2", 3);
				m.AddData("raw", B_RAW_TYPE, "", 0);
			},
			[](const BMessage& m) {
				const void* data;
				ssize_t size;
				ASSERT_EQ(m.FindData("raw", B_RAW_TYPE, &data, &size), B_OK);
				EXPECT_EQ(std::string(static_cast<const char*>(data), size_t(size)),
					std::string("\0\1\2", 3));
				ASSERT_EQ(m.FindData("raw", B_RAW_TYPE, 1, &data, &size), B_OK);
				EXPECT_EQ(size, 0);
			}},
		{"empty name", [](BMessage& m) { m.AddInt32("", 9); },
			[](const BMessage& m) {
				// An empty name is a name like others: it is stored and found, unlike a null name,
				// which is refused.
				int32 v;
				ASSERT_EQ(m.FindInt32("", &v), B_OK);
				EXPECT_EQ(v, 9);
			}},
	};
}

BMessage EveryType()
{
	BMessage message(FourCC("EVRY"));
	for (const TypeCase& c : TypeCases())
		c.add(message);
	return message;
}

// Makes the table afresh and runs its checks, so it can be used on the original, on copies and on
// messages read back.
void CheckEveryType(const BMessage& message)
{
	EXPECT_EQ(message.what, FourCC("EVRY"));
	for (const TypeCase& c : TypeCases()) {
		SCOPED_TRACE(c.name);
		c.check(message);
	}
}

TEST(MessageTest, EveryTypeSurvivesEveryFlattenPath)
{
	BMessage original = EveryType();
	CheckEveryType(original);
	std::string bytes = Flat(original);
	ASSERT_EQ(original.FlattenedSize(), ssize_t(bytes.size()));

	// Each path turns the original into bytes and reads them into the given message. The checks
	// after it are then the same for all of them.
	struct Path {
		const char* name;
		std::function<status_t(BMessage*)> roundTrip;
	} paths[] = {
		{"buffer with size",
			[&](BMessage* m) { return m->Unflatten(bytes.data(), ssize_t(bytes.size())); }},
		{"buffer without size",
			[&](BMessage* m) {
				std::vector<char> buffer(bytes.size());
				EXPECT_EQ(original.Flatten(buffer.data(), ssize_t(buffer.size())), B_OK);
				// With no size given, the length can come only from the header, so the buffer must
				// hold a complete message.
				return m->Unflatten(buffer.data());
			}},
		{"positioned stream",
			[&](BMessage* m) {
				BMallocIO io;
				ssize_t written = 0;
				EXPECT_EQ(original.Flatten(&io, &written), B_OK);
				EXPECT_EQ(written, ssize_t(bytes.size()));
				// Writing left the position at the end of the data; without going back the reader
				// would find nothing.
				io.Seek(0, SEEK_SET);
				return m->Unflatten(&io);
			}},
		{"byte-at-a-time stream",
			[&](BMessage* m) {
				TrickleIO io(bytes);
				return m->Unflatten(&io);
			}},
	};
	for (const Path& path : paths) {
		SCOPED_TRACE(path.name);
		// Starts with a field and a what code of its own, so equality below also shows that
		// reading replaces the old content and does not add to it.
		BMessage copy = Occupied();
		ASSERT_EQ(path.roundTrip(&copy), B_OK);
		EXPECT_EQ(copy, original);
		CheckEveryType(copy);
		// Field order is kept as well.
		for (int32 i = 0; i < original.CountNames(B_ANY_TYPE); i++) {
			char* a;
			char* b;
			ASSERT_EQ(original.GetInfo(B_ANY_TYPE, i, &a, nullptr), B_OK);
			ASSERT_EQ(copy.GetInfo(B_ANY_TYPE, i, &b, nullptr), B_OK);
			EXPECT_STREQ(a, b);
		}
		// Flattening the copy must give the same bytes, which also covers details that the
		// comparison of messages might pass over.
		EXPECT_EQ(Flat(copy), bytes);
	}
}

TEST(MessageTest, EmptyMessageRoundTrips)
{
	BMessage empty;
	BMessage copy = Occupied();
	std::string bytes = Flat(empty);
	// The header alone: five numbers of four bytes each.
	EXPECT_EQ(bytes.size(), 20u);
	ASSERT_EQ(copy.Unflatten(bytes.data(), ssize_t(bytes.size())), B_OK);
	EXPECT_EQ(copy, empty);
}

TEST(MessageTest, StreamReadsOneMessageAndNoMore)
{
	BMessage first(1), second(2);
	first.AddString("a", "first");
	second.AddString("b", "second");
	std::string bytes = Flat(first) + Flat(second);
	TrickleIO io(bytes);
	BMessage a, b, c;
	ASSERT_EQ(a.Unflatten(&io), B_OK);
	// Reading past the first message would eat the start of the second, and a stream cannot be
	// relied on to give bytes back.
	EXPECT_EQ(io.Consumed(), Flat(first).size());
	ASSERT_EQ(b.Unflatten(&io), B_OK);
	EXPECT_EQ(a, first);
	EXPECT_EQ(b, second);
	// Both messages are used up, so the reader meets the end of the stream before it has a header.
	EXPECT_LT(c.Unflatten(&io), 0);
}

TEST(MessageTest, LookupsReportWhatIsMissing)
{
	BMessage m;
	ASSERT_EQ(m.AddInt32("count", 1), B_OK);
	ASSERT_EQ(m.AddInt32("count", 2), B_OK);
	int32 i32;
	const char* text;
	EXPECT_EQ(m.FindInt32("missing", &i32), B_NAME_NOT_FOUND);
	// The field exists with another type, which is reported differently from a name that is not
	// there.
	EXPECT_EQ(m.FindString("count", &text), B_BAD_TYPE);
	EXPECT_EQ(m.FindInt32("count", 2, &i32), B_BAD_INDEX);
	EXPECT_EQ(m.FindInt32("count", -1, &i32), B_BAD_INDEX);
	EXPECT_TRUE(m.HasInt32("count", 1));
	EXPECT_FALSE(m.HasInt32("count", 2));
	EXPECT_FALSE(m.HasString("count"));
	EXPECT_FALSE(m.HasRef("refs"));
	EXPECT_EQ(m.GetString("count", "fallback"), std::string("fallback"));
	// A field keeps one type.
	EXPECT_EQ(m.AddString("count", "three"), B_BAD_TYPE);
	int32 count = 0;
	ASSERT_EQ(m.GetInfo("count", nullptr, &count), B_OK);
	EXPECT_EQ(count, 2);
	// FindData with B_ANY_TYPE takes whatever type the field has.
	const void* data;
	ssize_t size;
	// The field holds 1 and 2, so index 1 is its last value, and an int32 takes four bytes.
	EXPECT_EQ(m.FindData("count", B_ANY_TYPE, 1, &data, &size), B_OK);
	EXPECT_EQ(size, 4);
}

TEST(MessageTest, AddRefusesValuesTheirTypeDoesNotAllow)
{
	BMessage m;
	const char bad[3] = {1, 2, 3};
	const char two = 2;
	const char noNul[2] = {'h', 'i'};
	// Ends with a NUL as a string must, so the NUL in the middle is the only ground for refusing
	// it.
	const char innerNul[4] = {'h', 0, 'i', 0};
	struct Case {
		const char* what;
		// The calls run in order while the array is filled, and nearly all of them use the field
		// "x" of one message. That works because a refused value must not create the field;
		// otherwise a later call could fail for its type instead.
		status_t status;
	} cases[] = {
		{"int32 of three bytes", m.AddData("x", B_INT32_TYPE, bad, 3)},
		{"bool of value 2", m.AddData("x", B_BOOL_TYPE, &two, 1)},
		{"string without NUL", m.AddData("x", B_STRING_TYPE, noNul, 2)},
		{"string with inner NUL", m.AddData("x", B_STRING_TYPE, innerNul, 4)},
		{"std::string with inner NUL", m.AddString("x", std::string("a\0b", 3))},
		{"message that is not one", m.AddData("x", B_MESSAGE_TYPE, bad, 3)},
		{"ref bytes that are not one", m.AddData("x", B_REF_TYPE, bad, 3)},
		{"negative size", m.AddData("x", B_RAW_TYPE, bad, -1)},
		{"null name", m.AddInt32(nullptr, 1)},
		{"null string", m.AddString("x", static_cast<const char*>(nullptr))},
		{"ref with a slash in its name",
			[&] {
				// Wrapped in a lambda that is called at once, since AddRef needs the address of a
				// named ref.
				entry_ref ref(1, 2, "a/b");
				return m.AddRef("x", &ref);
			}()},
	};
	for (const Case& c : cases)
		EXPECT_EQ(c.status, B_BAD_VALUE) << c.what;
	EXPECT_EQ(m.AddData("x", B_ANY_TYPE, bad, 3), B_BAD_TYPE);
	// None of the refused adds may leave an empty field behind.
	EXPECT_TRUE(m.IsEmpty());
}

TEST(MessageTest, ReplaceChangesOnlyAnExistingValue)
{
	BMessage m;
	m.AddPoint("windowPosition", BPoint(200, 200));
	m.AddString("arg_v", "a");
	m.AddString("arg_v", "b");
	BMessage before = m;

	// Missing field, missing index, other type: each fails and changes nothing.
	EXPECT_EQ(m.ReplacePoint("nowhere", BPoint(1, 1)), B_NAME_NOT_FOUND);
	EXPECT_EQ(m.ReplaceString("arg_v", 2, "c"), B_BAD_INDEX);
	EXPECT_EQ(m.ReplaceString("arg_v", -1, "c"), B_BAD_INDEX);
	EXPECT_EQ(m.ReplaceInt32("windowPosition", 5), B_BAD_TYPE);
	// Six bytes take in the letters and the space but not the literal's closing NUL, so this is
	// not a valid string value.
	EXPECT_EQ(m.ReplaceData("arg_v", B_STRING_TYPE, "no nul", 6), B_BAD_VALUE);
	// Compared with the copy taken before the failed calls, so even a partial change would be
	// noticed.
	EXPECT_EQ(m, before);
	EXPECT_FALSE(m.HasPoint("nowhere"));

	// From here on the replacements must succeed. The other value of "arg_v" has to stay as it
	// was.
	EXPECT_EQ(m.ReplacePoint("windowPosition", BPoint(10, 20)), B_OK);
	EXPECT_EQ(m.ReplaceString("arg_v", 1, "second"), B_OK);
	BPoint p;
	m.FindPoint("windowPosition", &p);
	EXPECT_EQ(p, BPoint(10, 20));
	EXPECT_STREQ(m.GetString("arg_v"), "a");
	std::string s;
	m.FindString("arg_v", 1, &s);
	EXPECT_EQ(s, "second");

	BMessage inner(7);
	m.AddMessage("msg", &inner);
	BMessage other(8);
	other.AddBool("b", true);
	// The new message differs in both its code and its fields, so keeping a part of the old one
	// would show.
	EXPECT_EQ(m.ReplaceMessage("msg", &other), B_OK);
	BMessage found;
	ASSERT_EQ(m.FindMessage("msg", &found), B_OK);
	EXPECT_EQ(found, other);

	entry_ref ref(1, 2, "x");
	m.AddRef("refs", &ref);
	entry_ref changed(3, 4, "y", "/tmp");
	EXPECT_EQ(m.ReplaceRef("refs", &changed), B_OK);
	entry_ref back;
	m.FindRef("refs", &back);
	EXPECT_EQ(back, changed);
}

TEST(MessageTest, RemovingAndListingFields)
{
	BMessage m(42);
	m.AddInt32("a", 1);
	m.AddString("b", "x");
	m.AddString("b", "y");
	m.AddInt32("c", 3);

	EXPECT_EQ(m.CountNames(B_ANY_TYPE), 3);
	EXPECT_EQ(m.CountNames(B_INT32_TYPE), 2);
	EXPECT_EQ(m.CountNames(B_REF_TYPE), 0);
	char* name;
	type_code type;
	int32 count;
	// The index counts only fields of the type asked for: among the int32 fields "a" and "c",
	// index 1 is "c". With B_ANY_TYPE the same index gives "b".
	ASSERT_EQ(m.GetInfo(B_INT32_TYPE, 1, &name, &type, &count), B_OK);
	EXPECT_STREQ(name, "c");
	ASSERT_EQ(m.GetInfo(B_ANY_TYPE, 1, &name, &type, &count), B_OK);
	EXPECT_STREQ(name, "b");
	EXPECT_EQ(type, B_STRING_TYPE);
	EXPECT_EQ(count, 2);
	// There are int32 fields, only not a third one, so the index is at fault. In the next call no
	// field has the type at all, and the type is reported.
	EXPECT_EQ(m.GetInfo(B_INT32_TYPE, 2, &name, &type), B_BAD_INDEX);
	EXPECT_EQ(m.GetInfo(B_REF_TYPE, 0, &name, &type), B_BAD_TYPE);

	EXPECT_EQ(m.RemoveData("b", 0), B_OK);
	// Removing index 0 moves "y" down into its place, so index 1 no longer exists.
	EXPECT_STREQ(m.GetString("b"), "y");
	EXPECT_EQ(m.RemoveData("b", 1), B_BAD_INDEX);
	// Removing the last value removes the field.
	EXPECT_EQ(m.RemoveData("b"), B_OK);
	EXPECT_EQ(m.GetInfo("b", &type), B_NAME_NOT_FOUND);
	EXPECT_EQ(m.RemoveName("a"), B_OK);
	EXPECT_EQ(m.RemoveName("a"), B_NAME_NOT_FOUND);
	EXPECT_FALSE(m.IsEmpty());
	EXPECT_EQ(m.MakeEmpty(), B_OK);
	EXPECT_TRUE(m.IsEmpty());
	// MakeEmpty removes the fields only; the what code stays.
	EXPECT_EQ(m.what, 42u);
}

TEST(MessageTest, CopiesAreEqualAndIndependent)
{
	BMessage original = EveryType();
	BMessage copy(original);
	BMessage assigned(99);
	// A field the source does not have, which assignment must remove.
	assigned.AddInt32("gone", 1);
	assigned = original;
	EXPECT_EQ(copy, original);
	EXPECT_EQ(assigned, original);
	EXPECT_FALSE(assigned.HasInt32("gone"));

	// Changing the copy must not reach the original, which is then checked in full.
	copy.ReplaceString("arg_v", 0, "changed");
	EXPECT_NE(copy, original);
	CheckEveryType(original);

	// Equality sees the what code, value order and types, not delivery state.
	BMessage a(1), b(1);
	a.AddInt32("n", 1);
	a.AddInt32("n", 2);
	b.AddInt32("n", 2);
	b.AddInt32("n", 1);
	// The same two numbers in another order make a different message.
	EXPECT_NE(a, b);
	BMessage c = a;
	c.what = 2;
	EXPECT_NE(a, c);
	BMessage d(1), e(1);
	d.AddInt32("n", 1);
	e.AddUInt32("n", 1);
	// The value has the same four bytes in both messages, so only the field type can tell them
	// apart.
	EXPECT_NE(d, e);
	BMessage dropped = a;
	// Where a message was dropped belongs to its delivery, so it does not count in a comparison.
	dropped.SetDropped(BPoint(5, 6), BPoint(1, 2));
	EXPECT_EQ(dropped, a);
}

TEST(MessageTest, DropStateIsKeptOutOfTheFlattenedForm)
{
	BMessage m(B_SIMPLE_DATA);
	EXPECT_FALSE(m.WasDropped());
	m.SetDropped(BPoint(100, 50), BPoint(10, 5));
	EXPECT_TRUE(m.WasDropped());
	BPoint offset;
	EXPECT_EQ(m.DropPoint(&offset), BPoint(100, 50));
	EXPECT_EQ(offset, BPoint(10, 5));
	BMessage copy = m;
	EXPECT_TRUE(copy.WasDropped());

	std::string bytes = Flat(m);
	// Reads into a message that was dropped: the old drop state must go, since the bytes carry
	// none. A plain copy, by contrast, keeps it.
	copy.Unflatten(bytes.data(), ssize_t(bytes.size()));
	EXPECT_FALSE(copy.WasDropped());
	EXPECT_EQ(copy.what, uint32(B_SIMPLE_DATA));

	// A message nobody waits on cannot be answered.
	EXPECT_FALSE(m.IsSourceWaiting());
	EXPECT_FALSE(m.IsReply());
	EXPECT_EQ(m.SendReply(B_NO_REPLY), B_BAD_REPLY);
}

// Writes the documented layout by hand, so that damaged forms can be made field by field.
struct RawField {
	uint32 type = B_INT32_TYPE;
	std::string name = "n";
	std::vector<std::string> values = {std::string("\7\0\0\0", 4)};
	// When set, these replace the number written into the bytes, while the real name and values
	// stay as they are. The lengths can thus lie: a nameLength of 0xFFFFFFF0 may stand before a
	// name of one byte.
	std::optional<uint32> nameLength, valueCount, firstValueSize;
};

// The defaults describe a valid message without fields. A test changes only what it needs, and
// sizes and counts left unset are worked out from the content.
struct RawMessage {
	uint32 magic = 0x47534D51;  // "QMSG"
	uint32 version = 1;
	uint32 what = 0;
	std::optional<uint32> totalSize, fieldCount;
	std::vector<RawField> fields;

	std::string Bytes() const
	{
		auto put = [](std::string& out, uint32 v) {
			// Copies the number as it lies in memory, which gives the format's little-endian order
			// on a little-endian machine.
			out.append(reinterpret_cast<const char*>(&v), 4);
		};
		// The fields are laid out first because the header, which comes before them, needs their
		// length. The default field takes 4 for the type, 4 and 1 for the name, 4 for the value
		// count, then 4 and 4 for the value: 21 bytes, so the total size is 41.
		std::string body;
		for (const RawField& f : fields) {
			put(body, f.type);
			put(body, f.nameLength.value_or(uint32(f.name.size())));
			body += f.name;
			put(body, f.valueCount.value_or(uint32(f.values.size())));
			for (size_t i = 0; i < f.values.size(); i++) {
				put(body,
					i == 0 && f.firstValueSize ? *f.firstValueSize : uint32(f.values[i].size()));
				body += f.values[i];
			}
		}
		std::string out;
		put(out, magic);
		put(out, version);
		put(out, totalSize.value_or(uint32(20 + body.size())));
		put(out, what);
		put(out, fieldCount.value_or(uint32(fields.size())));
		return out + body;
	}
};

std::string Int32Bytes(int32 v)
{
	return std::string(reinterpret_cast<const char*>(&v), 4);
}

// Two ids of eight bytes, then the name and the path, each after its length. Leaf name "leaf" and
// path "/dir" give 8 + 8 + 4 + 4 + 4 + 4 = 32 bytes.
std::string RefBytes(int64 device, int64 dir, const std::string& name, const std::string& path)
{
	std::string out(reinterpret_cast<const char*>(&device), 8);
	out.append(reinterpret_cast<const char*>(&dir), 8);
	out += Int32Bytes(int32(name.size())) + name + Int32Bytes(int32(path.size())) + path;
	return out;
}

// The damage cases reach the fields by position: 0 is the int32 "n", 1 the string field "s" with
// two values, 2 the ref. A change of this order would make them spoil something else.
RawMessage ValidRaw()
{
	RawMessage raw;
	raw.what = FourCC("TEST");
	raw.fields.push_back(RawField{});
	RawField text;
	text.type = B_STRING_TYPE;
	text.name = "s";
	// A string value includes its NUL, so "hi" takes three bytes and the empty string one.
	text.values = {std::string("hi\0", 3), std::string("\0", 1)};
	raw.fields.push_back(text);
	RawField ref;
	ref.type = B_REF_TYPE;
	ref.name = "refs";
	ref.values = {RefBytes(1, 2, "leaf", "/dir")};
	raw.fields.push_back(ref);
	return raw;
}

TEST(MessageTest, HandWrittenLayoutMatchesFlatten)
{
	BMessage m(FourCC("TEST"));
	m.AddInt32("n", 7);
	m.AddString("s", "hi");
	m.AddString("s", "");
	entry_ref ref(1, 2, "leaf", "/dir");
	m.AddRef("refs", &ref);
	// Ties the hand-made layout to the real one. Without this, a refusal in the damage tests could
	// come from a mistake in the helper.
	EXPECT_EQ(Flat(m), ValidRaw().Bytes());
}

TEST(MessageTest, EveryTruncationIsRefused)
{
	std::string bytes = Flat(EveryType());
	// Cuts at each length from 0 to one byte short of the whole, so the end falls once inside or
	// beside each part of the layout, nested messages included.
	for (size_t size = 0; size < bytes.size(); size++) {
		BMessage m = Occupied();
		EXPECT_LT(m.Unflatten(bytes.data(), ssize_t(size)), 0) << size;
		ExpectEmptied(m);
		// The same cut through a stream, where the reader learns of the missing bytes only when it
		// reaches the end.
		BMemoryIO io(bytes.data(), size);
		m = Occupied();
		EXPECT_LT(m.Unflatten(&io), 0) << size;
		ExpectEmptied(m);
	}
}

TEST(MessageTest, DamagedInputIsRefused)
{
	struct Case {
		const char* what;
		// Works on a fresh valid message each time, so one case cannot affect the next. The
		// undamaged message is 118 bytes long with three fields: a total size of 4096 goes past
		// the buffer, and one of 30 ends inside the first field.
		std::function<void(RawMessage&)> damage;
	} cases[] = {
		{"bad magic", [](RawMessage& r) { r.magic = 0x12345678; }},
		{"unknown version", [](RawMessage& r) { r.version = 2; }},
		{"size beyond the buffer", [](RawMessage& r) { r.totalSize = 4096; }},
		{"size short of the fields", [](RawMessage& r) { r.totalSize = 30; }},
		{"size below a header", [](RawMessage& r) { r.totalSize = 8; }},
		{"huge size", [](RawMessage& r) { r.totalSize = 0xFFFFFFFF; }},
		{"huge field count", [](RawMessage& r) { r.fieldCount = 0x7FFFFFFF; }},
		{"one field too many", [](RawMessage& r) { r.fieldCount = 4; }},
		{"bytes left after the fields", [](RawMessage& r) { r.fieldCount = 2; }},
		{"huge name length", [](RawMessage& r) { r.fields[0].nameLength = 0xFFFFFFF0; }},
		{"huge value count", [](RawMessage& r) { r.fields[0].valueCount = 0x40000000; }},
		{"no values",
			[](RawMessage& r) {
				r.fields[0].valueCount = 0;
				r.fields[0].values.clear();
			}},
		{"huge value size", [](RawMessage& r) { r.fields[0].firstValueSize = 0xFFFFFFFF; }},
		{"int32 of three bytes", [](RawMessage& r) { r.fields[0].values = {"abc"}; }},
		{"bool of 2",
			[](RawMessage& r) {
				r.fields[0].type = B_BOOL_TYPE;
				// The length is right for a bool, one byte, so it must be the value that is
				// refused.
				r.fields[0].values = {"\2"};
			}},
		{"string without NUL", [](RawMessage& r) { r.fields[1].values[0] = "hi"; }},
		{"string with inner NUL",
			[](RawMessage& r) { r.fields[1].values[0] = std::string("h\0i\0", 4); }},
		{"string of no bytes", [](RawMessage& r) { r.fields[1].values[1] = ""; }},
		{"name with a NUL", [](RawMessage& r) { r.fields[1].name = std::string("s\0t", 3); }},
		{"same name twice", [](RawMessage& r) { r.fields[1].name = "n"; }},
		{"field of any type", [](RawMessage& r) { r.fields[0].type = B_ANY_TYPE; }},
		{"ref name with a slash",
			[](RawMessage& r) { r.fields[2].values[0] = RefBytes(1, 2, "../x", "/"); }},
		{"ref with bytes left", [](RawMessage& r) { r.fields[2].values[0] += "x"; }},
		{"ref name longer than the value",
			[](RawMessage& r) {
				r.fields[2].values[0] =
					RefBytes(1, 2, "leaf", "/dir").substr(0, 20) + Int32Bytes(1000);
			}},
		{"nested message that is not one",
			[](RawMessage& r) {
				r.fields[0].type = B_MESSAGE_TYPE;
				r.fields[0].values = {"not a message at all"};
			}},
		{"nested message with bytes after it",
			[](RawMessage& r) {
				r.fields[0].type = B_MESSAGE_TYPE;
				// The inner message is whole and says it is 20 bytes long, but its value has 21. A
				// parser that stops at the inner size has to notice the extra byte.
				r.fields[0].values = {RawMessage{}.Bytes() + "x"};
			}},
		{"nested message that is damaged",
			[](RawMessage& r) {
				RawMessage inner = ValidRaw();
				// The fault lies one level down, while the sizes around it are correct. Only a
				// reader that checks the content of nested messages finds it.
				inner.fields[0].values = {"abc"};
				r.fields[0].type = B_MESSAGE_TYPE;
				r.fields[0].values = {inner.Bytes()};
			}},
	};
	// The undamaged message must be accepted first, or the refusals below would prove nothing. The
	// data pointer stays valid because the temporary string lives until the whole expression ends.
	ASSERT_EQ(BMessage().Unflatten(ValidRaw().Bytes().data(), ssize_t(ValidRaw().Bytes().size())),
		B_OK);
	for (const Case& c : cases) {
		RawMessage raw = ValidRaw();
		c.damage(raw);
		std::string bytes = raw.Bytes();
		BMessage m = Occupied();
		EXPECT_LT(m.Unflatten(bytes.data(), ssize_t(bytes.size())), 0) << c.what;
		ExpectEmptied(m);
		// The same bytes one at a time, since a stream reader has to rely on the claimed size
		// before it has seen the rest.
		TrickleIO io(bytes);
		m = Occupied();
		EXPECT_LT(m.Unflatten(&io), 0) << c.what;
		ExpectEmptied(m);
	}
}

// Wraps an empty message from the inside out, so levels counts the wraps and the result holds
// levels + 1 messages. Each wrap adds 37 bytes, a header of 20 and 17 around the value: Nest(0)
// has 20 bytes, Nest(1) has 57.
std::string Nest(int levels)
{
	std::string bytes = RawMessage{}.Bytes();
	for (int i = 0; i < levels; i++) {
		RawMessage outer;
		outer.fields.push_back(RawField{B_MESSAGE_TYPE, "m", {bytes}});
		bytes = outer.Bytes();
	}
	return bytes;
}

TEST(MessageTest, NestingDepthIsBounded)
{
	BMessage m;
	// With the outermost message at level 0, 32 wraps put the innermost at level 32, the deepest
	// one accepted. One more wrap must fail.
	std::string deepest = Nest(32);
	EXPECT_EQ(m.Unflatten(deepest.data(), ssize_t(deepest.size())), B_OK);
	std::string tooDeep = Nest(33);
	m = Occupied();
	EXPECT_LT(m.Unflatten(tooDeep.data(), ssize_t(tooDeep.size())), 0);
	ExpectEmptied(m);
	std::string wayTooDeep = Nest(300);
	EXPECT_LT(m.Unflatten(wayTooDeep.data(), ssize_t(wayTooDeep.size())), 0);

	// Building by AddMessage stops at the same depth, so whatever is held can be read back.
	BMessage chain;
	int wraps = 0;
	// Stops at the first refusal, before wraps is raised, so wraps counts the successful adds. The
	// bound of 40 only ends the loop if no refusal comes.
	for (; wraps < 40; wraps++) {
		BMessage outer;
		if (outer.AddMessage("m", &chain) != B_OK)
			break;
		chain = outer;
	}
	EXPECT_EQ(wraps, 32);
	std::string bytes = Flat(chain);
	// The deepest chain that can be built must also be readable, so the two limits have to agree
	// exactly.
	EXPECT_EQ(m.Unflatten(bytes.data(), ssize_t(bytes.size())), B_OK);
}

TEST(MessageTest, StreamThatPromisesMoreThanItDelivers)
{
	// The header claims the largest size allowed; only a few bytes follow.
	RawMessage raw = ValidRaw();
	// The largest size allowed is not itself a reason to refuse, so the reader has to go on and
	// find that the data ends.
	raw.totalSize = 1u << 30;
	std::string bytes = raw.Bytes();
	TrickleIO io(bytes);
	BMessage m = Occupied();
	EXPECT_LT(m.Unflatten(&io), 0);
	ExpectEmptied(m);
	// Having taken all the bytes shows that the message failed for want of data and not already at
	// its header.
	EXPECT_EQ(io.Consumed(), bytes.size());
}

TEST(MessageTest, RefResolvesInAnotherProcess)
{
	namespace fs = std::filesystem;
	const kit::testing::TempFolder temp("message-ref");
	const fs::path folder = temp.Path();
	// Spaces in the folder and file names must survive both the flattening and the resolving.
	fs::create_directories(folder / "sub dir");
	fs::path file = folder / "sub dir" / "file name.txt";
	std::ofstream(file) << "data";

	entry_ref ref;
	ASSERT_EQ(get_ref_for_path(file.c_str(), &ref), B_OK);
	BMessage message(B_REFS_RECEIVED);
	ASSERT_EQ(message.AddRef("refs", &ref), B_OK);

	int fds[2];
	ASSERT_EQ(pipe(fds), 0);
	pid_t child = fork();
	ASSERT_GE(child, 0);
	if (child == 0) {
		// The child must close its copy of the write end. While it stays open, a read waiting for
		// more data would never see the end of the pipe.
		close(fds[1]);
		FdIO in(fds[0]);
		BMessage received;
		entry_ref got;
		std::string path;
		// Failures are told to the parent by exit code, since a failed expectation in the child
		// would not reach the parent's results. _exit leaves without running the destructors and
		// exit handlers inherited from the parent.
		if (received.Unflatten(&in) != B_OK || received.FindRef("refs", &got) != B_OK)
			_exit(2);
		if (entry_ref_to_path(got, &path) != B_OK)
			_exit(3);
		_exit(path == file.string() ? 0 : 4);
	}
	close(fds[0]);
	FdIO out(fds[1]);
	// An EXPECT, so that after a failure the parent still closes the pipe and waits for the child.
	EXPECT_EQ(message.Flatten(&out), B_OK);
	close(fds[1]);
	int status = 0;
	// Waiting comes after closing the write end; the other way round, a child still wanting data
	// and the parent would wait for each other.
	ASSERT_EQ(waitpid(child, &status, 0), child);
	ASSERT_TRUE(WIFEXITED(status));
	EXPECT_EQ(WEXITSTATUS(status), 0) << "2: not read, 3: not resolved, 4: wrong path";
}

TEST(MessageTest, RoundTripsThroughAFile)
{
	kit::testing::TempFolder dir;
	BMessage settings(0);
	settings.AddInt32("compression thread priority", 5);
	settings.AddString("arg_v", "/usr/bin/zip");
	settings.AddString("arg_v", "FILENAME");
	{
		// The inner scope destroys this file object before the settings are opened again, so the
		// reader starts with one of its own.
		BFile file((dir / "settings").c_str(), B_READ_WRITE | B_CREATE_FILE);
		ASSERT_EQ(settings.Flatten(&file), B_OK);
	}
	BFile file((dir / "settings").c_str(), B_READ_WRITE);
	BMessage loaded;
	ASSERT_EQ(loaded.Unflatten(&file), B_OK);
	const char* word = nullptr;
	ASSERT_EQ(loaded.FindString("arg_v", 1, &word), B_OK);
	EXPECT_STREQ(word, "FILENAME");
	int32 priority = 0;
	ASSERT_EQ(loaded.FindInt32("compression thread priority", &priority), B_OK);
	EXPECT_EQ(priority, 5);
}

}  // namespace

// Messages with many fields find each name through an index: it must stay right as
// fields come, go, are copied and are read back from the flattened form.
TEST(MessageTest, ManyFieldsAreFoundAfterAddsRemovesCopiesAndUnflatten)
{
	BMessage many;
	// Makes "f0" to "f199", each holding its own number, so a name that leads to the wrong field
	// gives a wrong value.
	for (int i = 0; i < 200; i++)
		ASSERT_EQ(many.AddInt32(("f" + std::to_string(i)).c_str(), i), B_OK);
	ASSERT_EQ(many.AddInt32("f7", 1007), B_OK);  // a second value, not a second field
	EXPECT_EQ(many.CountNames(B_ANY_TYPE), 200);
	// Takes a field out from among the others, so the positions of those after it may change. It
	// is added again later with another value, and a lookup must find the new one.
	ASSERT_EQ(many.RemoveName("f3"), B_OK);
	// This was the only value of "f5", so the field goes with it.
	ASSERT_EQ(many.RemoveData("f5", 0), B_OK);
	ASSERT_EQ(many.AddInt32("f3", 3003), B_OK);

	std::string flat;
	ASSERT_EQ(many.Flatten(&flat), B_OK);
	BMessage copy(many);
	BMessage read;
	ASSERT_EQ(read.Unflatten(flat.data(), ssize_t(flat.size())), B_OK);
	// The message changed step by step, its copy and the one read from bytes came about in
	// different ways but must answer alike.
	for (const BMessage* message : {&many, &copy, &read}) {
		int32 value = -1;
		// The last field added in the first loop, and so the one most exposed to a wrong position
		// after the removals before it.
		EXPECT_EQ(message->FindInt32("f199", &value), B_OK);
		EXPECT_EQ(value, 199);
		EXPECT_EQ(message->FindInt32("f7", 1, &value), B_OK);
		EXPECT_EQ(value, 1007);
		EXPECT_EQ(message->FindInt32("f3", &value), B_OK);
		EXPECT_EQ(value, 3003);
		EXPECT_EQ(message->FindInt32("f5", &value), B_NAME_NOT_FOUND);
		EXPECT_EQ(message->FindInt32("f200", &value), B_NAME_NOT_FOUND);
	}
	copy.MakeEmpty();
	EXPECT_EQ(copy.AddInt32("f1", 1), B_OK);
	// After emptying, a name from before must not be found, even though the message has a field
	// again.
	EXPECT_FALSE(copy.HasInt32("f2"));
}
