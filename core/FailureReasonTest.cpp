/*
 * Checks how one line is picked from a compressor's output to explain a failure. The first two
 * tests run tables of sample lines through the line classifiers and the entry matcher, and the
 * last feeds hand-filled output records to Choose, which relies on that matcher.
 */
#include "core/FailureReason.h"

#include <gtest/gtest.h>

namespace core {
namespace {

TEST(FailureReason, TellsWarningsAndCountsFromReports)
{
	const struct {
		const char* line;
		bool notable;
		bool summary;
	} cases[] = {
		{"\tzip warning: could not open for reading: s.txt", true, false},
		{"tar: s.txt: Cannot open: Permission denied", true, false},
		{"zip I/O error: No space left on device", true, false},
		{"pigz: WRITE ERROR ON OUTPUT", true, false},  // a word in capitals only
		{"zipper: broken", false, false},  // another program's name
		{"  adding: s.txt (stored 0%)", false, false},
		{"  files/entries read:  1 (2 bytes)  skipped:  1 (4 bytes)", false, true},
		{"Total bytes written: 10240 (10KiB, 2.3MiB/s)", false, true},
		{"3 files failed, 2 bytes", true, false},  // a count that says what went wrong
		{"file2 of 10", false, false},  // one number only
	};
	for (const auto& c : cases) {
		SCOPED_TRACE(c.line);
		// The line passes if either name fits. "zipper: broken" begins with "zip" but goes on with
		// "p" instead of a colon or space, so it stays unnotable.
		EXPECT_EQ(FailureReason::IsNotable(c.line, "zip")
				|| FailureReason::IsNotable(c.line, "tar"),
			c.notable);
		// Only digits that don't follow a letter or digit start a number: "file2 of 10" has one,
		// while "10240 (10KiB, 2.3MiB/s)" has four, as the point splits 2.3.
		EXPECT_EQ(FailureReason::IsSummary(c.line), c.summary);
	}
}

TEST(FailureReason, AnEntryIsNamedOnlyWhereItStandsApart)
{
	const struct {
		const char* line;
		const char* entry;
		bool named;
	} cases[] = {
		{"zip warning: could not open for reading: s.txt", "s.txt", true},
		{"tar: s.txt: Cannot open", "s.txt", true},
		{"cannot read 's.txt'.", "s.txt", true},
		{"could not open dir/inner.txt", "dir", true},  // a file inside a selected folder
		{"could not open sub/s.txt", "s.txt", false},  // another folder's file
		{"could not open s.txt.bak", "s.txt", false},
		{"could not open xs.txt", "s.txt", false},
		{"could not open -x", "./-x", true},
		{"could not open ./-x", "./-x", true},
	};
	for (const auto& c : cases) {
		SCOPED_TRACE(c.line);
		// A slash may follow a name but not precede it, which accepts "dir/inner.txt" for "dir"
		// and refuses "sub/s.txt" for "s.txt". A full stop closes a name only before a space or
		// the line's end, so "s.txt.bak" fails.
		EXPECT_EQ(FailureReason::NamesEntry(c.line, c.entry), c.named);
	}
}

TEST(FailureReason, ChoosesTheLineThatNamesAnInputThenStandardError)
{
	image_output zip;
	zip.lastErrorLine = "zip warning: Permission denied";
	zip.lastOutputLine = "zip warning: Not all files were readable";
	zip.notableOutputLines = {"\tzip warning: could not open for reading: b.txt",
		"zip warning: Not all files were readable"};
	zip.notableErrorLines = {"zip warning: Permission denied"};
	EXPECT_EQ(FailureReason::Choose(zip, {"a.txt", "b.txt"}),
		"zip warning: could not open for reading: b.txt");
	// No line names c.txt, so the last error line wins over the last output line.
	EXPECT_EQ(FailureReason::Choose(zip, {"c.txt"}), "zip warning: Permission denied");

	image_output quiet;
	quiet.lastOutputLine = "  zip error: Nothing to do!";
	EXPECT_EQ(FailureReason::Choose(quiet, {"a.txt"}), "zip error: Nothing to do!");
	EXPECT_EQ(FailureReason::Choose(image_output{}, {"a.txt"}), "");
}

}  // namespace
}  // namespace core
