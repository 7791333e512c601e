/*
 * Watches and drives another program's windows over one xcb connection. Queries are synchronous
 * round trips: the window lists come from the root's children or its properties, and Describe
 * filters them by process id. Events take a second path: ReadEvents drains xcb's queue into
 * per-window heights, activation requests and drag answers, which WaitFor and the history getters
 * rely on. The constructor must select the root's events first, since changes made before that are
 * not recorded. The free functions at the end run commands and save pictures without the probe's
 * state.
 */
#include "tests/end-to-end/testing/X11Probe.h"

#include <poll.h>
#include <unistd.h>

#include <cstdio>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>

#include "kit/display/WindowScreenshot.h"
#include "kit/support/testing/WaitUntil.h"

namespace shell_test {

namespace {

template <typename T>
using Reply = std::unique_ptr<T, decltype(&std::free)>;

// xcb allocates replies with malloc and leaves them to the caller, so free is the deleter. A
// failed request's null can be wrapped too: unique_ptr skips the deleter for it.
template <typename T>
Reply<T> Wrap(T* reply)
{
	return Reply<T>(reply, &std::free);
}

}  // namespace

X11Probe::X11Probe()
{
	xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
	// xcb_connect returns an object even on failure, and that too must be disconnected.
	// fConnection then stays null, which is what IsConnected reports.
	if (xcb_connection_has_error(connection)) {
		xcb_disconnect(connection);
		return;
	}
	fConnection = connection;
	fRoot = xcb_setup_roots_iterator(xcb_get_setup(fConnection)).data->root;
	// Substructure events report the root's children being resized, and let client messages sent
	// to the root with that mask arrive here as well.
	const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_PROPERTY_CHANGE;
	xcb_change_window_attributes(fConnection, fRoot, XCB_CW_EVENT_MASK, &mask);
	// Needs fConnection to be set. Waiting for this reply also flushes the event selection above
	// to the server.
	fActiveWindowAtom = Atom("_NET_ACTIVE_WINDOW");
}

X11Probe::~X11Probe()
{
	if (fConnection == nullptr)
		return;
	for (xcb_window_t window : fOwnWindows)
		xcb_destroy_window(fConnection, window);
	xcb_disconnect(fConnection);
}

// The window has a plain black background and nothing draws in it, so IsPainted stays false for
// it. The call does not wait for the server to show it. Needs a connection.
xcb_window_t X11Probe::MapWindow(int x, int y, int width, int height)
{
	const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(fConnection)).data;
	const xcb_window_t window = xcb_generate_id(fConnection);
	const uint32_t background = screen->black_pixel;
	xcb_create_window(fConnection, XCB_COPY_FROM_PARENT, window, fRoot, int16_t(x), int16_t(y),
		uint16_t(width), uint16_t(height), 0, XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual,
		XCB_CW_BACK_PIXEL, &background);
	xcb_map_window(fConnection, window);
	xcb_flush(fConnection);
	fOwnWindows.push_back(window);
	return window;
}

xcb_window_t X11Probe::Topmost()
{
	auto tree =
		Wrap(xcb_query_tree_reply(fConnection, xcb_query_tree(fConnection, fRoot), nullptr));
	if (!tree)
		return 0;
	// The children come in stacking order, lowest first.
	const xcb_window_t* children = xcb_query_tree_children(tree.get());
	// Walks from the top down and passes over unmapped windows and those gone since the tree was
	// read. With A and B viewable and C unmapped above them, the answer is B.
	for (int i = xcb_query_tree_children_length(tree.get()) - 1; i >= 0; i--) {
		auto attributes = Wrap(xcb_get_window_attributes_reply(fConnection,
			xcb_get_window_attributes(fConnection, children[i]), nullptr));
		if (attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE)
			return children[i];
	}
	return 0;
}

// Besides a window id this can be 0 for no focus, or for a failed request, and 1 when the focus
// follows the pointer.
xcb_window_t X11Probe::Focus()
{
	auto reply =
		Wrap(xcb_get_input_focus_reply(fConnection, xcb_get_input_focus(fConnection), nullptr));
	return reply ? reply->focus : xcb_window_t(0);
}

bool X11Probe::WaitFocus(xcb_window_t window, int timeoutMs)
{
	// Told of the window's focus changes, so that the wait wakes when it gets the keyboard.
	const uint32_t mask = XCB_EVENT_MASK_FOCUS_CHANGE | XCB_EVENT_MASK_STRUCTURE_NOTIFY;
	// An event mask belongs to one client: this replaces the probe's own earlier selection on the
	// window and leaves the owning program's alone.
	xcb_change_window_attributes(fConnection, window, XCB_CW_EVENT_MASK, &mask);
	xcb_flush(fConnection);
	return WaitFor([&] { return Focus() == window; }, timeoutMs);
}

xcb_atom_t X11Probe::Atom(const char* name)
{
	// The 0 makes the server create the atom if nobody has used the name yet. Each call is a round
	// trip; nothing is cached.
	auto reply = Wrap(xcb_intern_atom_reply(fConnection,
		xcb_intern_atom(fConnection, 0, uint16_t(std::strlen(name)), name), nullptr));
	return reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
}

std::string X11Probe::Title(xcb_window_t window)
{
	// The length counts 32-bit units, so up to 4096 bytes of title are read. A window without the
	// property gives an empty value and thus an empty title.
	auto reply = Wrap(xcb_get_property_reply(fConnection,
		xcb_get_property(fConnection, 0, window, Atom("_NET_WM_NAME"), XCB_GET_PROPERTY_TYPE_ANY, 0,
			1024),
		nullptr));
	if (!reply)
		return "";
	return std::string(static_cast<const char*>(xcb_get_property_value(reply.get())),
		size_t(xcb_get_property_value_length(reply.get())));
}

// Each request can fail because the window may vanish between two of them, so every reply is
// checked and a lost window counts as no match.
std::optional<TopWindow> X11Probe::Describe(xcb_window_t window, pid_t pid)
{
	auto attributes = Wrap(xcb_get_window_attributes_reply(fConnection,
		xcb_get_window_attributes(fConnection, window), nullptr));
	if (!attributes || attributes->map_state != XCB_MAP_STATE_VIEWABLE)
		return std::nullopt;
	auto property = Wrap(xcb_get_property_reply(fConnection,
		xcb_get_property(fConnection, 0, window, Atom("_NET_WM_PID"), XCB_ATOM_CARDINAL, 0, 1),
		nullptr));
	// The value must be exactly one 32-bit number. A missing property or one of another type has
	// length 0 and ends here, before the value is read.
	if (!property || xcb_get_property_value_length(property.get()) != 4
		|| *static_cast<const uint32_t*>(xcb_get_property_value(property.get())) != uint32_t(pid))
		return std::nullopt;
	auto geometry =
		Wrap(xcb_get_geometry_reply(fConnection, xcb_get_geometry(fConnection, window), nullptr));
	// Geometry gives a position relative to the parent, which under a window manager can be a
	// frame. Translating the window's own origin gives root coordinates: a borderless frame at
	// 100,50 holding the client at 4,24 yields 104,74.
	auto place = Wrap(xcb_translate_coordinates_reply(fConnection,
		xcb_translate_coordinates(fConnection, window, fRoot, 0, 0), nullptr));
	if (!geometry || !place)
		return std::nullopt;
	return TopWindow{window, Title(window), place->dst_x, place->dst_y, geometry->width,
		geometry->height};
}

std::vector<TopWindow> X11Probe::WindowsOf(pid_t pid)
{
	std::vector<TopWindow> windows;
	if (fConnection == nullptr)
		return windows;
	auto tree =
		Wrap(xcb_query_tree_reply(fConnection, xcb_query_tree(fConnection, fRoot), nullptr));
	if (!tree)
		return windows;
	const xcb_window_t* children = xcb_query_tree_children(tree.get());
	// The result keeps the server's stacking order, lowest first, so WindowOf returns the lowest
	// window that matches.
	for (int i = 0; i < xcb_query_tree_children_length(tree.get()); i++) {
		if (std::optional<TopWindow> window = Describe(children[i], pid))
			windows.push_back(*window);
	}
	return windows;
}

std::vector<xcb_window_t> X11Probe::RootWindows(const char* property)
{
	auto reply = Wrap(xcb_get_property_reply(fConnection,
		xcb_get_property(fConnection, 0, fRoot, Atom(property), XCB_ATOM_WINDOW, 0, 4096),
		nullptr));
	// A property that is not set comes back with format 0 and so gives an empty list, the same as
	// a failed request.
	if (!reply || reply->format != 32)
		return {};
	const auto* values = static_cast<const xcb_window_t*>(xcb_get_property_value(reply.get()));
	// The length is in bytes: 12 bytes make three window ids.
	return std::vector<xcb_window_t>(values,
		values + xcb_get_property_value_length(reply.get()) / 4);
}

std::optional<TopWindow> X11Probe::WindowOf(pid_t pid, bool main)
{
	for (const TopWindow& window : WindowsOf(pid)) {
		if (IsMainTitle(window.title) == main)
			return window;
	}
	return std::nullopt;
}

std::vector<TopWindow> X11Probe::ManagedWindowsOf(pid_t pid)
{
	std::vector<TopWindow> windows;
	if (fConnection == nullptr)
		return windows;
	// Describe also drops clients that are not viewable, so a window the manager lists but has
	// unmapped is left out.
	for (xcb_window_t client : RootWindows("_NET_CLIENT_LIST")) {
		if (std::optional<TopWindow> window = Describe(client, pid))
			windows.push_back(*window);
	}
	return windows;
}

bool X11Probe::HasWindowManager()
{
	return fConnection != nullptr && !RootWindows("_NET_SUPPORTING_WM_CHECK").empty();
}

xcb_window_t X11Probe::ActiveWindow()
{
	const std::vector<xcb_window_t> active = RootWindows("_NET_ACTIVE_WINDOW");
	return active.empty() ? 0 : active.front();
}

xcb_window_t X11Probe::FrameOf(xcb_window_t window)
{
	// Climbs until the parent is the root: from a client inside an inner window inside a frame, it
	// returns the frame. A window directly below the root is its own answer, and a failed query
	// returns the last window reached.
	for (;;) {
		auto tree =
			Wrap(xcb_query_tree_reply(fConnection, xcb_query_tree(fConnection, window), nullptr));
		if (!tree || tree->parent == fRoot || tree->parent == XCB_WINDOW_NONE)
			return window;
		window = tree->parent;
	}
}

std::vector<uint32_t> X11Probe::FrameExtents(xcb_window_t window)
{
	auto reply = Wrap(xcb_get_property_reply(fConnection,
		xcb_get_property(fConnection, 0, window, Atom("_NET_FRAME_EXTENTS"), XCB_ATOM_CARDINAL, 0,
			4),
		nullptr));
	// Four 32-bit values are 16 bytes; a shorter property is refused, since four values are copied
	// below.
	if (!reply || reply->format != 32 || xcb_get_property_value_length(reply.get()) != 16)
		return {};
	const auto* values = static_cast<const uint32_t*>(xcb_get_property_value(reply.get()));
	return std::vector<uint32_t>(values, values + 4);
}

void X11Probe::RequestClose(xcb_window_t window)
{
	// As a pager or task bar asks: through the window manager, which then sends the
	// window its WM_DELETE_WINDOW. Source 2: a pager.
	SendClientMessage(fRoot, window, Atom("_NET_CLOSE_WINDOW"), XCB_CURRENT_TIME, 2,
		XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY);
}

void X11Probe::SendClientMessage(xcb_window_t destination, xcb_window_t window, xcb_atom_t type,
	uint32_t first, uint32_t second, uint32_t mask)
{
	// Zeroed first, so the data words that are not set here go out as 0.
	xcb_client_message_event_t message{};
	message.response_type = XCB_CLIENT_MESSAGE;
	message.format = 32;
	message.window = window;
	message.type = type;
	message.data.data32[0] = first;
	message.data.data32[1] = second;
	char buffer[32] = {};
	std::memcpy(buffer, &message, sizeof message);
	// xcb_send_event reads 32 bytes, the fixed size of an X event. With an empty mask the server
	// delivers to the client that created the destination, which SendDelete and WaitEventsTaken
	// rely on.
	xcb_send_event(fConnection, 0, destination, mask, buffer);
	xcb_flush(fConnection);
}

// The test runs before the deadline is looked at, so it runs at least once, even with a timeout of
// 0 or no connection. Time left is cut to whole milliseconds: 0.6 ms counts as 0 and ends the
// wait.
bool X11Probe::WaitFor(const std::function<bool()>& test, int timeoutMs, int wakeFd)
{
	const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
	for (;;) {
		if (test())
			return true;
		const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
			deadline - std::chrono::steady_clock::now())
							  .count();
		if (left <= 0 || fConnection == nullptr)
			return false;
		// Events read while the test asked the server are already off the socket: look
		// again before sleeping on it.
		if (ReadEvents())
			continue;
		// A readable wakeFd only leads to another run of the test; nothing is read from it here.
		pollfd fds[2] = {{xcb_get_file_descriptor(fConnection), POLLIN, 0}, {wakeFd, POLLIN, 0}};
		::poll(fds, wakeFd >= 0 ? 2 : 1, int(left));
	}
}

bool X11Probe::ReadEvents()
{
	bool any = false;
	while (xcb_generic_event_t* event = xcb_poll_for_event(fConnection)) {
		any = true;
		// The top bit marks events sent by a client rather than the server. Masking it off lets
		// both kinds match: a sent client message arrives as 161 and becomes 33.
		if ((event->response_type & 0x7f) == XCB_CONFIGURE_NOTIFY) {
			const auto* configure = reinterpret_cast<xcb_configure_notify_event_t*>(event);
			fHeights[configure->window].push_back(configure->height);
		} else if ((event->response_type & 0x7f) == XCB_CLIENT_MESSAGE) {
			const auto* message = reinterpret_cast<xcb_client_message_event_t*>(event);
			if (message->type == fActiveWindowAtom && message->format == 32)
				fActivations.push_back({message->window, message->data.data32[1]});
			else if (message->type == fDragStatusAtom && fDragStatusAtom != 0)
				fDragAnswers.push_back(message->data.data32[0]);
		}
		std::free(event);
	}
	return any;
}

std::vector<X11Probe::Activation> X11Probe::ActivationRequests()
{
	if (fConnection == nullptr)
		return {};
	// The server answers in order, so once this reply is here, earlier events are in xcb's queue
	// for ReadEvents. The reply itself is not needed.
	std::free(xcb_get_input_focus_reply(fConnection, xcb_get_input_focus(fConnection), nullptr));
	ReadEvents();
	return fActivations;
}

std::vector<int> X11Probe::HeightsSeen(xcb_window_t window)
{
	if (fConnection == nullptr)
		return {};
	// A round trip first, so that every change made before this call has arrived.
	std::free(xcb_get_input_focus_reply(fConnection, xcb_get_input_focus(fConnection), nullptr));
	ReadEvents();
	// Moves are reported with the height too, so equal heights can follow each other. An unknown
	// window gives an empty list.
	return fHeights[window];
}

bool X11Probe::IsPainted(xcb_window_t window)
{
	auto geometry =
		Wrap(xcb_get_geometry_reply(fConnection, xcb_get_geometry(fConnection, window), nullptr));
	if (!geometry)
		return false;
	// The server refuses the image of a window that is not viewable, which then counts as not
	// painted.
	auto image = Wrap(xcb_get_image_reply(fConnection,
		xcb_get_image(fConnection, XCB_IMAGE_FORMAT_Z_PIXMAP, window, 0, 0, geometry->width,
			geometry->height, ~0u),
		nullptr));
	if (!image)
		return false;
	const uint32_t* pixels = reinterpret_cast<const uint32_t*>(xcb_get_image_data(image.get()));
	const int count = xcb_get_image_data_length(image.get()) / 4;
	for (int i = 1; i < count; i++) {
		// Compares the low 24 bits only: 0xff000000 and 0x00000000 are the same colour here. The
		// count above takes four bytes per pixel.
		if ((pixels[i] & 0xffffff) != (pixels[0] & 0xffffff))
			return true;
	}
	return false;
}

bool X11Probe::WaitPainted(xcb_window_t window)
{
	// Another client's drawing sends us no event: look again for a short while.
	return kit::testing::WaitUntil([&] { return IsPainted(window); }, std::chrono::seconds(5));
}

void X11Probe::SendDelete(xcb_window_t window)
{
	SendClientMessage(window, window, Atom("WM_PROTOCOLS"), Atom("WM_DELETE_WINDOW"),
		XCB_CURRENT_TIME, XCB_EVENT_MASK_NO_EVENT);
}

bool X11Probe::WaitEventsTaken(xcb_window_t window, int timeoutMs)
{
	if (fConnection == nullptr)
		return false;
	// Must be set before the messages go out: ReadEvents drops drag answers while this atom is 0.
	fDragStatusAtom = Atom("XdndStatus");
	// The drag's source: a window of the probe's own, to which the answer is sent.
	const xcb_window_t source = xcb_generate_id(fConnection);
	xcb_create_window(fConnection, XCB_COPY_FROM_PARENT, source, fRoot, 0, 0, 1, 1, 0,
		XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, 0, nullptr);
	fOwnWindows.push_back(source);
	// An answer kept from an earlier call for the same window would end the wait at once.
	fDragAnswers.clear();
	// Protocol version 5 in the high byte, no types: nothing the window could take.
	SendClientMessage(window, window, Atom("XdndEnter"), source, 5u << 24, XCB_EVENT_MASK_NO_EVENT);
	SendClientMessage(window, window, Atom("XdndPosition"), source, 0, XCB_EVENT_MASK_NO_EVENT);
	const bool answered = WaitFor(
		[&] {
			for (xcb_window_t each : fDragAnswers) {
				if (each == window)
					return true;
			}
			return false;
		},
		timeoutMs);
	// Sent after a timeout as well, so that the window is not left with a drag inside it.
	SendClientMessage(window, window, Atom("XdndLeave"), source, 0, XCB_EVENT_MASK_NO_EVENT);
	return answered;
}

int Shell(const std::string& command)
{
	const int status = std::system(command.c_str());
	// Exit code 3 gives 3; a command ended by a signal, or one that could not be started, gives
	// -1.
	return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string Output(const std::string& command)
{
	std::string text;
	if (FILE* pipe = ::popen(command.c_str(), "r")) {
		char buffer[4096];
		size_t got;
		// Reads until the command closes its output. Its exit status is dropped, and a failed
		// popen leaves the text empty.
		while ((got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0)
			text.append(buffer, got);
		::pclose(pipe);
	}
	return text;
}

std::string OutputFolder()
{
	const char* dir = std::getenv("QUINDRAL_BINARY_DIR");
	const std::filesystem::path folder =
		std::filesystem::path(dir != nullptr ? dir : ".") / "test-output";
	// An existing folder is no error; a failure to create one throws.
	std::filesystem::create_directories(folder);
	return folder.string();
}

bool Screenshot(xcb_window_t window, const std::string& path)
{
	// A connection of its own and one round trip: an outside screenshot tool waiting for
	// events of its own can hang on a loaded machine.
	xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
	// The picture is tried only on a working connection, but the disconnect below is due either
	// way.
	const bool saved = !xcb_connection_has_error(connection)
		&& kit::SaveWindowScreenshot(connection, window, path) == B_OK;
	xcb_disconnect(connection);
	return saved;
}

}  // namespace shell_test
