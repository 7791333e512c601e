/*
 * Checks the bar by its pixels: FilledColumns turns one row of the window's image into a string,
 * in which the tests count and locate the fill colour. A change to a bar already shown is made
 * under the window's lock and followed by WaitIdle before the pixels are read again.
 */
#include "kit/interface/StatusBar.h"

#include <algorithm>
#include <string>

#include "kit/interface/ControlsTestSupport.h"

namespace kit::testing {
namespace {

using StatusBarTest = ControlsTest;

// The columns of the bar's middle row drawn in the fill colour, as a string of '#' and '.'.
std::string FilledColumns(BWindow* window, BStatusBar* bar)
{
	window->Lock();
	// Parent() must not be null here, so the bar has to lie inside another view and not right in
	// the window.
	const BRect frame = bar->Parent()->kit_ConvertToWindow(bar->Frame());
	// Half way down the bar, away from the rounded corners and above the text.
	const float middle = frame.top + bar->BarHeight() / 2;
	window->Unlock();
	RetainedBuffer::Image image = Pixels(window);
	const rgb_color fill = ui_color(B_NAVIGATION_BASE_COLOR);
	std::string columns;
	for (int32 x = int32(frame.left); x <= int32(frame.right); x++)
		columns += PixelAt(image, x, int32(middle)) == fill ? '#' : '.';
	return columns;
}

TEST_F(StatusBarTest, FillsInProportionToItsValueAndKeepsWithinItsRange)
{
	// Columns 10 to 109 are 100 pixels, so with a maximum of 100 each unit of value fills one
	// column.
	auto* bar = Add(new BStatusBar(BRect(10, 10, 109, 30), "bar"));
	EXPECT_EQ(FilledColumns(fWindow, bar), std::string(100, '.'));

	const struct {
		float max;
		float value;
		float current;
		size_t filled;
	} cases[] = {
		{100, 25, 25, 25},
		{100, 100, 100, 100},
		{100, 150, 100, 100},
		{100, -3, 0, 0},
		{1000, 500, 500, 50},
	};
	for (const auto& entry : cases) {
		fWindow->Lock();
		// The maximum goes first: SetTo clamps to it, so 500 set under the earlier maximum of 100
		// would end as 100.
		bar->SetMaxValue(entry.max);
		bar->SetTo(entry.value, "12 MB of 204 MB");
		fWindow->Unlock();
		WaitIdle(fWindow);
		EXPECT_EQ(bar->CurrentValue(), entry.current) << entry.value;
		EXPECT_EQ(bar->MaxValue(), entry.max);
		const std::string columns = FilledColumns(fWindow, bar);
		// Rounded ends: the first and last column of the fill may be lighter.
		const size_t count = size_t(std::count(columns.begin(), columns.end(), '#'));
		// The 2 is added on the left because entry.filled - 2 would wrap round for an unsigned 0.
		EXPECT_GE(count + 2, entry.filled) << entry.value;
		EXPECT_LE(count, entry.filled) << entry.value;
		// One run from the left edge.
		if (count > 0) {
			EXPECT_LE(columns.find('#'), 1u) << columns;
			// The span from first to last filled column equals the count only when there is no
			// gap.
			EXPECT_EQ(columns.find_last_of('#') + 1 - columns.find('#'), count) << columns;
		}
	}
	EXPECT_STREQ(bar->Text(), "12 MB of 204 MB");
}

TEST_F(StatusBarTest, IndeterminateBlockMovesEachPulseUntilAValueIsSet)
{
	auto* bar = Add(new BStatusBar(BRect(10, 10, 109, 30), "bar"));
	fWindow->Lock();
	bar->SetIndeterminate(true);
	fWindow->Unlock();
	WaitIdle(fWindow);
	const std::string first = FilledColumns(fWindow, bar);
	EXPECT_EQ(first.find('#'), 0u) << first;
	fWindow->Lock();
	// Two steps take the block of 25 columns from column 0 to column 12.
	bar->AdvancePulse();
	bar->AdvancePulse();
	fWindow->Unlock();
	WaitIdle(fWindow);
	const std::string moved = FilledColumns(fWindow, bar);
	EXPECT_GT(moved.find('#'), first.find('#')) << moved;
	EXPECT_EQ(std::count(moved.begin(), moved.end(), '#'),
		std::count(first.begin(), first.end(), '#'));

	fWindow->Lock();
	bar->SetTo(10);
	fWindow->Unlock();
	EXPECT_FALSE(bar->IsIndeterminate());
	WaitIdle(fWindow);
	const std::string value = FilledColumns(fWindow, bar);
	EXPECT_LE(value.find('#'), 1u) << value;
	// 10 of the default 100 fills at most 10 columns; a block still drawn would exceed that.
	EXPECT_LE(std::count(value.begin(), value.end(), '#'), 10) << value;
}

}  // namespace
}  // namespace kit::testing
