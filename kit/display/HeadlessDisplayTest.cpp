/*
 * Drives a headless display through its public calls and checks both what it stores and what it
 * hands to a window's sink. Calls that change a window are checked by reading its state or pixels
 * straight back. Injected input goes through the display's queue and arrives on its own thread, so
 * those tests call Sync before they look at the recorded events. The sink turns each callback into
 * a line of text, which lets one comparison cover arguments and order together. The last tests pin
 * down what destroying a window means for calls that are running or still queued.
 */
#include "kit/display/HeadlessDisplay.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <future>
#include <mutex>
#include <thread>

#include "kit/display/InputDefs.h"
#include "kit/support/testing/TempFolder.h"

namespace kit {
namespace {

// Records what reaches it, as text, and can be made to block inside a call.
class RecordingSink : public WindowEventSink {
public:
	void MouseDown(BPoint p, uint32 buttons, int32 clicks, uint32 modifiers) override
	{
		// All four arguments go into the text, so a press at 3,4 with button 1, two clicks and
		// shift reads "down 3,4 b1 c2 m1".
		Add("down " + Point(p) + " b" + std::to_string(buttons) + " c" + std::to_string(clicks)
			+ " m" + std::to_string(modifiers));
	}
	void MouseUp(BPoint p, uint32 buttons, uint32) override
	{
		Add("up " + Point(p) + " b" + std::to_string(buttons));
	}
	void MouseMoved(BPoint p, uint32 transit, uint32 buttons, uint32) override
	{
		Add("moved " + Point(p) + " t" + std::to_string(transit) + " b" + std::to_string(buttons));
	}
	void KeyDown(const char* bytes, int32, uint32 modifiers, int32 raw) override
	{
		// The bytes are written as hex because a key may be a control character or several UTF-8
		// bytes: Return gives 0a, é gives c3a9.
		Add("key " + Hex(bytes) + " m" + std::to_string(modifiers) + " r" + std::to_string(raw));
	}
	void CloseRequested() override { Add("close"); }
	void FrameChanged(BRect f) override
	{
		Add("frame " + Point(f.LeftTop()) + " " + Point(f.RightBottom()));
	}
	void Activated(bool active) override { Add(active ? "active" : "inactive"); }
	void Dropped(std::vector<std::string> paths, BPoint where, BPoint screen) override
	{
		std::string text = "drop " + Point(where) + " " + Point(screen);
		for (auto& p : paths)
			text += " " + p;
		Add(text);
	}

	// Returns a copy made under the lock, since the display's thread may still be adding events
	// while the test compares.
	std::vector<std::string> Events()
	{
		std::lock_guard<std::mutex> lock(fLock);
		return fEvents;
	}

private:
	static std::string Point(BPoint p)
	{
		// The cast drops any fraction, which keeps the expected strings short; the tests use whole
		// coordinates.
		return std::to_string(int(p.x)) + "," + std::to_string(int(p.y));
	}
	static std::string Hex(const char* bytes)
	{
		std::string out;
		// Room for two hex digits and the terminating zero.
		char buf[4];
		for (; *bytes; bytes++) {
			// Without the unsigned cast a byte such as 0xc3 could be widened as a negative number
			// and print as more than two digits.
			std::snprintf(buf, sizeof(buf), "%02x", (unsigned char)*bytes);
			out += buf;
		}
		return out;
	}
	// Runs on the display's thread for delivered events, hence the lock shared with Events.
	void Add(std::string event)
	{
		std::lock_guard<std::mutex> lock(fLock);
		fEvents.push_back(std::move(event));
	}

	std::mutex fLock;
	std::vector<std::string> fEvents;
};

// The frame matters to the tests: the screen point of a drop and the corners after a move are
// worked out from origin 200,100 and size 40 x 30. The sink is passed as a bare pointer and must
// outlive the window.
WindowParams Params(WindowEventSink* sink, const char* title = "Test")
{
	WindowParams params;
	params.frame = {200, 100, 40, 30};
	params.title = title;
	params.sink = sink;
	return params;
}

TEST(HeadlessDisplayTest, PresentedPixelsReadBackAndSurviveAPng)
{
	HeadlessDisplay display;
	RecordingSink sink;
	WindowHandle window = display.CreateWindow(Params(&sink));
	ASSERT_NE(window, 0u);
	std::vector<uint32> pixels(40 * 30, 0xff0000ffu);
	// One green pixel at column 7, row 5 (index 207) would show up elsewhere if rows and columns
	// were swapped or the stride misread.
	pixels[5 * 40 + 7] = 0xff00ff00u;
	auto* bytes = reinterpret_cast<const uint8*>(pixels.data());
	ASSERT_EQ(display.Present(window, bytes, 40 * 4, 40, 30, {{0, 0, 40, 30}}), B_OK);
	// Only the dirty part of a later picture counts.
	std::vector<uint32> red(40 * 30, 0xffff0000u);
	// The source is red throughout, but the dirty part covers columns and rows 0 to 1. So 1,1
	// turns red while 2,2, just outside, stays blue.
	display.Present(window, reinterpret_cast<const uint8*>(red.data()), 160, 40, 30,
		{{0, 0, 2, 2}});
	RetainedBuffer::Image image = display.Pixels(window);
	ASSERT_EQ(image.width, 40);
	EXPECT_EQ(image.At(7, 5), 0xff00ff00u);
	EXPECT_EQ(image.At(1, 1), 0xffff0000u);
	EXPECT_EQ(image.At(2, 2), 0xff0000ffu);

	const kit::testing::TempFolder temp("headless");
	const std::string path = temp / "picture.png";
	ASSERT_EQ(display.SaveScreenshot(window, path), B_OK);
	RetainedBuffer::Image back;
	ASSERT_EQ(RetainedBuffer::Image::ReadPng(path, back), B_OK);
	std::filesystem::remove(path);
	// Exact equality is fair because the pixels are opaque; a translucent premultiplied pixel
	// could be rounded on its way through PNG.
	EXPECT_EQ(back.pixels, image.pixels);

	EXPECT_EQ(display.Present(window + 100, bytes, 160, 40, 30, {}), B_BAD_VALUE);
	EXPECT_EQ(display.SaveScreenshot(window + 100, path), B_BAD_VALUE);
	display.DestroyWindow(window);
}

TEST(HeadlessDisplayTest, RecordsWindowState)
{
	HeadlessDisplay display;
	RecordingSink sink;
	WindowHandle parent = display.CreateWindow(Params(&sink, "Main"));
	WindowParams alertParams = Params(&sink, "Alert");
	alertParams.kind = WindowKind::kDialog;
	alertParams.resizable = Resizable::kNo;
	alertParams.transientFor = parent;
	WindowHandle alert = display.CreateWindow(alertParams);

	EXPECT_EQ(display.FindWindow("Alert"), alert);
	EXPECT_EQ(display.FindWindow("None"), 0u);
	display.Show(alert);
	display.MoveTo(alert, 5, 6);
	display.ResizeTo(alert, 50, 20);
	display.SetTitle(parent, "Renamed");
	uint32 icon[4] = {};
	display.SetIcon(parent, icon, 2, 2);

	HeadlessDisplay::WindowInfo info;
	// Read without a Sync first: the calls above must have recorded their state by the time they
	// return.
	ASSERT_TRUE(display.GetWindow(alert, info));
	EXPECT_TRUE(info.visible);
	EXPECT_EQ(info.frame, (IntRect{5, 6, 50, 20}));
	EXPECT_EQ(info.kind, WindowKind::kDialog);
	EXPECT_EQ(info.transientFor, parent);
	// A fixed window stays fixed at its new size.
	EXPECT_EQ(info.minWidth, 50);
	EXPECT_EQ(info.maxWidth, 50);
	EXPECT_EQ(info.maxHeight, 20);
	// Windows lists the oldest first, so index 0 is the parent, whose title and icon changed but
	// which was never shown.
	ASSERT_EQ(display.Windows().size(), 2u);
	EXPECT_EQ(display.Windows()[0].title, "Renamed");
	EXPECT_EQ(display.Windows()[0].iconWidth, 2);
	EXPECT_FALSE(display.Windows()[0].visible);

	// A window without a sink is refused, and 0 is the handle that stands for no window.
	EXPECT_EQ(display.CreateWindow(Params(nullptr)), 0u);
	EXPECT_EQ(display.ResizeTo(alert, 0, 10), B_BAD_VALUE);
	EXPECT_EQ(display.MoveTo(999, 1, 1), B_BAD_VALUE);
	display.DestroyWindow(alert);
	display.DestroyWindow(alert);  // twice is harmless
	EXPECT_FALSE(display.GetWindow(alert, info));
	display.DestroyWindow(parent);
}

TEST(HeadlessDisplayTest, InjectedInputReachesTheSinkInOrder)
{
	HeadlessDisplay display;
	RecordingSink sink, other;
	WindowHandle window = display.CreateWindow(Params(&sink));
	WindowHandle second = display.CreateWindow(Params(&other));
	display.InjectMouseDown(window, BPoint(3, 4), kPrimaryButton, 2, B_SHIFT_KEY);
	display.InjectMouseMoved(window, BPoint(-1, 4), kPrimaryButton, kTransitOutside);
	display.InjectMouseUp(window, BPoint(5, 6));
	display.InjectKey(window, "\n");
	display.InjectKey(window, "é", B_CONTROL_KEY);
	// The window's origin is 200,100 here, so content point 10,11 is expected as screen point
	// 210,111. The move further down must not affect it.
	display.InjectDrop(window, {"/tmp/a b", "/x"}, BPoint(10, 11));
	display.InjectDrop(window, {}, BPoint(1, 1));  // no files: no drop
	display.InjectClose(window);
	display.Activate(window);
	// Activating the second window also takes activation from the first, which is why its sink
	// expects "inactive" after "active".
	display.Activate(second);
	display.MoveTo(window, 1, 2);
	// Waits until the events queued above are delivered; comparing earlier could see a partial
	// list.
	display.Sync();
	// The Return key was injected without a key code and arrives with raw 10, while é arrives with
	// raw 0. The final frame is 1,2 to 40,31 because a BRect names the last column and row: 1 + 40
	// - 1 and 2 + 30 - 1.
	EXPECT_EQ(sink.Events(),
		(std::vector<std::string>{"down 3,4 b1 c2 m1", "moved -1,4 t3 b1", "up 5,6 b0",
			"key 0a m0 r10", "key c3a9 m4 r0", "drop 10,11 210,111 /tmp/a b /x", "close", "active",
			"inactive", "frame 1,2 40,31"}));
	EXPECT_EQ(other.Events(), (std::vector<std::string>{"active"}));
	// The sinks are declared after the display and so are destroyed before it. Removing the
	// windows first means the display has no sink left to call by then.
	display.DestroyWindow(window);
	display.DestroyWindow(second);
}

TEST(HeadlessDisplayTest, NothingArrivesAfterDestroyReturns)
{
	HeadlessDisplay display;
	RecordingSink sink;
	WindowHandle window = display.CreateWindow(Params(&sink));
	std::promise<void> entered, release;
	std::shared_future<void> released = release.get_future().share();
	std::atomic<bool> afterDestroy{false};
	std::atomic<int> callsAfter{0};
	// The first call blocks the display thread; the rest wait behind it.
	display.InjectCall(window, [&, released](WindowEventSink&) {
		// Tells the test that this call is now running on the display's thread, which stays held
		// here until release is set.
		entered.set_value();
		released.wait();
	});
	for (int i = 0; i < 100; i++) {
		display.InjectCall(window, [&](WindowEventSink&) {
			if (afterDestroy)
				callsAfter++;
		});
	}
	// The destroy must start while the first call is running; otherwise it could find nothing to
	// wait for and the test would prove nothing.
	entered.get_future().wait();
	std::thread destroyer([&] {
		display.DestroyWindow(window);
		afterDestroy = true;
	});
	// Once the window is gone from the display, the destroyer is past the point where it
	// could return without waiting for the running call: it must still be inside.
	bool gone = false;
	// Polls once a millisecond for up to 30 seconds, so a display that never removes the window
	// fails the test instead of hanging here.
	for (auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
		 !gone && std::chrono::steady_clock::now() < end;
		 std::this_thread::sleep_for(std::chrono::milliseconds(1)))
		gone = display.Windows().empty();
	// EXPECT rather than ASSERT: leaving the test early would skip the release and the join, and
	// destroying a joinable thread ends the program.
	EXPECT_TRUE(gone);
	EXPECT_FALSE(afterDestroy);
	release.set_value();
	destroyer.join();
	// The handle is unknown by now, so this close must be dropped and leave the sink's list empty.
	display.InjectClose(window);
	display.Sync();
	EXPECT_EQ(callsAfter, 0);
	EXPECT_TRUE(sink.Events().empty());
}

TEST(HeadlessDisplayTest, ASinkMayDestroyItsOwnWindow)
{
	HeadlessDisplay display;
	RecordingSink sink;
	WindowHandle window = display.CreateWindow(Params(&sink));
	// Here the destroy runs on the display's own thread, inside the very call it would otherwise
	// wait for. It has to return without waiting, or Sync would never finish.
	display.InjectCall(window, [&](WindowEventSink&) { display.DestroyWindow(window); });
	display.InjectClose(window);
	display.Sync();
	EXPECT_TRUE(display.Windows().empty());
	EXPECT_TRUE(sink.Events().empty());
}

}  // namespace
}  // namespace kit
