#include "core/Utf8Cut.h"

#include <gtest/gtest.h>

namespace core {
namespace {

TEST(Utf8Cut, PrefixNeverEndsInsideACharacter)
{
	struct Case {
		std::string text;
		size_t maxBytes;
		size_t expected;
	};
	const Case cases[] = {
		{"abc", 5, 3}, {"abc", 2, 2}, {"a\xC3\xA9", 2, 1},  // é is two bytes
		{"a\xE2\x80\xA6z", 3, 1},  // … is three
		{"a\xF0\x9F\x98\x80z", 4, 1},  // an emoji is four
		{"a\xF0\x9F\x98\x80z", 5, 5}, {"\xC3\xA9", 1, 0},
		{"\x80\x80\x80\x80\x80\x80", 5, 5},  // not UTF-8: any byte will do
	};
	for (const Case& c : cases)
		EXPECT_EQ(Utf8PrefixLength(c.text, c.maxBytes), c.expected) << c.text;
}

TEST(Utf8Cut, EllipsisOnlyWhenCutAndWithinBudget)
{
	EXPECT_EQ(CutWithEllipsis("short", 10), "short");
	EXPECT_EQ(CutWithEllipsis("abcdefgh", 6), "abc\xE2\x80\xA6");
	EXPECT_EQ(CutWithEllipsis("a\xC3\xA9\xC3\xA9\xC3\xA9", 5), "a\xE2\x80\xA6");  // é not split
}

}  // namespace
}  // namespace core

TEST(Utf8Cut, CutInMiddleKeepsBothEndsAndWholeCharacters)
{
	EXPECT_EQ(core::CutInMiddle("abcdefghij", 0), "abcdefghij");
	EXPECT_EQ(core::CutInMiddle("abcdefghij", 4), "abc\xE2\x80\xA6hij");
	EXPECT_EQ(core::CutInMiddle("abcdefghij", 10), "\xE2\x80\xA6");
	// "é" is two bytes: no cut may fall between them.
	const std::string accents = "\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9";
	for (size_t remove = 1; remove < accents.size(); remove++) {
		const std::string cut = core::CutInMiddle(accents, remove);
		const size_t mark = cut.find("\xE2\x80\xA6");
		ASSERT_NE(mark, std::string::npos);
		EXPECT_EQ(mark % 2, 0u) << remove;
		EXPECT_EQ((cut.size() - mark - 3) % 2, 0u) << remove;
		EXPECT_LE(cut.size() - 3, accents.size() - remove) << remove;
	}
}
