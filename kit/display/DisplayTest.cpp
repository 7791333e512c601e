#include "kit/display/Display.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "kit/display/HeadlessDisplay.h"
#include "kit/support/AppIdentity.h"

namespace kit {
namespace {

// Death tests run first, in a child that has not chosen a display yet.
TEST(DisplayDeathTest, NoXServerEndsTheProgramWithOneClearLine)
{
	GTEST_FLAG_SET(death_test_style, "threadsafe");
	EXPECT_EXIT(
		{
			SetAppIdentity({"probe", "Probe", "PROBE"});
			unsetenv("DISPLAY");
			Display::Get();
		},
		::testing::ExitedWithCode(1),
		"^probe: cannot open the X display .*: set DISPLAY or start an X server\n$");
	// The program's own variable chooses X11 over a Wayland display.
	EXPECT_EXIT(
		{
			SetAppIdentity({"probe", "Probe", "PROBE"});
			setenv("PROBE_DISPLAY", "x11", 1);
			setenv("WAYLAND_DISPLAY", "wayland-probe", 1);
			unsetenv("DISPLAY");
			Display::Get();
		},
		::testing::ExitedWithCode(1), "^probe: cannot open the X display");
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
