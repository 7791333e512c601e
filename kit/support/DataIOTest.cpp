#include "kit/support/DataIO.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

namespace {

// A stream that moves at most one byte per call, as pipes and sockets may.
class TrickleIO : public BDataIO {
public:
	explicit TrickleIO(std::string input) : fInput(std::move(input)) {}
	ssize_t Read(void* buffer, size_t size) override
	{
		if (size == 0 || fPosition >= fInput.size())
			return 0;
		static_cast<char*>(buffer)[0] = fInput[fPosition++];
		return 1;
	}
	ssize_t Write(const void* buffer, size_t size) override
	{
		if (size == 0)
			return 0;
		if (fOutput.size() >= fCapacity)
			return B_DEVICE_FULL;
		fOutput += static_cast<const char*>(buffer)[0];
		return 1;
	}
	std::string fInput;
	size_t fPosition = 0;
	std::string fOutput;
	size_t fCapacity = 1000;
};

TEST(DataIOTest, ExactHelpersLoopOverShortTransfers)
{
	TrickleIO io("abcdef");
	char buffer[8] = {};
	size_t moved = 0;
	EXPECT_EQ(io.ReadExactly(buffer, 4, &moved), B_OK);
	EXPECT_EQ(moved, 4u);
	EXPECT_STREQ(buffer, "abcd");
	// Two bytes remain: a short stream is an error that still reports what came.
	EXPECT_EQ(io.ReadExactly(buffer, 4, &moved), B_IO_ERROR);
	EXPECT_EQ(moved, 2u);

	EXPECT_EQ(io.WriteExactly("hello", 5, &moved), B_OK);
	EXPECT_EQ(io.fOutput, "hello");
	io.fCapacity = 7;
	EXPECT_EQ(io.WriteExactly("world", 5, &moved), B_DEVICE_FULL);
	EXPECT_EQ(moved, 2u);
}

TEST(DataIOTest, MallocIOGrowsZeroFillsAndSeeks)
{
	BMallocIO io;
	EXPECT_EQ(io.Write("abc", 3), 3);
	EXPECT_EQ(io.Position(), 3);
	// Writing past the end leaves zeros in the gap.
	EXPECT_EQ(io.WriteAt(6, "z", 1), 1);
	ASSERT_EQ(io.BufferLength(), 7u);
	EXPECT_EQ(std::string(static_cast<const char*>(io.Buffer()), 7), std::string("abc\0\0\0z", 7));

	EXPECT_EQ(io.Seek(-2, SEEK_END), 5);
	char buffer[4] = {};
	EXPECT_EQ(io.Read(buffer, 4), 2);
	EXPECT_EQ(io.Position(), 7);
	EXPECT_EQ(io.Read(buffer, 4), 0);
	EXPECT_EQ(io.Seek(1, SEEK_SET), 1);
	EXPECT_EQ(io.Seek(1, SEEK_CUR), 2);

	// A seek before the start fails and leaves the position alone.
	EXPECT_LT(io.Seek(-3, SEEK_CUR), 0);
	EXPECT_EQ(io.Position(), 2);
	EXPECT_LT(io.ReadAt(-1, buffer, 1), 0);
	EXPECT_LT(io.WriteAt(-1, "x", 1), 0);

	EXPECT_EQ(io.SetSize(2), B_OK);
	off_t size = 0;
	EXPECT_EQ(io.GetSize(&size), B_OK);
	EXPECT_EQ(size, 2);
	EXPECT_LT(io.SetSize(-1), 0);
}

TEST(DataIOTest, MemoryIOReadsOnly)
{
	const char data[] = "0123456789";
	BMemoryIO io(data, 10);
	char buffer[16] = {};
	EXPECT_EQ(io.Seek(8, SEEK_SET), 8);
	EXPECT_EQ(io.Read(buffer, sizeof buffer), 2);
	EXPECT_STREQ(buffer, "89");
	EXPECT_EQ(io.ReadAt(20, buffer, 1), 0);
	EXPECT_EQ(io.Write("x", 1), B_NOT_ALLOWED);
	EXPECT_EQ(io.WriteAt(0, "x", 1), B_NOT_ALLOWED);
	off_t size = 0;
	EXPECT_EQ(io.GetSize(&size), B_OK);
	EXPECT_EQ(size, 10);
	EXPECT_EQ(io.SetSize(3), B_NOT_SUPPORTED);
}

}  // namespace
