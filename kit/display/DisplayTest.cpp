#include "kit/display/Display.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "kit/display/HeadlessDisplay.h"

namespace kit {
namespace {

// Death tests run first, in a child that has not chosen a display yet.
TEST(DisplayDeathTest, NoXServerEndsTheProgramWithOneClearLine)
{
	GTEST_FLAG_SET(death_test_style, "threadsafe");
	EXPECT_EXIT(
		{
			unsetenv("DISPLAY");
			Display::Get();
		},
		::testing::ExitedWithCode(1),
		"^quindral: cannot open the X display .*: set DISPLAY or start an X server\n$");
	EXPECT_EXIT(
		{
			setenv("DISPLAY", ":4711", 1);
			Display::Get();
		},
		::testing::ExitedWithCode(1), "cannot open the X display :4711");
}

TEST(DisplayTest, HeadlessWhenAskedBeforeFirstUse)
{
	Display::UseHeadless();
	HeadlessDisplay* headless = Display::Headless();
	ASSERT_NE(headless, nullptr);
	EXPECT_EQ(static_cast<DisplayBackend*>(headless), &Display::Get());
}

}  // namespace
}  // namespace kit
