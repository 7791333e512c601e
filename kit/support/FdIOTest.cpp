#include "kit/support/FdIO.h"

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/mman.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <thread>

#include "kit/support/ErrorText.h"
#include "kit/support/Fd.h"

namespace {

struct Pipe {
	Pipe()
	{
		int ends[2];
		EXPECT_EQ(::pipe2(ends, O_CLOEXEC), 0);
		in.Reset(ends[0]);
		out.Reset(ends[1]);
	}
	kit::Fd in, out;
};

std::string Pattern(size_t size)
{
	std::string bytes(size, '\0');
	for (size_t i = 0; i < size; i++)
		bytes[i] = char('a' + i % 23);
	return bytes;
}

// More than a pipe holds: both sides see short transfers and must carry on.
TEST(FdIOTest, WholeTransfersCarryOnAfterShortOnes)
{
	Pipe pipe;
	const std::string sent = Pattern(1 << 20);
	std::string received(sent.size(), '\0');
	status_t readStatus = B_ERROR;
	std::thread reader(
		[&] { readStatus = kit::ReadAll(pipe.in.Get(), received.data(), received.size()); });
	size_t written = 0;
	EXPECT_EQ(kit::WriteAll(pipe.out.Get(), sent.data(), sent.size(), &written), B_OK);
	EXPECT_EQ(written, sent.size());
	reader.join();
	EXPECT_EQ(readStatus, B_OK);
	EXPECT_TRUE(received == sent);
}

TEST(FdIOTest, EndsAndFailuresSayHowFarTheyGot)
{
	kit::Fd file(::memfd_create("fdio", MFD_CLOEXEC));
	ASSERT_TRUE(file.IsValid());
	ASSERT_EQ(kit::WriteAll(file.Get(), "abc", 3), B_OK);
	ASSERT_EQ(::lseek(file.Get(), 0, SEEK_SET), 0);

	// The file ends before the count asked for.
	char buffer[8] = {};
	size_t done = 99;
	EXPECT_EQ(kit::ReadAll(file.Get(), buffer, 5, &done), B_IO_ERROR);
	EXPECT_EQ(done, 3u);
	EXPECT_EQ(std::string(buffer, 3), "abc");

	// Positional transfers leave the position alone.
	const off_t position = ::lseek(file.Get(), 0, SEEK_CUR);
	EXPECT_EQ(kit::WriteAllAt(file.Get(), "XY", 2, 1), B_OK);
	EXPECT_EQ(kit::ReadAllAt(file.Get(), buffer, 3, 0), B_OK);
	EXPECT_EQ(std::string(buffer, 3), "aXY");
	EXPECT_EQ(::lseek(file.Get(), 0, SEEK_CUR), position);

	// A pipe nobody reads: the write's own error, nothing written.
	Pipe pipe;
	pipe.in.Reset();
	struct sigaction ignore = {}, old;
	ignore.sa_handler = SIG_IGN;
	sigaction(SIGPIPE, &ignore, &old);
	done = 99;
	EXPECT_EQ(kit::WriteAll(pipe.out.Get(), "abc", 3, &done), B_BUSTED_PIPE);
	EXPECT_EQ(done, 0u);
	sigaction(SIGPIPE, &old, nullptr);

	EXPECT_EQ(kit::ReadAll(-1, buffer, 1), B_FILE_ERROR);
}

int sFeed = -1;

// Runs on the reading thread: the byte it waits for comes only with the signal, so a read
// that the signal interrupts must be tried again to get it.
void FeedOnSignal(int)
{
	const char byte = 'z';
	[[maybe_unused]] ssize_t n = ::write(sFeed, &byte, 1);
}

TEST(FdIOTest, ReadsGoOnAfterASignal)
{
	Pipe pipe, started;
	sFeed = pipe.out.Get();
	struct sigaction feed = {}, old;
	feed.sa_handler = FeedOnSignal;  // without SA_RESTART: a blocked read fails with EINTR
	sigaction(SIGUSR1, &feed, &old);

	char got[2] = {};
	status_t status = B_ERROR;
	std::thread reader([&] {
		[[maybe_unused]] ssize_t n = ::write(started.out.Get(), "s", 1);
		status = kit::ReadAll(pipe.in.Get(), got, 2);
	});
	char byte;
	ASSERT_EQ(kit::ReadAll(started.in.Get(), &byte, 1), B_OK);
	ASSERT_EQ(kit::WriteAll(pipe.out.Get(), "a", 1), B_OK);
	pthread_kill(reader.native_handle(), SIGUSR1);
	reader.join();
	sigaction(SIGUSR1, &old, nullptr);
	EXPECT_EQ(status, B_OK);
	EXPECT_EQ(std::string(got, 2), "az");

	int result = kit::RetryInterrupted([calls = 0]() mutable {
		errno = EINTR;
		return ++calls < 3 ? -1 : calls;
	});
	EXPECT_EQ(result, 3);
}

TEST(FdIOTest, ErrorTextsAreTheSystemsFromAnyThread)
{
	std::string known, unknown;
	std::thread other([&] {
		known = kit::ErrorText(ENOENT);
		unknown = kit::ErrorText(99999);
	});
	other.join();
	EXPECT_EQ(known, "No such file or directory");
	EXPECT_EQ(unknown, "Unknown error 99999");
}

}  // namespace
