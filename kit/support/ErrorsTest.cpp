/*
 * Pins down two lookups from Errors.h: errno values to status codes, and status codes to their
 * texts. The two tests share no state; each walks a local table, so covering another code means
 * adding an entry there.
 */
#include "kit/support/Errors.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <set>
#include <string>

namespace {

TEST(ErrorsTest, ErrnoMapsToClosestStatus)
{
	struct Case {
		int error;
		int32_t status;
	} cases[] = {
		{0, B_OK},
		{ENOENT, B_ENTRY_NOT_FOUND},
		{EACCES, B_PERMISSION_DENIED},
		{EEXIST, B_FILE_EXISTS},
		{ENOTDIR, B_NOT_A_DIRECTORY},
		{EISDIR, B_IS_A_DIRECTORY},
		{ENOSPC, B_DEVICE_FULL},
		{EROFS, B_READ_ONLY_DEVICE},
		{ENAMETOOLONG, B_NAME_TOO_LONG},
		{ENOMEM, B_NO_MEMORY},
		{EINTR, B_INTERRUPTED},
		{EAGAIN, B_WOULD_BLOCK},
		{EPIPE, B_BUSTED_PIPE},
		{EINVAL, B_BAD_VALUE},
		{EXDEV, B_CROSS_DEVICE_LINK},
	};
	for (const Case& c : cases)
		EXPECT_EQ(status_from_errno(c.error), c.status) << "errno " << c.error;
	// An errno without a counterpart still reads as a failure.
	EXPECT_LT(status_from_errno(EHWPOISON), 0);
}

TEST(ErrorsTest, EveryCommonStatusHasItsOwnText)
{
	const int32_t statuses[] = {B_OK, B_ERROR, B_NO_MEMORY, B_IO_ERROR, B_PERMISSION_DENIED,
		B_BAD_VALUE, B_NAME_NOT_FOUND, B_TIMED_OUT, B_BAD_DATA, B_BAD_REPLY, B_LAUNCH_FAILED,
		B_NOT_A_MESSAGE, B_FILE_NOT_FOUND, B_ENTRY_NOT_FOUND, B_DEVICE_FULL, B_READ_ONLY_DEVICE,
		B_BUSTED_PIPE, B_BAD_THREAD_ID};
	std::set<std::string> texts;
	for (int32_t status : statuses) {
		const char* text = strerror_status(status);
		// Stops the test on null, because the next line builds a std::string from the pointer,
		// which null would make undefined behaviour.
		ASSERT_NE(text, nullptr);
		// second is false when the set already holds the text, so two statuses with the same
		// wording fail here.
		EXPECT_TRUE(texts.insert(text).second) << "shared text: " << text;
	}
	EXPECT_STREQ(strerror_status(B_ENTRY_NOT_FOUND), "No such file or folder");
	// A code without a text of its own gets the fallback, not null.
	EXPECT_STREQ(strerror_status(-12345), "Unknown error");
}

}  // namespace
