// Windows on the headless display: hooks, input routing, focus, drops and closing.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "kit/app/Message.h"
#include "kit/interface/Bitmap.h"
#include "kit/interface/View.h"
#include "kit/interface/Window.h"
#include "kit/interface/WindowPort.h"
#include "kit/interface/testing/InterfaceTesting.h"
#include "kit/support/testing/TempFolder.h"

namespace {

using Log = std::vector<std::string>;

// Writes what happens to it into a log shared by the views of a test.
class RecordingView : public BView {
public:
	RecordingView(BRect frame, const char* name, Log* log, uint32 flags = B_WILL_DRAW,
		uint32 mode = B_FOLLOW_LEFT | B_FOLLOW_TOP)
		: BView(frame, name, mode, flags), fLog(log)
	{
	}

	void AttachedToWindow() override { Add("attached"); }
	void AllAttached() override { Add("all-attached"); }
	void DetachedFromWindow() override { Add("detached"); }
	void AllDetached() override { Add("all-detached"); }
	void FrameResized(float w, float h) override
	{
		Add("resized " + std::to_string(int(w)) + "x" + std::to_string(int(h)));
	}
	void MouseDown(BPoint p) override
	{
		Add("down " + Point(p));
		if (fCapture)
			SetMouseEventMask(B_POINTER_EVENTS);
	}
	void MouseUp(BPoint p) override { Add("up " + Point(p)); }
	void MouseMoved(BPoint p, uint32 transit, const BMessage*) override
	{
		static const char* names[] = {"entered", "inside", "exited", "outside"};
		Add(std::string("moved ") + names[transit & 3]);
	}
	void KeyDown(const char* bytes, int32 n) override
	{
		Add("key " + std::string(bytes, size_t(n)));
	}
	void MakeFocus(bool focus) override
	{
		BView::MakeFocus(focus);
		Add(focus ? "focus" : "unfocus");
	}

	bool fCapture = false;

private:
	static std::string Point(BPoint p)
	{
		return std::to_string(int(p.x)) + "," + std::to_string(int(p.y));
	}
	void Add(const std::string& what) { fLog->push_back(std::string(Name()) + " " + what); }

	Log* fLog;
};

class RecordingWindow : public BWindow {
public:
	explicit RecordingWindow(Log* log, BRect frame = BRect(100, 100, 299, 199))
		: BWindow(frame, "Test window", B_TITLED_WINDOW_LOOK, B_NORMAL_WINDOW_FEEL, B_NOT_ZOOMABLE),
		  fLog(log)
	{
	}
	void MessageReceived(BMessage* message) override
	{
		if (message->what == B_SIMPLE_DATA) {
			fDropped = *message;
			fWasDropped = message->WasDropped();
			fDropPoint = message->DropPoint(&fDropOffset);
			fLog->push_back("window got drop");
			return;
		}
		BWindow::MessageReceived(message);
	}
	bool QuitRequested() override
	{
		fLog->push_back("quit requested");
		return fAllowQuit;
	}

	bool fAllowQuit = false;
	BMessage fDropped;
	bool fWasDropped = false;
	BPoint fDropPoint;
	BPoint fDropOffset;

private:
	Log* fLog;
};

// Holds a window's lock for a scope, to read what its thread wrote.
struct Locked {
	explicit Locked(BWindow* w) : window(w) { window->Lock(); }
	~Locked() { window->Unlock(); }
	BWindow* window;
};

class WindowTest : public ::testing::Test {
protected:
	static void SetUpTestSuite() { kit::testing::UseHeadlessDisplay(); }

	void TearDown() override
	{
		for (BWindow* window : fWindows) {
			if (window->Lock())
				window->Quit();
		}
	}

	// A shown window, closed at the end of the test.
	RecordingWindow* MakeWindow(BRect frame = BRect(100, 100, 299, 199))
	{
		auto* window = new RecordingWindow(&fLog, frame);
		fWindows.push_back(window);
		return window;
	}

	Log TakeLog(BWindow* window)
	{
		Locked lock(window);
		Log log;
		log.swap(fLog);
		return log;
	}

	Log fLog;
	std::vector<BWindow*> fWindows;
};

}  // namespace

TEST_F(WindowTest, FrameTitleAndSizeReachTheDisplay)
{
	RecordingWindow* window = MakeWindow(BRect(100, 120, 399, 319));
	window->Show();
	ASSERT_TRUE(kit::testing::WaitIdle(window));
	kit::HeadlessDisplay::WindowInfo info;
	ASSERT_TRUE(kit::testing::Headless().GetWindow(kit::testing::HandleOf(window), info));
	EXPECT_EQ(info.title, "Test window");
	EXPECT_EQ(info.frame, (kit::IntRect{100, 120, 300, 200}));
	EXPECT_TRUE(info.visible);
	{
		Locked lock(window);
		EXPECT_EQ(window->Bounds(), BRect(0, 0, 299, 199));
		window->MoveTo(50, 60);
		window->ResizeTo(99, 49);
		window->SetTitle("Renamed");
	}
	ASSERT_TRUE(kit::testing::WaitIdle(window));
	ASSERT_TRUE(kit::testing::Headless().GetWindow(kit::testing::HandleOf(window), info));
	EXPECT_EQ(info.frame, (kit::IntRect{50, 60, 100, 50}));
	EXPECT_EQ(info.title, "Renamed");
	Locked lock(window);
	EXPECT_EQ(window->Frame(), BRect(50, 60, 149, 109));
	EXPECT_EQ(window->ChildAt(0), nullptr);
}

TEST_F(WindowTest, AttachAndDetachHooksReachChildren)
{
	RecordingWindow* window = MakeWindow();
	auto* parent = new RecordingView(BRect(0, 0, 99, 99), "parent", &fLog);
	parent->AddChild(new RecordingView(BRect(0, 0, 9, 9), "child", &fLog));
	window->AddChild(parent);
	EXPECT_EQ(TakeLog(window),
		(Log{"parent attached", "child attached", "child all-attached", "parent all-attached"}));
	EXPECT_EQ(window->ChildAt(0), parent);
	EXPECT_EQ(window->ChildAt(1), nullptr);
	EXPECT_EQ(parent->Parent(), nullptr) << "the window's children have no parent view";
	EXPECT_EQ(parent->Window(), window);

	window->RemoveChild(parent);
	EXPECT_EQ(TakeLog(window),
		(Log{"parent detached", "child detached", "child all-detached", "parent all-detached"}));
	EXPECT_EQ(parent->ChildAt(0)->Window(), nullptr);
	delete parent;
}

TEST_F(WindowTest, FrameResizedOnlyWithFrameEvents)
{
	RecordingWindow* window = MakeWindow();
	window->AddChild(
		new RecordingView(BRect(0, 0, 49, 49), "quiet", &fLog, B_WILL_DRAW, B_FOLLOW_ALL));
	window->AddChild(new RecordingView(BRect(50, 0, 99, 49), "told", &fLog,
		B_WILL_DRAW | B_FRAME_EVENTS, B_FOLLOW_ALL));
	window->Show();
	TakeLog(window);
	{
		Locked lock(window);
		window->ResizeBy(10, 20);
	}
	ASSERT_TRUE(kit::testing::WaitIdle(window));
	EXPECT_EQ(TakeLog(window), (Log{"told resized 59x69"}));
	Locked lock(window);
	EXPECT_EQ(window->ChildAt(0)->Frame(), BRect(0, 0, 59, 69));
}

TEST_F(WindowTest, PointerGoesToTheViewUnderIt)
{
	RecordingWindow* window = MakeWindow();
	auto* left = new RecordingView(BRect(0, 0, 49, 49), "left", &fLog);
	auto* right = new RecordingView(BRect(50, 0, 99, 49), "right", &fLog);
	auto* inner = new RecordingView(BRect(10, 10, 19, 19), "inner", &fLog);
	window->AddChild(left);
	window->AddChild(right);
	right->AddChild(inner);
	window->Show();
	TakeLog(window);

	kit::testing::MouseMoved(window, BPoint(10, 10));
	kit::testing::MouseDown(window, BPoint(10, 10));
	kit::testing::MouseMoved(window, BPoint(70, 10), kit::kPrimaryButton);
	kit::testing::MouseUp(window, BPoint(70, 10));
	kit::testing::Click(window, BPoint(65, 15));
	EXPECT_EQ(TakeLog(window),
		(Log{"left moved entered", "left down 10,10", "left moved exited", "right moved entered",
			"right up 20,10", "inner down 5,5", "inner up 5,5"}));

	// A view that captures the pointer gets the moves and the release wherever they are.
	{
		Locked lock(window);
		left->fCapture = true;
	}
	kit::testing::MouseDown(window, BPoint(10, 10));
	kit::testing::MouseMoved(window, BPoint(70, 10), kit::kPrimaryButton);
	kit::testing::MouseUp(window, BPoint(70, 10));
	kit::testing::MouseMoved(window, BPoint(71, 10));
	EXPECT_EQ(TakeLog(window),
		(Log{"left down 10,10", "left moved exited", "left up 70,10", "right moved entered"}));
}

namespace {

// Takes itself out of the window and deletes itself inside its own hook.
class SelfRemovingView : public BView {
public:
	using BView::BView;
	void MouseDown(BPoint) override
	{
		SetMouseEventMask(B_POINTER_EVENTS);
		RemoveSelf();
		delete this;
	}
};

}  // namespace

TEST_F(WindowTest, ViewRemovedInItsOwnHookIsNotTouchedAgain)
{
	RecordingWindow* window = MakeWindow();
	window->AddChild(new SelfRemovingView(BRect(0, 0, 49, 49), "gone", B_FOLLOW_NONE, B_WILL_DRAW));
	window->Show();
	kit::testing::MouseMoved(window, BPoint(5, 5));
	kit::testing::MouseDown(window, BPoint(5, 5));
	kit::testing::MouseDown(window, BPoint(6, 6));  // a second press while "tracking"
	kit::testing::MouseMoved(window, BPoint(7, 7), kit::kPrimaryButton);
	kit::testing::MouseUp(window, BPoint(7, 7));
	ASSERT_TRUE(kit::testing::WaitIdle(window));
	Locked lock(window);
	EXPECT_EQ(window->CountChildren(), 0);
}

TEST_F(WindowTest, TabMovesTheFocusAmongNavigableViewsAndKeysFollowIt)
{
	RecordingWindow* window = MakeWindow();
	auto* first = new RecordingView(BRect(0, 0, 9, 9), "first", &fLog, B_WILL_DRAW | B_NAVIGABLE);
	auto* plain = new RecordingView(BRect(10, 0, 19, 9), "plain", &fLog);
	auto* group = new RecordingView(BRect(20, 0, 49, 9), "group", &fLog);
	auto* second = new RecordingView(BRect(0, 0, 9, 9), "second", &fLog, B_WILL_DRAW | B_NAVIGABLE);
	window->AddChild(first);
	window->AddChild(plain);
	window->AddChild(group);
	group->AddChild(second);
	window->Show();
	TakeLog(window);

	kit::testing::Key(window, "a");  // no focus yet: nobody gets it
	kit::testing::Key(window, "\t");
	kit::testing::Key(window, "b");
	kit::testing::Key(window, "\t");
	kit::testing::Key(window, "\t");  // wraps around
	kit::testing::Key(window, "\t", B_SHIFT_KEY);
	EXPECT_EQ(TakeLog(window),
		(Log{"first focus", "first key b", "first unfocus", "second focus", "second unfocus",
			"first focus", "first unfocus", "second focus"}));
	Locked lock(window);
	EXPECT_EQ(window->CurrentFocus(), second);
	EXPECT_TRUE(second->IsFocus());
	window->RemoveChild(group);
	EXPECT_EQ(window->CurrentFocus(), nullptr) << "a removed view loses the focus";
	delete group;
}

TEST_F(WindowTest, DropReachesTheViewUnderThePointAndClimbsToTheWindow)
{
	const kit::testing::TempFolder temp("drop");
	const std::string folder = temp.Path();
	std::ofstream(folder + "/one.txt") << "1";
	std::ofstream(folder + "/two words.txt") << "2";

	RecordingWindow* window = MakeWindow(BRect(100, 100, 299, 199));
	auto* target = new RecordingView(BRect(20, 20, 79, 79), "target", &fLog);
	window->AddChild(target);
	window->Show();
	ASSERT_TRUE(kit::testing::WaitIdle(window));
	TakeLog(window);

	kit::testing::Drop(window, {folder + "/one.txt", folder + "/two words.txt"}, BPoint(30, 40));
	EXPECT_EQ(TakeLog(window), (Log{"window got drop"}));
	Locked lock(window);
	EXPECT_TRUE(window->fWasDropped);
	EXPECT_EQ(window->fDropPoint, BPoint(130, 140));
	EXPECT_EQ(window->fDropOffset, BPoint(10, 20)) << "in the target view's coordinates";
	entry_ref ref;
	ASSERT_EQ(window->fDropped.FindRef("refs", 1, &ref), B_OK);
	EXPECT_EQ(ref.name, "two words.txt");
	EXPECT_FALSE(window->fDropped.HasRef("refs", 2));
}

TEST_F(WindowTest, CloseButtonAsksQuitRequested)
{
	RecordingWindow* window = MakeWindow();
	window->Show();
	ASSERT_TRUE(kit::testing::WaitIdle(window));
	TakeLog(window);
	kit::testing::Close(window);
	ASSERT_TRUE(kit::testing::WaitIdle(window)) << "a refused close leaves the window running";
	EXPECT_EQ(TakeLog(window), (Log{"quit requested"}));
}

// The window's drawing buffer keeps its pixels where they still fit and is white
// elsewhere, whichever way it is resized, also while a painter still holds the old one.
TEST_F(WindowTest, ResizedBufferKeepsWhatFitsAndIsWhiteElsewhere)
{
	struct Case {
		int32 width, height;
		bool held;
	};
	const Case cases[] = {{40, 60, false}, {40, 10, false}, {70, 30, false}, {25, 30, false},
		{90, 45, false}, {13, 7, false}, {50, 80, true}, {20, 20, true}};
	RecordingWindow* window = MakeWindow(BRect(0, 0, 39, 29));
	Locked lock(window);
	kit::WindowPort* port = window->kit_Port();
	for (const Case& c : cases) {
		SCOPED_TRACE(testing::Message() << c.width << " x " << c.height << (c.held ? " held" : ""));
		port->ResizeBuffer(40, 30);
		cairo_surface_t* before = port->Buffer();
		ASSERT_NE(before, nullptr);
		cairo_surface_flush(before);
		auto pixel = [](cairo_surface_t* s, int32 x, int32 y) -> uint32& {
			return reinterpret_cast<uint32*>(
				cairo_image_surface_get_data(s) + size_t(y) * cairo_image_surface_get_stride(s))[x];
		};
		for (int32 y = 0; y < 30; y++) {
			for (int32 x = 0; x < 40; x++)
				pixel(before, x, y) = 0xff000000u | uint32(y << 8) | uint32(x);
		}
		cairo_surface_mark_dirty(before);
		cairo_t* painter = c.held ? cairo_create(before) : nullptr;

		port->ResizeBuffer(c.width, c.height);
		cairo_surface_t* after = port->Buffer();
		ASSERT_NE(after, nullptr);
		ASSERT_EQ(cairo_image_surface_get_width(after), c.width);
		ASSERT_EQ(cairo_image_surface_get_height(after), c.height);
		int wrong = 0;
		for (int32 y = 0; y < c.height; y++) {
			for (int32 x = 0; x < c.width; x++) {
				const uint32 expected =
					x < 40 && y < 30 ? 0xff000000u | uint32(y << 8) | uint32(x) : 0xffffffffu;
				wrong += pixel(after, x, y) != expected;
			}
		}
		EXPECT_EQ(wrong, 0);
		if (painter != nullptr) {
			// The painter may go on drawing on the pixels it had.
			cairo_set_source_rgb(painter, 0, 0, 1);
			cairo_paint(painter);
			cairo_destroy(painter);
		}
	}
}

namespace {

constexpr uint32 kRedraw = 0x74526477;  // 'tRdw'

// Counts its drawing; kRedraw invalidates it, after "work" microseconds of work.
class CountingView : public BView {
public:
	explicit CountingView(BRect frame) : BView(frame, "counting", B_FOLLOW_ALL, B_WILL_DRAW) {}
	void Draw(BRect) override { fDraws++; }
	void MessageReceived(BMessage* message) override
	{
		if (message->what != kRedraw) {
			BView::MessageReceived(message);
			return;
		}
		int64 work = 0;
		if (message->FindInt64("work", &work) == B_OK)
			usleep(useconds_t(work));  // stands in for a handler that computes
		Invalidate();
	}
	int32 fDraws = 0;
};

int32 Presents(BWindow* window)
{
	kit::HeadlessDisplay::WindowInfo info;
	EXPECT_TRUE(kit::testing::Headless().GetWindow(kit::testing::HandleOf(window), info));
	return info.presents;
}

}  // namespace

TEST_F(WindowTest, DrawingWaitsForTheQueueToEmptyButABusyQueueStillPaints)
{
	RecordingWindow* window = MakeWindow();
	auto* view = new CountingView(window->Bounds());
	window->AddChild(view);
	window->Show();
	ASSERT_TRUE(kit::testing::WaitIdle(window));
	const int32 before = Presents(window);
	{
		// A burst: every message is queued before the first runs.
		Locked lock(window);
		view->fDraws = 0;
		for (int i = 0; i < 50; i++)
			window->PostMessage(kRedraw, view);
	}
	ASSERT_TRUE(kit::testing::WaitIdle(window));
	{
		Locked lock(window);
		EXPECT_EQ(view->fDraws, 1);
	}
	EXPECT_EQ(Presents(window), before + 1);

	// Messages that each take 20 ms: the window paints while they go on.
	{
		Locked lock(window);
		view->fDraws = 0;
		for (int i = 0; i < 10; i++) {
			BMessage slow(kRedraw);
			slow.AddInt64("work", 20000);
			window->PostMessage(&slow, view);
		}
	}
	ASSERT_TRUE(kit::testing::WaitIdle(window));
	Locked lock(window);
	EXPECT_GE(view->fDraws, 3);
	EXPECT_LT(view->fDraws, 10);
}

TEST_F(WindowTest, ConsecutiveMovesArriveAsTheNewestOne)
{
	RecordingWindow* window = MakeWindow();
	window->AddChild(new RecordingView(BRect(0, 0, 99, 99), "pad", &fLog));
	window->Show();
	ASSERT_TRUE(kit::testing::WaitIdle(window));
	kit::WindowHandle handle = kit::testing::HandleOf(window);
	TakeLog(window);
	{
		Locked lock(window);
		for (int i = 0; i < 20; i++)
			kit::testing::Headless().InjectMouseMoved(handle, BPoint(10 + i, 10));
		// A press between moves keeps the moves on either side of it.
		kit::testing::Headless().InjectMouseDown(handle, BPoint(30, 10));
		kit::testing::Headless().InjectMouseMoved(handle, BPoint(31, 10), kit::kPrimaryButton);
		kit::testing::Headless().InjectMouseMoved(handle, BPoint(32, 10), kit::kPrimaryButton);
		kit::testing::Headless().Sync();
	}
	ASSERT_TRUE(kit::testing::WaitIdle(window));
	EXPECT_EQ(TakeLog(window), (Log{"pad moved entered", "pad down 30,10", "pad moved inside"}));
	Locked lock(window);
	BPoint where;
	uint32 buttons = 0;
	window->ChildAt(0)->GetMouse(&where, &buttons, false);
	EXPECT_EQ(where, BPoint(32, 10));
}

namespace {

// Fills a square and draws a 2 x 1 picture of a red and a blue pixel at (20, 0), and a
// line of text below.
class ScaledView : public BView {
public:
	explicit ScaledView(BRect frame) : BView(frame, "scaled", B_FOLLOW_ALL, B_WILL_DRAW)
	{
		uint32 pixels[2] = {0xffff0000u, 0xff0000ffu};
		fPicture.SetBits(pixels, sizeof pixels, 0, B_RGBA32);
	}
	void Draw(BRect) override
	{
		SetHighColor(0, 0, 0);
		FillRect(BRect(0, 0, 9, 9));
		DrawBitmap(&fPicture, BPoint(20, 0));
		DrawString("Archiver", BPoint(2, 40));
	}
	BBitmap fPicture{BRect(0, 0, 1, 0), B_RGBA32};
};

}  // namespace

TEST_F(WindowTest, AtScaleTwoTheBufferHasTwiceThePixelsAndPixelArtStaysSharp)
{
	kit::testing::Headless().SetScale({2, 1.0});
	RecordingWindow* window = MakeWindow(BRect(100, 100, 199, 149));
	window->AddChild(new ScaledView(window->Bounds()));
	window->Show();
	ASSERT_TRUE(kit::testing::WaitIdle(window));
	kit::RetainedBuffer::Image image = kit::testing::Pixels(window);
	EXPECT_EQ(image.width, 200);
	EXPECT_EQ(image.height, 100);
	EXPECT_EQ(image.At(19, 19), 0xff000000u);
	EXPECT_NE(image.At(20, 20), 0xff000000u);
	// Each pixel of the picture is a block of 2 x 2, not blurred into its neighbour.
	for (auto [x, y] : {std::pair{40, 0}, {41, 1}})
		EXPECT_EQ(image.At(x, y), 0xffff0000u) << x << "," << y;
	for (auto [x, y] : {std::pair{42, 0}, {43, 1}})
		EXPECT_EQ(image.At(x, y), 0xff0000ffu) << x << "," << y;
	// The text has shades at the device's resolution: some 2 x 2 blocks are not of one colour.
	int mixed = 0;
	for (int32 y = 60; y + 1 < 84; y += 2) {
		for (int32 x = 0; x + 1 < 120; x += 2) {
			uint32 c = image.At(x, y);
			mixed +=
				image.At(x + 1, y) != c || image.At(x, y + 1) != c || image.At(x + 1, y + 1) != c;
		}
	}
	EXPECT_GT(mixed, 10);

	// The desktop goes back to scale 1: the window keeps its size and is drawn again.
	kit::testing::Headless().SetScale({1, 1.0});
	ASSERT_TRUE(kit::testing::WaitIdle(window));
	image = kit::testing::Pixels(window);
	EXPECT_EQ(image.width, 100);
	EXPECT_EQ(image.At(9, 9), 0xff000000u);
	EXPECT_EQ(image.At(20, 0), 0xffff0000u);
	Locked lock(window);
	EXPECT_EQ(window->Bounds(), BRect(0, 0, 99, 49));
}

// A scale of 1.5 is drawn at it: an image of one and a half times the size, with edges
// that stay sharp and pixel art in its own colours.
TEST_F(WindowTest, AtAFractionalScaleTheBufferHasItsSizeAndEdgesStaySharp)
{
	kit::testing::Headless().SetScale({2, 1.0, 1.5});
	RecordingWindow* window = MakeWindow(BRect(100, 100, 199, 149));
	window->AddChild(new ScaledView(window->Bounds()));
	window->Show();
	ASSERT_TRUE(kit::testing::WaitIdle(window));
	kit::RetainedBuffer::Image image = kit::testing::Pixels(window);
	EXPECT_EQ(image.width, 150);
	EXPECT_EQ(image.height, 75);
	// The square of 10 units covers 15 pixels, with no shaded pixel at its edge.
	EXPECT_EQ(image.At(14, 14), 0xff000000u);
	EXPECT_EQ(image.At(15, 15), 0xffffffffu);
	EXPECT_EQ(image.At(15, 0), 0xffffffffu);
	EXPECT_EQ(image.At(30, 0), 0xffff0000u);
	EXPECT_EQ(image.At(32, 0), 0xff0000ffu);
	kit::testing::Headless().SetScale({1, 1.0});
	ASSERT_TRUE(kit::testing::WaitIdle(window));
	EXPECT_EQ(kit::testing::Pixels(window).width, 100);
}

// Views whose edges fall between device pixels at 1.5 (odd logical coordinates) share
// those pixels: each is one view's colour, not a blend of both with what was there before,
// which would leave a seam and, after a change of scale, traces of the old picture.
TEST_F(WindowTest, AtAFractionalScaleViewsMeetWithoutSeams)
{
	constexpr uint32 kGrey = 0xff808080u, kBlue = 0xff0000ffu;
	RecordingWindow* window = MakeWindow(BRect(100, 100, 199, 149));
	auto* parent = new BView(window->Bounds(), "parent", B_FOLLOW_ALL, 0);
	parent->SetViewColor(128, 128, 128);
	auto* child = new BView(BRect(33, 5, 66, 10), "child", B_FOLLOW_NONE, 0);
	child->SetViewColor(0, 0, 255);
	parent->AddChild(child);
	window->AddChild(parent);
	// Drawn at 1 first, so that the picture at 1.5 is drawn over another one.
	window->Show();
	ASSERT_TRUE(kit::testing::WaitIdle(window));
	kit::testing::Headless().SetScale({2, 1.0, 1.5});
	ASSERT_TRUE(kit::testing::WaitIdle(window));
	kit::RetainedBuffer::Image image = kit::testing::Pixels(window);
	ASSERT_EQ(image.width, 150);
	for (int32 y = 0; y < image.height; y++) {
		for (int32 x = 0; x < image.width; x++) {
			uint32 c = image.At(x, y);
			ASSERT_TRUE(c == kGrey || c == kBlue)
				<< std::hex << c << " at " << std::dec << x << "," << y;
		}
	}
	// The child still covers its 34 x 6 units: 51 x 9 device pixels.
	int32 blue = 0;
	for (uint32 c : image.pixels)
		blue += c == kBlue;
	EXPECT_EQ(blue, 51 * 9);
	kit::testing::Headless().SetScale({1, 1.0});
	ASSERT_TRUE(kit::testing::WaitIdle(window));
}
