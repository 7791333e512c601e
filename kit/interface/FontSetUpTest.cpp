// The text engine set up on a thread of its own while other threads already measure: a
// process of its own, as the set-up happens once per process.
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "kit/interface/Font.h"

TEST(FontSetUpTest, ThreadsMeasuringDuringTheSetUpGetWhatItGives)
{
	BFont title(be_plain_font);
	title.SetSize(14);
	title.SetFace(B_BOLD_FACE);
	kit::StartFontSetUp({title});
	// A second start, and one with other fonts, change nothing.
	kit::StartFontSetUp();

	std::vector<font_height> heights(4);
	std::vector<float> widths(4);
	std::vector<std::thread> threads;
	for (size_t i = 0; i < heights.size(); i++) {
		threads.emplace_back([&, i] {
			title.GetHeight(&heights[i]);
			widths[i] = title.StringWidth("Compressing files");
		});
	}
	for (std::thread& thread : threads)
		thread.join();
	for (size_t i = 0; i < heights.size(); i++) {
		EXPECT_GT(heights[i].ascent, 10) << i;
		EXPECT_EQ(heights[i].ascent, heights[0].ascent) << i;
		EXPECT_EQ(heights[i].descent, heights[0].descent) << i;
		EXPECT_EQ(widths[i], widths[0]) << i;
	}
	// Larger than the plain font, as the set-up measured it.
	EXPECT_GT(widths[0], be_plain_font->StringWidth("Compressing files"));
}
