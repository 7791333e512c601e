// Font metrics and widths through pango, for any text.
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "kit/interface/Font.h"

// The bounds are in pixels for the 12-pixel fonts and hold at a text scale of 1, since every
// measured size is multiplied by that scale.
TEST(FontTest, PlainAndBoldMetricsAreSane)
{
	EXPECT_EQ(be_plain_font->Size(), 12);
	EXPECT_EQ(be_plain_font->Face(), B_REGULAR_FACE);
	EXPECT_EQ(be_bold_font->Face(), B_BOLD_FACE);
	for (const BFont* font : {be_plain_font, be_bold_font}) {
		font_height h;
		font->GetHeight(&h);
		EXPECT_GT(h.ascent, h.descent);
		EXPECT_GT(h.descent, 0);
		EXPECT_GE(h.leading, 0);
		EXPECT_GE(h.ascent + h.descent, 10);
		EXPECT_LE(h.ascent + h.descent + h.leading, 20);
	}
	BFont big(be_plain_font);
	big.SetSize(24);
	font_height small, large;
	be_plain_font->GetHeight(&small);
	big.GetHeight(&large);
	// Twice the size should give about twice the ascent; the tolerance accepts ratios from 1.7 to
	// 2.3.
	EXPECT_NEAR(large.ascent / small.ascent, 2.0, 0.3);
}

TEST(FontTest, WidthsGrowWithTextSizeAndWeight)
{
	BFont plain(be_plain_font);
	EXPECT_EQ(plain.StringWidth(""), 0);
	float shortWidth = plain.StringWidth("Compress");
	float longWidth = plain.StringWidth("Compressing files");
	EXPECT_GT(shortWidth, 20);
	EXPECT_GT(longWidth, shortWidth);
	// The length counts bytes: 8 cuts the text to "Compress". The width cache is keyed by the cut
	// text, so this finds the entry made for shortWidth and can be compared exactly.
	EXPECT_EQ(plain.StringWidth("Compressing files", 8), shortWidth);

	BFont bold(be_plain_font);
	bold.SetFace(B_BOLD_FACE);
	EXPECT_GT(bold.StringWidth("Compressing files"), longWidth);
	bold.SetSize(24);
	EXPECT_GT(bold.StringWidth("Compressing files"), 1.6 * longWidth);
}

TEST(FontTest, AnyFileNameIsMeasured)
{
	BFont font;
	// Not UTF-8: measured with a replacement character for each bad byte.
	EXPECT_EQ(font.StringWidth("\xff\xfe.zip"), font.StringWidth("\xEF\xBF\xBD\xEF\xBF\xBD.zip"));
	// The bad bytes must add width of their own, not be dropped.
	EXPECT_GT(font.StringWidth("\xff\xfe.zip"), font.StringWidth(".zip"));
	// The last name ends in the lead byte of a two-byte character whose second byte is missing.
	for (const char* name : {"写真.zip", "ملف.zip", "😀.zip", "a\xc3"}) {
		EXPECT_GT(font.StringWidth(name), 0) << name;
	}
}

TEST(FontTest, ThreadsMeasureAlike)
{
	// Measured here first, so the width is already in the shared cache and the threads contend for
	// the lock and the look-up.
	float expected = be_plain_font->StringWidth("Creating archive: notes.txt.zip");
	std::vector<float> results(4);
	std::vector<std::thread> threads;
	for (size_t i = 0; i < results.size(); i++) {
		// The index is captured by value because the loop goes on changing it; each thread writes
		// only its own element, read after the joins.
		threads.emplace_back([&results, i] {
			for (int n = 0; n < 20; n++)
				results[i] = be_plain_font->StringWidth("Creating archive: notes.txt.zip");
		});
	}
	for (std::thread& t : threads)
		t.join();
	for (float r : results)
		EXPECT_EQ(r, expected);
}
