// A real window on the X server: title, place, size and pixels as the server has them.
#include <gtest/gtest.h>

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "kit/display/Display.h"
#include "kit/display/RetainedBuffer.h"
#include "kit/display/X11Display.h"
#include "kit/interface/View.h"
#include "kit/interface/Window.h"
#include "kit/interface/testing/InterfaceTesting.h"

namespace {

// Pictures for a person to look at, under the build's test-output folder.
std::string OutputPath(const char* name)
{
	// Without the variable the picture goes below the current folder.
	const char* build = std::getenv("KIT_BINARY_DIR");
	return std::string(build != nullptr ? build : ".") + "/test-output/interface/" + name;
}

// Returns the property's raw bytes, whatever its type. A failed request and a property that is not
// set both give an empty string.
std::string Property(xcb_connection_t* c, xcb_window_t window, const char* name)
{
	xcb_intern_atom_reply_t* atom =
		xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, uint16_t(std::strlen(name)), name), nullptr);
	if (atom == nullptr)
		return {};
	// The length is counted in four-byte units, so up to 4096 bytes are fetched.
	xcb_get_property_reply_t* reply = xcb_get_property_reply(c,
		xcb_get_property(c, 0, window, atom->atom, XCB_GET_PROPERTY_TYPE_ANY, 0, 1024), nullptr);
	free(atom);
	if (reply == nullptr)
		return {};
	// The bytes belong to the reply and carry no promised terminator, so they are copied by length
	// before it is freed.
	std::string value(static_cast<const char*>(xcb_get_property_value(reply)),
		size_t(xcb_get_property_value_length(reply)));
	free(reply);
	return value;
}

}  // namespace

TEST(WindowX11Test, OpensWithTheAskedTitlePlaceAndSize)
{
	const char* display = std::getenv("DISPLAY");
	if (display == nullptr || *display == '\0')
		GTEST_SKIP() << "DISPLAY is not set: no X server to test against";

	// BRect edges are inclusive: 120 to 419 is 300 pixels wide and 140 to 339 is 200 high.
	BWindow* window = new BWindow(BRect(120, 140, 419, 339), "Archiver — X test",
		B_TITLED_WINDOW_LOOK, B_NORMAL_WINDOW_FEEL, B_NOT_RESIZABLE | B_NOT_ZOOMABLE);
	window->Show();
	ASSERT_TRUE(kit::testing::WaitIdle(window));

	auto& x11 = static_cast<kit::X11Display&>(kit::Display::Get());
	xcb_window_t xid = x11.NativeWindow(kit::testing::HandleOf(window));
	ASSERT_NE(xid, 0u);
	// A second connection, so the answers come from the server and not from the kit's own state.
	// Window ids hold across connections.
	xcb_connection_t* c = xcb_connect(display, nullptr);
	ASSERT_EQ(xcb_connection_has_error(c), 0);
	xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;

	xcb_get_geometry_reply_t* geometry =
		xcb_get_geometry_reply(c, xcb_get_geometry(c, xid), nullptr);
	ASSERT_NE(geometry, nullptr);
	EXPECT_EQ(geometry->width, 300);
	EXPECT_EQ(geometry->height, 200);
	free(geometry);
	// Geometry gives a position relative to the parent, which a window manager may have replaced
	// with its frame. Translating the window's origin to the root gives the place on the screen.
	xcb_translate_coordinates_reply_t* place =
		xcb_translate_coordinates_reply(c, xcb_translate_coordinates(c, xid, root, 0, 0), nullptr);
	ASSERT_NE(place, nullptr);
	EXPECT_EQ(place->dst_x, 120);
	EXPECT_EQ(place->dst_y, 140);
	free(place);
	EXPECT_EQ(Property(c, xid, "_NET_WM_NAME"), "Archiver — X test");
	xcb_disconnect(c);

	// The views' pixels reach the server: the top view's panel colour.
	std::string path = OutputPath("x11-window.png");
	std::filesystem::create_directories(std::filesystem::path(path).parent_path());
	ASSERT_EQ(x11.SaveScreenshot(kit::testing::HandleOf(window), path), B_OK);
	kit::RetainedBuffer::Image image;
	ASSERT_EQ(kit::RetainedBuffer::Image::ReadPng(path, image), B_OK);
	// The middle of the 300 x 200 window, which has no views added by the test.
	EXPECT_EQ(kit::testing::PixelAt(image, 150, 100), ui_color(B_PANEL_BACKGROUND_COLOR));

	// Quit is called with the lock held, and the window is not touched after it.
	ASSERT_TRUE(window->Lock());
	EXPECT_EQ(window->Frame(), BRect(120, 140, 419, 339));
	window->Quit();
}
