// The X11 display on a real X server (the test command's Xvfb), driven by xdotool and a
// drag source of our own as a user and a file manager would drive it.
#include "kit/display/X11Display.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <xcb/xcb_icccm.h>

#include <algorithm>
#include <bit>
#include <chrono>
#include <csignal>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <future>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "kit/display/InputDefs.h"
#include "kit/display/RetainedBuffer.h"
#include "kit/display/WindowScreenshot.h"
#include "kit/display/testing/XSettingsManager.h"
#include "kit/support/AppIdentity.h"
#include "kit/support/testing/ChildProcess.h"
#include "kit/support/testing/TempFolder.h"

extern char** environ;

namespace kit {
namespace {

using namespace std::chrono_literals;

// Records events as text; tests wait for the one they expect.
class RecordingSink : public WindowEventSink {
public:
	void MouseDown(BPoint p, uint32 buttons, int32 clicks, uint32 modifiers) override
	{
		Add("down " + Point(p) + " b" + std::to_string(buttons) + " c" + std::to_string(clicks));
	}
	void MouseUp(BPoint p, uint32 buttons, uint32) override
	{
		Add("up " + Point(p) + " b" + std::to_string(buttons));
	}
	void KeyDown(const char* bytes, int32, uint32 modifiers, int32) override
	{
		std::string hex;
		char buf[4];
		for (; *bytes; bytes++) {
			std::snprintf(buf, sizeof(buf), "%02x", (unsigned char)*bytes);
			hex += buf;
		}
		Add("key " + hex + " m" + std::to_string(modifiers & (B_SHIFT_KEY | B_CONTROL_KEY)));
	}
	void CloseRequested() override
	{
		Add("close");
		if (fHoldFirstClose.valid()) {
			// Keeps the display's thread here, so that what the server sends meanwhile
			// queues up.
			std::shared_future<void> hold = std::move(fHoldFirstClose);
			hold.wait();
		}
	}
	std::shared_future<void> fHoldFirstClose;
	void ScaleChanged(DisplayScale scale) override
	{
		Add("scale " + std::to_string(scale.scale) + " " + std::to_string(scale.textScale));
	}
	void FrameChanged(BRect f) override
	{
		Add("frame " + Point(f.LeftTop()) + " " + Point(f.RightBottom()));
	}
	void Dropped(std::vector<std::string> paths, BPoint where, BPoint screen) override
	{
		std::lock_guard<std::mutex> lock(fLock);
		fDrops.push_back(paths);
		fEvents.push_back("drop " + Point(where) + " " + Point(screen));
		fChanged.notify_all();
	}

	/// Waits (at most a few seconds, against a hang) for an event starting with prefix;
	/// the matching event, or "" when none came.
	std::string WaitFor(const std::string& prefix)
	{
		std::unique_lock<std::mutex> lock(fLock);
		std::string found;
		fChanged.wait_for(lock, 5s, [&] {
			for (size_t i = fSeen; i < fEvents.size(); i++) {
				if (fEvents[i].rfind(prefix, 0) == 0) {
					found = fEvents[i];
					fSeen = i + 1;
					return true;
				}
			}
			return false;
		});
		return found;
	}
	std::vector<std::string> Events()
	{
		std::lock_guard<std::mutex> lock(fLock);
		return fEvents;
	}
	std::vector<std::vector<std::string>> Drops()
	{
		std::lock_guard<std::mutex> lock(fLock);
		return fDrops;
	}

private:
	static std::string Point(BPoint p)
	{
		return std::to_string(int(p.x)) + "," + std::to_string(int(p.y));
	}
	void Add(std::string event)
	{
		std::lock_guard<std::mutex> lock(fLock);
		fEvents.push_back(std::move(event));
		fChanged.notify_all();
	}

	std::mutex fLock;
	std::condition_variable fChanged;
	std::vector<std::string> fEvents;
	std::vector<std::vector<std::string>> fDrops;
	size_t fSeen = 0;
};

// Runs a program to its end; its exit status, or -1.
int RunProgram(std::vector<std::string> args)
{
	std::vector<char*> argv;
	for (auto& a : args)
		argv.push_back(a.data());
	argv.push_back(nullptr);
	pid_t pid;
	if (posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0)
		return -1;
	int status = 0;
	if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status))
		return -1;
	return WEXITSTATUS(status);
}

class X11DisplayTest : public ::testing::Test {
protected:
	void SetUp() override
	{
		const char* name = std::getenv("DISPLAY");
		if (name == nullptr || *name == '\0')
			GTEST_SKIP()
				<< "DISPLAY is not set: these tests need an X server (scripts/test starts one)";
		std::string error;
		fDisplay = X11Display::Open(nullptr, error);
		ASSERT_TRUE(fDisplay) << error;
		fTest = xcb_connect(nullptr, nullptr);
		ASSERT_FALSE(xcb_connection_has_error(fTest));
		fRoot = xcb_setup_roots_iterator(xcb_get_setup(fTest)).data->root;
	}
	void TearDown() override
	{
		if (fDisplay && fWindow != 0)
			fDisplay->DestroyWindow(fWindow);
		fDisplay.reset();
		if (fTest != nullptr)
			xcb_disconnect(fTest);
	}

	// A shown window with content (x, y, w, h), focused, with its pixels presented.
	void OpenWindow(IntRect frame, const std::string& title = "Display test",
		Drops drops = Drops::kAccepted)
	{
		WindowParams params;
		params.frame = frame;
		params.title = title;
		params.resizable = Resizable::kNo;
		params.drops = drops;
		params.sink = &fSink;
		fWindow = fDisplay->CreateWindow(params);
		ASSERT_NE(fWindow, 0u);
		fDisplay->Show(fWindow);
		fDisplay->Activate(fWindow);
		fDisplay->Sync();
		fXid = fDisplay->NativeWindow(fWindow);
	}

	xcb_atom_t Atom(const char* name)
	{
		auto* reply = xcb_intern_atom_reply(fTest,
			xcb_intern_atom(fTest, 0, uint16(std::strlen(name)), name), nullptr);
		xcb_atom_t atom = reply ? reply->atom : 0;
		std::free(reply);
		return atom;
	}
	// Sends the window the window manager's request to close it; the caller flushes.
	void SendDeleteRequest()
	{
		xcb_client_message_event_t message{};
		message.response_type = XCB_CLIENT_MESSAGE;
		message.format = 32;
		message.window = fXid;
		message.type = Atom("WM_PROTOCOLS");
		message.data.data32[0] = Atom("WM_DELETE_WINDOW");
		message.data.data32[1] = XCB_CURRENT_TIME;
		char buffer[32] = {};
		std::memcpy(buffer, &message, sizeof(message));
		xcb_send_event(fTest, 0, fXid, XCB_EVENT_MASK_NO_EVENT, buffer);
	}
	xcb_window_t FocusWindow()
	{
		auto* reply = xcb_get_input_focus_reply(fTest, xcb_get_input_focus(fTest), nullptr);
		xcb_window_t focus = reply != nullptr ? reply->focus : 0;
		std::free(reply);
		return focus;
	}
	// Waits until the server has carried out what the test connection asked.
	void RoundTrip()
	{
		std::free(xcb_get_input_focus_reply(fTest, xcb_get_input_focus(fTest), nullptr));
	}
	std::string Property(xcb_atom_t property)
	{
		auto* reply = xcb_get_property_reply(fTest,
			xcb_get_property(fTest, 0, fXid, property, XCB_GET_PROPERTY_TYPE_ANY, 0, 1024),
			nullptr);
		std::string value;
		if (reply != nullptr) {
			value.assign(static_cast<const char*>(xcb_get_property_value(reply)),
				size_t(xcb_get_property_value_length(reply)));
		}
		std::free(reply);
		return value;
	}
	// Where the server has the content's top-left corner, and its size.
	IntRect ServerFrame()
	{
		auto* geometry = xcb_get_geometry_reply(fTest, xcb_get_geometry(fTest, fXid), nullptr);
		auto* origin = xcb_translate_coordinates_reply(fTest,
			xcb_translate_coordinates(fTest, fXid, fRoot, 0, 0), nullptr);
		IntRect frame;
		if (geometry != nullptr && origin != nullptr)
			frame = {origin->dst_x, origin->dst_y, geometry->width, geometry->height};
		std::free(geometry);
		std::free(origin);
		return frame;
	}
	void Present(uint32 colour, IntRect frame)
	{
		std::vector<uint32> pixels(size_t(frame.width) * frame.height, colour);
		ASSERT_EQ(fDisplay->Present(fWindow, reinterpret_cast<const uint8*>(pixels.data()),
					  frame.width * 4, frame.width, frame.height,
					  {{0, 0, frame.width, frame.height}}),
			B_OK);
	}
	int Xdnd(std::vector<std::string> args)
	{
		IntRect frame = ServerFrame();
		std::vector<std::string> all = {XDND_SOURCE, std::to_string(fXid),
			std::to_string(frame.x + 15), std::to_string(frame.y + 25)};
		all.insert(all.end(), args.begin(), args.end());
		return RunProgram(all);
	}

	std::unique_ptr<X11Display> fDisplay;
	xcb_connection_t* fTest = nullptr;
	xcb_window_t fRoot = 0;
	RecordingSink fSink;
	WindowHandle fWindow = 0;
	xcb_window_t fXid = 0;
};

TEST_F(X11DisplayTest, OpensWithItsTitleClassPlaceAndFixedSize)
{
	// The class is the program's, as it names itself.
	SetAppIdentity({"archiver", "Archiver", "ARCHIVER"});
	OpenWindow({120, 80, 200, 100}, "Archiver ✓ test");
	EXPECT_EQ(ServerFrame(), (IntRect{120, 80, 200, 100}));
	EXPECT_EQ(Property(Atom("_NET_WM_NAME")), "Archiver ✓ test");
	EXPECT_EQ(Property(XCB_ATOM_WM_NAME), "Archiver ✓ test");
	EXPECT_EQ(Property(XCB_ATOM_WM_CLASS), std::string("archiver\0Archiver\0", 18));
	std::string pid = Property(Atom("_NET_WM_PID"));
	ASSERT_EQ(pid.size(), 4u);
	EXPECT_EQ(*reinterpret_cast<const uint32*>(pid.data()), uint32(getpid()));
	xcb_size_hints_t hints{};
	ASSERT_TRUE(xcb_icccm_get_wm_normal_hints_reply(fTest,
		xcb_icccm_get_wm_normal_hints(fTest, fXid), &hints, nullptr));
	EXPECT_EQ(hints.min_width, 200);
	EXPECT_EQ(hints.max_width, 200);
	EXPECT_EQ(hints.max_height, 100);
	EXPECT_EQ(hints.win_gravity, XCB_GRAVITY_STATIC);

	fDisplay->MoveTo(fWindow, 300, 210);
	fDisplay->ResizeTo(fWindow, 150, 60);
	fDisplay->Sync();
	EXPECT_EQ(ServerFrame(), (IntRect{300, 210, 150, 60}));
	EXPECT_EQ(fDisplay->Frame(fWindow), (IntRect{300, 210, 150, 60}));
	EXPECT_EQ(fSink.WaitFor("frame 300,210 449,269"), "frame 300,210 449,269");
	ASSERT_TRUE(xcb_icccm_get_wm_normal_hints_reply(fTest,
		xcb_icccm_get_wm_normal_hints(fTest, fXid), &hints, nullptr));
	EXPECT_EQ(hints.max_width, 150);  // still fixed, at the new size
}

TEST_F(X11DisplayTest, AnAlertIsATransientDialogOfItsParentAndWindowsCarryIcons)
{
	OpenWindow({100, 100, 120, 90}, "Parent");
	RecordingSink alertSink;
	WindowParams params;
	params.frame = {110, 110, 60, 40};
	params.title = "Alert";
	params.kind = WindowKind::kDialog;
	params.transientFor = fWindow;
	params.sink = &alertSink;
	WindowHandle alert = fDisplay->CreateWindow(params);
	ASSERT_NE(alert, 0u);
	uint32 icon[3 * 2] = {0xff112233u, 0, 0, 0, 0, 0x80ffffffu};
	EXPECT_EQ(fDisplay->SetIcon(fWindow, icon, 3, 2), B_OK);
	fDisplay->Sync();

	std::string iconProperty = Property(Atom("_NET_WM_ICON"));
	ASSERT_EQ(iconProperty.size(), 8u * 4);
	const uint32* words = reinterpret_cast<const uint32*>(iconProperty.data());
	EXPECT_EQ(words[0], 3u);
	EXPECT_EQ(words[1], 2u);
	EXPECT_EQ(words[2], 0xff112233u);
	EXPECT_EQ(words[7], 0x80ffffffu);

	xcb_window_t parent = fXid;
	fXid = fDisplay->NativeWindow(alert);
	std::string transient = Property(XCB_ATOM_WM_TRANSIENT_FOR);
	ASSERT_EQ(transient.size(), 4u);
	EXPECT_EQ(*reinterpret_cast<const uint32*>(transient.data()), parent);
	std::string type = Property(Atom("_NET_WM_WINDOW_TYPE"));
	ASSERT_EQ(type.size(), 4u);
	EXPECT_EQ(*reinterpret_cast<const uint32*>(type.data()), Atom("_NET_WM_WINDOW_TYPE_DIALOG"));
	EXPECT_EQ(Property(Atom("XdndAware")), std::string("\x05\0\0\0", 4));
	fDisplay->DestroyWindow(alert);
}

TEST_F(X11DisplayTest, ExposedPartsAreRepaintedWhileTheWindowThreadIsBusy)
{
	IntRect frame{50, 50, 64, 48};
	OpenWindow(frame);
	std::promise<void> presented, answered;
	// The window's thread presents once, then blocks as if a modal alert held it.
	std::thread windowThread([&] {
		Present(0xffcc2200u, frame);
		presented.set_value();
		answered.get_future().wait();
	});
	presented.get_future().wait();
	fDisplay->Sync();
	RetainedBuffer::Image before = ReadWindowPixels(fTest, fXid);
	ASSERT_FALSE(before.IsEmpty());
	EXPECT_EQ(before.At(10, 10), 0xffcc2200u);

	// Clearing to the white background and exposing is what an overlapping window does.
	xcb_clear_area(fTest, 1, fXid, 0, 0, 0, 0);
	free(xcb_get_input_focus_reply(fTest, xcb_get_input_focus(fTest), nullptr));
	fDisplay->Sync();
	RetainedBuffer::Image after = ReadWindowPixels(fTest, fXid);
	ASSERT_EQ(after.width, 64);
	EXPECT_EQ(after.At(0, 0), 0xffcc2200u);
	EXPECT_EQ(after.At(63, 47), 0xffcc2200u);

	const char* out = std::getenv("KIT_BINARY_DIR");
	if (out != nullptr) {
		std::filesystem::create_directories(std::string(out) + "/screenshots");
		EXPECT_EQ(fDisplay->SaveScreenshot(fWindow,
					  std::string(out) + "/screenshots/display-expose.png"),
			B_OK);
	}
	answered.set_value();
	windowThread.join();
}

TEST_F(X11DisplayTest, ClicksArriveAtTheirPointWithButtonsAndCounts)
{
	OpenWindow({100, 100, 120, 90});
	ASSERT_EQ(RunProgram({"xdotool", "mousemove", "--sync", "130", "145", "click", "--repeat", "2",
				  "--delay", "80", "1"}),
		0);
	EXPECT_EQ(fSink.WaitFor("down"), "down 30,45 b1 c1");
	EXPECT_EQ(fSink.WaitFor("up"), "up 30,45 b0");
	EXPECT_EQ(fSink.WaitFor("down"), "down 30,45 b1 c2");
	EXPECT_EQ(fSink.WaitFor("up"), "up 30,45 b0");
	// The wheel is no button.
	ASSERT_EQ(RunProgram({"xdotool", "click", "4", "click", "3"}), 0);
	EXPECT_EQ(fSink.WaitFor("down"), "down 30,45 b2 c1");
}

TEST_F(X11DisplayTest, TypedKeysArriveAsBytes)
{
	OpenWindow({100, 100, 120, 90});
	ASSERT_EQ(RunProgram({"xdotool", "mousemove", "--sync", "150", "150"}), 0);
	ASSERT_EQ(RunProgram({"xdotool", "type", "--delay", "20", "a Z"}), 0);
	ASSERT_EQ(RunProgram({"xdotool", "key", "--delay", "20", "Return", "KP_Enter", "Tab", "Escape",
				  "BackSpace", "Left", "Down", "Delete", "Home", "Prior", "F5", "ctrl+a"}),
		0);
	const char* expected[] = {"key 61 m0", "key 20 m0", "key 5a m1", "key 0a m0", "key 0a m0",
		"key 09 m0", "key 1b m0", "key 08 m0", "key 1c m0", "key 1f m0", "key 7f m0", "key 01 m0",
		"key 0b m0", "key 10 m0", "key 01 m4"};
	for (const char* e : expected)
		EXPECT_EQ(fSink.WaitFor("key"), e);
}

TEST_F(X11DisplayTest, TheWindowManagersDeleteRequestAsksToClose)
{
	OpenWindow({10, 10, 40, 40});
	SendDeleteRequest();
	xcb_flush(fTest);
	EXPECT_EQ(fSink.WaitFor("close"), "close");
}

TEST_F(X11DisplayTest, DroppedFilesArriveWithTheirPathsAndPoint)
{
	OpenWindow({200, 150, 100, 80});
	std::string spaced = "/tmp/a folder/with space.txt";
	std::string binary = std::string("/tmp/bytes-\xff\xfe-name");
	ASSERT_EQ(Xdnd({spaced, binary, "--uri", "http://example.com/not-a-file"}), 0);
	EXPECT_EQ(fSink.WaitFor("drop"), "drop 15,25 215,175");
	ASSERT_EQ(fSink.Drops().size(), 1u);
	EXPECT_EQ(fSink.Drops()[0], (std::vector<std::string>{spaced, binary}));
}

TEST_F(X11DisplayTest, DropsWithoutLocalFilesDeliverNothing)
{
	OpenWindow({200, 150, 100, 80});
	// Only other URIs: the drop is finished as refused.
	EXPECT_EQ(Xdnd({"--uri", "http://example.com/x", "--uri", "file://elsewhere/y"}), 3);
	// Another type than a URI list is refused during the drag already.
	EXPECT_EQ(Xdnd({"--type", "text/plain", "/tmp/x"}), 2);
	fDisplay->Sync();
	EXPECT_TRUE(fSink.Drops().empty());
}

TEST_F(X11DisplayTest, EventsArriveInTheServersOrderWhileAReplyIsAwaited)
{
	OpenWindow({10, 10, 40, 40});
	std::promise<void> release;
	fSink.fHoldFirstClose = release.get_future().share();
	SendDeleteRequest();
	xcb_flush(fTest);
	EXPECT_EQ(fSink.WaitFor("close"), "close");
	// While the display's thread is held: a move as a window manager makes it, then its
	// close request. A program that saves its place when closing must hear of the move
	// first, although the move's frame waits for a reply from the server.
	uint32 place[] = {300, 250};
	xcb_configure_window(fTest, fXid, XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y, place);
	SendDeleteRequest();
	RoundTrip();
	release.set_value();
	EXPECT_EQ(fSink.WaitFor("close"), "close");
	std::vector<std::string> events = fSink.Events();
	auto frame = std::find(events.begin(), events.end(), "frame 300,250 339,289");
	auto close = std::find(frame, events.end(), "close");
	EXPECT_NE(frame, events.end());
	EXPECT_NE(close, events.end());
}

TEST_F(X11DisplayTest, NothingArrivesAfterDestroyReturns)
{
	OpenWindow({10, 10, 40, 40});
	for (int i = 0; i < 50; i++)
		SendDeleteRequest();
	xcb_flush(fTest);
	fDisplay->DestroyWindow(fWindow);
	fWindow = 0;
	size_t count = fSink.Events().size();
	fDisplay->Sync();
	EXPECT_EQ(fSink.Events().size(), count);
}

TEST_F(X11DisplayTest, DropsOfManyTypesAndOfLongListsArriveWhole)
{
	OpenWindow({200, 150, 100, 80});
	// More than three types: the target reads the source's list while its messages wait.
	ASSERT_EQ(Xdnd({"--many-types", "/tmp/one"}), 0);
	EXPECT_EQ(fSink.WaitFor("drop"), "drop 15,25 215,175");
	EXPECT_EQ(Xdnd({"--many-types", "--type", "image/png", "/tmp/x"}), 2);
	// A list of about 100 KiB, read in more than one piece.
	std::vector<std::string> many;
	for (int i = 0; i < 1500; i++)
		many.push_back("/tmp/many/" + std::string(60, 'x') + std::to_string(i));
	ASSERT_EQ(Xdnd(many), 0);
	EXPECT_EQ(fSink.WaitFor("drop"), "drop 15,25 215,175");
	ASSERT_EQ(fSink.Drops().size(), 2u);
	EXPECT_EQ(fSink.Drops()[0], (std::vector<std::string>{"/tmp/one"}));
	EXPECT_EQ(fSink.Drops()[1], many);
}

TEST_F(X11DisplayTest, AWindowThatRefusesDropsIsNoTargetAndAnswersRefused)
{
	OpenWindow({200, 150, 100, 80}, "Question", Drops::kRefused);
	EXPECT_EQ(Property(Atom("XdndAware")), "");
	// A source that tries all the same is refused during the drag.
	EXPECT_EQ(Xdnd({"/tmp/x"}), 2);
	fDisplay->Sync();
	EXPECT_TRUE(fSink.Drops().empty());
}

TEST_F(X11DisplayTest, WithoutAWindowManagerWindowsTakeTheKeyboardThemselves)
{
	OpenWindow({100, 100, 120, 90});

	EXPECT_EQ(FocusWindow(), fXid);

	// A question takes it when shown.
	RecordingSink questionSink;
	WindowParams params;
	params.frame = {120, 120, 60, 40};
	params.kind = WindowKind::kDialog;
	params.transientFor = fWindow;
	params.sink = &questionSink;
	WindowHandle question = fDisplay->CreateWindow(params);
	ASSERT_NE(question, 0u);
	fDisplay->Show(question);
	fDisplay->Sync();
	EXPECT_EQ(FocusWindow(), fDisplay->NativeWindow(question));
	// Activating the asking window (a second start does) leaves the keyboard with its
	// question.
	fDisplay->Activate(fWindow);
	fDisplay->Sync();
	EXPECT_EQ(FocusWindow(), fDisplay->NativeWindow(question));
	fDisplay->DestroyWindow(question);

	// A window activated while hidden takes it once shown.
	RecordingSink laterSink;
	params.kind = WindowKind::kNormal;
	params.transientFor = 0;
	params.sink = &laterSink;
	WindowHandle later = fDisplay->CreateWindow(params);
	ASSERT_NE(later, 0u);
	fDisplay->Activate(later);
	fDisplay->Sync();
	EXPECT_NE(FocusWindow(), fDisplay->NativeWindow(later));
	fDisplay->Show(later);
	fDisplay->Sync();
	EXPECT_EQ(FocusWindow(), fDisplay->NativeWindow(later));
	fDisplay->DestroyWindow(later);
}

// Root properties of the shared server, put back as they were (x11 tests take turns).
class RootSupported {
public:
	RootSupported(xcb_connection_t* c, xcb_window_t root, xcb_atom_t property, xcb_atom_t value)
		: fC(c), fRoot(root), fProperty(property)
	{
		xcb_change_property(fC, XCB_PROP_MODE_REPLACE, fRoot, fProperty, XCB_ATOM_ATOM, 32, 1,
			&value);
	}
	~RootSupported() { Remove(); }
	void Remove()
	{
		xcb_delete_property(fC, fRoot, fProperty);
		std::free(xcb_get_input_focus_reply(fC, xcb_get_input_focus(fC), nullptr));
	}

private:
	xcb_connection_t* fC;
	xcb_window_t fRoot;
	xcb_atom_t fProperty;
};

TEST_F(X11DisplayTest, ActivationFollowsWhatTheWindowManagerSupportsAsItChanges)
{
	OpenWindow({100, 100, 120, 90});
	uint32 events = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
	xcb_change_window_attributes(fTest, fRoot, XCB_CW_EVENT_MASK, &events);
	xcb_atom_t active = Atom("_NET_ACTIVE_WINDOW");
	{
		// A manager that appears after the display opened: activation goes through it.
		RootSupported supported(fTest, fRoot, Atom("_NET_SUPPORTED"), active);
		RoundTrip();
		fDisplay->Sync();
		fDisplay->Activate(fWindow);
		fDisplay->Sync();
		bool asked = false;
		while (xcb_generic_event_t* event = xcb_wait_for_event(fTest)) {
			auto* message = reinterpret_cast<xcb_client_message_event_t*>(event);
			asked = (event->response_type & 0x7f) == XCB_CLIENT_MESSAGE && message->type == active
				&& message->window == fXid && message->data.data32[0] == 1;
			std::free(event);
			if (asked)
				break;
		}
		EXPECT_TRUE(asked);
	}
	// It is gone again: the window takes the keyboard itself.
	xcb_set_input_focus(fTest, XCB_INPUT_FOCUS_POINTER_ROOT, fRoot, XCB_CURRENT_TIME);
	RoundTrip();
	fDisplay->Sync();
	fDisplay->Activate(fWindow);
	fDisplay->Sync();
	EXPECT_EQ(FocusWindow(), fXid);
}

TEST(X11DisplayEndTest, ALostConnectionEndsTheDisplayAndReleasesEveryWaiter)
{
	if (std::getenv("DISPLAY") == nullptr)
		GTEST_SKIP()
			<< "DISPLAY is not set: these tests need an X server (scripts/test starts one)";
	std::promise<std::string> ended;
	std::string error;
	std::unique_ptr<X11Display> display =
		X11Display::Open(nullptr, error, [&](const std::string& why) { ended.set_value(why); });
	ASSERT_TRUE(display) << error;
	RecordingSink sink;
	WindowParams params;
	params.frame = {10, 10, 40, 40};
	params.sink = &sink;
	WindowHandle window = display->CreateWindow(params);
	display->Show(window);
	display->Sync();

	// What a server does to a client that it ends.
	xcb_connection_t* other = xcb_connect(nullptr, nullptr);
	ASSERT_FALSE(xcb_connection_has_error(other));
	xcb_kill_client(other, display->NativeWindow(window));
	xcb_flush(other);
	std::future<std::string> why = ended.get_future();
	ASSERT_EQ(why.wait_for(20s), std::future_status::ready);
	EXPECT_NE(why.get().find("lost the connection"), std::string::npos);
	xcb_disconnect(other);

	// Nothing waits for a display that has ended.
	EXPECT_EQ(display->SaveScreenshot(window, "/nonexistent/never.png"), B_ERROR);
	display->Sync();
	EXPECT_EQ(display->Show(window), B_ERROR);
	display->DestroyWindow(window);
}

// The desktop's resources, as xrdb sets them; taken away again at the end (a bare X
// server has none, and the x11 tests take turns).
class DesktopResources {
public:
	DesktopResources() = default;
	~DesktopResources() { EXPECT_EQ(std::system("xrdb -remove"), 0); }
	DesktopResources(const DesktopResources&) = delete;
	DesktopResources& operator=(const DesktopResources&) = delete;

	static void Merge(const std::string& text)
	{
		FILE* xrdb = ::popen("xrdb -nocpp -merge", "w");
		ASSERT_NE(xrdb, nullptr);
		std::fputs(text.c_str(), xrdb);
		ASSERT_EQ(::pclose(xrdb), 0) << "xrdb (x11-xserver-utils) failed";
	}
};

TEST_F(X11DisplayTest, AtXftDpi192WindowsAreTwiceTheirLogicalSizeAndFollowTheSetting)
{
	fDisplay.reset();
	DesktopResources resources;
	DesktopResources::Merge("Xft.antialias: 1\nXft.dpi: 192\n");
	std::string error;
	fDisplay = X11Display::Open(nullptr, error);
	ASSERT_TRUE(fDisplay) << error;
	EXPECT_EQ(fDisplay->Scale(0), (DisplayScale{2, 1.0}));
	IntRect screen = fDisplay->ScreenFrame();
	EXPECT_EQ(screen.width, 640) << "a 1280 pixels wide screen";

	OpenWindow({100, 80, 60, 40});
	EXPECT_EQ(ServerFrame(), (IntRect{200, 160, 120, 80}));
	EXPECT_EQ(fDisplay->Frame(fWindow), (IntRect{100, 80, 60, 40}));
	// An image of 120 x 80 device pixels fills the window.
	Present(0xff336699u, {0, 0, 120, 80});
	fDisplay->Sync();
	RetainedBuffer::Image shown = ReadWindowPixels(fTest, fXid);
	ASSERT_EQ(shown.width, 120);
	EXPECT_EQ(shown.At(119, 79), 0xff336699u);
	// Input comes in logical units.
	ASSERT_EQ(RunProgram({"xdotool", "mousemove", "--sync", "241", "201", "click", "1"}), 0);
	EXPECT_EQ(fSink.WaitFor("down"), "down 20,20 b1 c1");
	fDisplay->MoveTo(fWindow, 150, 100);
	fDisplay->Sync();
	EXPECT_EQ(ServerFrame(), (IntRect{300, 200, 120, 80}));

	// The desktop goes back to 96 dpi while the program runs: the window keeps its
	// logical place and size and is told.
	DesktopResources::Merge("Xft.dpi: 96\n");
	EXPECT_EQ(fSink.WaitFor("scale"), "scale 1 1.000000");
	fDisplay->Sync();
	EXPECT_EQ(fDisplay->Scale(fWindow), (DisplayScale{1, 1.0}));
	EXPECT_EQ(ServerFrame(), (IntRect{150, 100, 60, 40}));
	EXPECT_EQ(fDisplay->Frame(fWindow), (IntRect{150, 100, 60, 40}));
}

// An XSETTINGS manager of the test's own (xsettingsd) serving the settings it is given,
// once it has said so to the root's listeners; ended with the test.
class SettingsManager {
public:
	explicit SettingsManager(const std::string& settings)
	{
		std::ofstream(fFolder / "xsettingsd.conf") << settings;
		fProcess = kit::testing::StartXSettingsManager(fFolder / "xsettingsd.conf");
	}
	SettingsManager(const SettingsManager&) = delete;
	SettingsManager& operator=(const SettingsManager&) = delete;

	bool IsServing() const { return fProcess != nullptr; }
	void End() { fProcess.reset(); }

private:
	kit::testing::TempFolder fFolder;
	std::unique_ptr<kit::testing::ChildProcess> fProcess;
};

// Integer settings in the form a manager publishes them (this machine's byte order).
std::string IntegerSettings(const std::vector<std::pair<std::string, int32>>& settings)
{
	std::string bytes;
	const auto number = [&](uint32 value, size_t width) {
		bytes.append(reinterpret_cast<const char*>(&value), width);
	};
	bytes += char(std::endian::native == std::endian::big ? 1 : 0);
	bytes.append(3, '\0');
	number(2, 4);  // the property's serial
	number(uint32(settings.size()), 4);
	for (const auto& [name, value] : settings) {
		bytes.append(2, '\0');  // an integer
		number(uint32(name.size()), 2);
		bytes += name;
		bytes.append((4 - name.size() % 4) % 4, '\0');
		number(2, 4);
		number(uint32(value), 4);
	}
	return bytes;
}

// A settings manager's Xft/DPI pairs with its window scale as Xft.dpi does with
// GDK_SCALE, and the display follows it as it changes, starts and ends: the manager
// speaks for the desktop while it runs, the resource manager when it does not.
TEST_F(X11DisplayTest, TheScaleFollowsTheSettingsManagerLive)
{
	fDisplay.reset();
	DesktopResources resources;
	std::string error;
	fDisplay = X11Display::Open(nullptr, error);
	ASSERT_TRUE(fDisplay) << error;
	EXPECT_EQ(fDisplay->Scale(0), (DisplayScale{1, 1.0}));
	OpenWindow({100, 80, 60, 40});

	// A HiDPI desktop's pair: twice the pixels and text of twice the size, not four times.
	SettingsManager manager("Xft/DPI 196608\nGdk/WindowScalingFactor 2\n");
	ASSERT_TRUE(manager.IsServing()) << "xsettingsd did not take the screen";
	EXPECT_EQ(fSink.WaitFor("scale"), "scale 2 1.000000");
	fDisplay->Sync();
	EXPECT_EQ(ServerFrame(), (IntRect{200, 160, 120, 80}));

	// The manager's settings change, as it writes them on its window.
	xcb_get_selection_owner_reply_t* owner = xcb_get_selection_owner_reply(fTest,
		xcb_get_selection_owner(fTest, Atom("_XSETTINGS_S0")), nullptr);
	ASSERT_NE(owner, nullptr);
	const xcb_window_t managerWindow = owner->owner;
	std::free(owner);
	const std::string changed = IntegerSettings({{"Xft/DPI", 120 * 1024}});
	const xcb_atom_t property = Atom("_XSETTINGS_SETTINGS");
	xcb_change_property(fTest, XCB_PROP_MODE_REPLACE, managerWindow, property, property, 8,
		uint32(changed.size()), changed.data());
	xcb_flush(fTest);
	EXPECT_EQ(fSink.WaitFor("scale"), "scale 1 1.250000");
	// The resource manager's dpi is not the desktop's while the manager has one.
	DesktopResources::Merge("Xft.dpi: 192\n");
	fDisplay->Sync();
	EXPECT_EQ(fDisplay->Scale(fWindow), (DisplayScale{1, 1.25}));
	manager.End();
	EXPECT_EQ(fSink.WaitFor("scale"), "scale 2 1.000000");
	fDisplay->Sync();
	EXPECT_EQ(ServerFrame(), (IntRect{200, 160, 120, 80}));

	// A display opened while a manager runs starts at its scale.
	DesktopResources::Merge("Xft.dpi: 96\n");
	EXPECT_EQ(fSink.WaitFor("scale"), "scale 1 1.000000");
	SettingsManager again("Xft/DPI 294912\n");
	ASSERT_TRUE(again.IsServing());
	EXPECT_EQ(fSink.WaitFor("scale"), "scale 3 1.000000");
	std::unique_ptr<X11Display> second = X11Display::Open(nullptr, error);
	ASSERT_TRUE(second) << error;
	EXPECT_EQ(second->Scale(0), (DisplayScale{3, 1.0}));
}

// The desktop's icon theme as its manager names it, kept by the display as managers
// start and end, so that asking for it costs no connection and no round trip. The scale
// the manager also gives tells when the display has read its settings.
TEST_F(X11DisplayTest, TheIconThemeFollowsTheSettingsManager)
{
	fDisplay.reset();
	DesktopResources resources;
	std::string error;
	fDisplay = X11Display::Open(nullptr, error);
	ASSERT_TRUE(fDisplay) << error;
	OpenWindow({100, 80, 60, 40});
	EXPECT_EQ(fDisplay->DesktopIconThemeName(), std::optional<std::string>(""));

	SettingsManager manager("Net/IconThemeName \"First\"\nXft/DPI 196608\n");
	ASSERT_TRUE(manager.IsServing()) << "xsettingsd did not take the screen";
	EXPECT_EQ(fSink.WaitFor("scale"), "scale 2 1.000000");
	EXPECT_EQ(fDisplay->DesktopIconThemeName(), std::optional<std::string>("First"));
	// A display opened while the manager runs has its word from the start.
	std::unique_ptr<X11Display> second = X11Display::Open(nullptr, error);
	ASSERT_TRUE(second) << error;
	EXPECT_EQ(second->DesktopIconThemeName(), std::optional<std::string>("First"));

	manager.End();
	EXPECT_EQ(fSink.WaitFor("scale"), "scale 1 1.000000");
	EXPECT_EQ(fDisplay->DesktopIconThemeName(), std::optional<std::string>(""));
}

TEST_F(X11DisplayTest, GdkScaleSetsTheScaleAndTheDpiLeftOverSizesTheText)
{
	struct Case {
		const char* resources;
		const char* gdkScale;
		DisplayScale expected;
	} cases[] = {
		{"Xft.dpi: 192\n", "2", {2, 1.0}},  // a HiDPI desktop: twice, not four times
		{"Xft.dpi: 120\n", nullptr, {1, 1.25}},
		{"", "2", {2, 1.0}},
		{"Xft.dpi: 288\n", "1", {1, 3.0}},
	};
	fDisplay.reset();
	DesktopResources resources;
	for (const Case& c : cases) {
		ASSERT_EQ(std::system("xrdb -remove"), 0);
		if (*c.resources != '\0')
			DesktopResources::Merge(c.resources);
		if (c.gdkScale != nullptr)
			::setenv("GDK_SCALE", c.gdkScale, 1);
		std::string error;
		std::unique_ptr<X11Display> display = X11Display::Open(nullptr, error);
		::unsetenv("GDK_SCALE");
		ASSERT_TRUE(display) << error;
		EXPECT_EQ(display->Scale(0), c.expected) << c.resources << (c.gdkScale ? c.gdkScale : "");
	}
}

}  // namespace
}  // namespace kit
