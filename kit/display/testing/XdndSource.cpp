// A minimal XDND drag source for tests: drops a text/uri-list on a window at a point.
//
//   xdnd-source WINDOW ROOT_X ROOT_Y [--type MIME] [--many-types] [--uri URI]... [PATH]...
//
// Each PATH becomes a file:// URI; --uri adds a line as given; --type offers another
// type than text/uri-list; --many-types offers it among four, through XdndTypeList. Exit status: 0 when the target finished and accepted, 2 when
// it refused the drag (the source then leaves), 3 when it finished without accepting,
// 1 on errors or when the target does not answer within ten seconds.
#include <poll.h>
#include <xcb/xcb.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "kit/storage/UriList.h"

namespace {

// Set once in main, before the helpers that use it are called.
xcb_connection_t* sConnection;

xcb_atom_t Atom(const char* name)
{
	// Waits for the server's reply, which xcb allocates with malloc, hence free as the deleter.
	// The 0 creates the atom if the name is new; a failed request gives XCB_ATOM_NONE.
	std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)>
		reply(xcb_intern_atom_reply(sConnection,
				  xcb_intern_atom(sConnection, 0, uint16_t(std::strlen(name)), name), nullptr),
			&std::free);
	return reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
}

void Send(xcb_window_t to, xcb_atom_t type, uint32_t d0, uint32_t d1, uint32_t d2, uint32_t d3,
	uint32_t d4)
{
	// Data words that a message does not use go out as zero. With an empty event mask the server
	// delivers the event to the client that created the window, whatever that client has selected.
	xcb_client_message_event_t message{};
	message.response_type = XCB_CLIENT_MESSAGE;
	message.format = 32;
	message.window = to;
	message.type = type;
	uint32_t data[5] = {d0, d1, d2, d3, d4};
	std::memcpy(message.data.data32, data, sizeof(data));
	// The server takes exactly 32 bytes for an event, so it is sent from a full-size buffer.
	char buffer[32] = {};
	std::memcpy(buffer, &message, sizeof(message));
	xcb_send_event(sConnection, 0, to, XCB_EVENT_MASK_NO_EVENT, buffer);
	xcb_flush(sConnection);
}

// The next event, or null after ten seconds without one.
xcb_generic_event_t* NextEvent()
{
	for (;;) {
		// The queue is looked at before sleeping: events xcb has already read no longer make the
		// descriptor readable.
		if (xcb_generic_event_t* event = xcb_poll_for_event(sConnection))
			return event;
		// A broken connection also ends in null, so main treats it like a target that stays
		// silent.
		if (xcb_connection_has_error(sConnection))
			return nullptr;
		pollfd fd{xcb_get_file_descriptor(sConnection), POLLIN, 0};
		if (poll(&fd, 1, 10000) <= 0)
			return nullptr;
	}
}

}  // namespace

int main(int argc, char** argv)
{
	if (argc < 4) {
		std::fprintf(stderr,
			"usage: xdnd-source WINDOW ROOT_X ROOT_Y [--type MIME] [--uri URI]... [PATH]...\n");
		return 1;
	}
	// Base 0 takes the window id in decimal or, with 0x, in hexadecimal.
	xcb_window_t target = xcb_window_t(std::strtoul(argv[1], nullptr, 0));
	uint32_t x = uint32_t(std::atoi(argv[2])), y = uint32_t(std::atoi(argv[3]));
	std::string typeName = "text/uri-list";
	std::string list;
	bool manyTypes = false;
	for (int i = 4; i < argc; i++) {
		if (std::strcmp(argv[i], "--many-types") == 0) {
			manyTypes = true;
		} else if (std::strcmp(argv[i], "--type") == 0 && i + 1 < argc) {
			typeName = argv[++i];
		} else if (std::strcmp(argv[i], "--uri") == 0 && i + 1 < argc) {
			// Lines of a text/uri-list end in CR LF, the last one too.
			list += argv[++i];
			list += "\r\n";
		} else {
			// An option that needs a value but comes last fails the tests above and lands here as
			// a path.
			list += kit::FileUriForPath(argv[i]);
			list += "\r\n";
		}
	}

	sConnection = xcb_connect(nullptr, nullptr);
	if (xcb_connection_has_error(sConnection)) {
		std::fprintf(stderr, "xdnd-source: no X display\n");
		return 1;
	}
	xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(sConnection)).data;
	xcb_atom_t selection = Atom("XdndSelection"), enter = Atom("XdndEnter"),
			   position = Atom("XdndPosition"), status = Atom("XdndStatus"),
			   drop = Atom("XdndDrop"), leave = Atom("XdndLeave"), finished = Atom("XdndFinished"),
			   copy = Atom("XdndActionCopy"), type = Atom(typeName.c_str());

	xcb_window_t source = xcb_generate_id(sConnection);
	uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
	// The window is never mapped. It identifies the source in the messages, owns the selection and
	// receives the target's replies; its mask asks for the property event used for the timestamp
	// below.
	xcb_create_window(sConnection, XCB_COPY_FROM_PARENT, source, screen->root, 0, 0, 1, 1, 0,
		XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, XCB_CW_EVENT_MASK, &mask);
	// A real timestamp, from the property change it causes.
	xcb_change_property(sConnection, XCB_PROP_MODE_APPEND, source, XCB_ATOM_WM_NAME,
		XCB_ATOM_STRING, 8, 0, "");
	xcb_flush(sConnection);
	xcb_timestamp_t time = XCB_CURRENT_TIME;
	// Even an append of no bytes raises PropertyNotify. Other events are freed and passed over; if
	// none arrives in time, the timestamp stays XCB_CURRENT_TIME.
	while (xcb_generic_event_t* event = NextEvent()) {
		bool found = (event->response_type & 0x7f) == XCB_PROPERTY_NOTIFY;
		if (found)
			time = reinterpret_cast<xcb_property_notify_event_t*>(event)->time;
		std::free(event);
		if (found)
			break;
	}
	// Owned before the target hears of the drag, since it may ask for the data as soon as it knows
	// the types.
	xcb_set_selection_owner(sConnection, source, selection, time);

	if (manyTypes) {
		// The offered type is fourth on purpose: the enter message has room for three, so a target
		// finds this one only by reading XdndTypeList.
		xcb_atom_t types[] = {Atom("text/plain"), Atom("UTF8_STRING"), Atom("STRING"), type};
		xcb_change_property(sConnection, XCB_PROP_MODE_REPLACE, source, Atom("XdndTypeList"),
			XCB_ATOM_ATOM, 32, 4, types);
		// The top byte is the protocol version, 5, and bit 0 says that there are more than three
		// types. The list property is set before this, so it is there when the target looks.
		Send(target, enter, source, 5u << 24 | 1, types[0], types[1], types[2]);
	} else {
		// With one type, bit 0 stays clear and the unused type slots are zero, which is None.
		Send(target, enter, source, 5u << 24, type, 0, 0);
	}
	// Both root coordinates share one word, x in the upper half: 100 and 50 give 0x00640032. The
	// mask keeps a negative y from spilling into x.
	Send(target, position, source, 0, (x << 16) | (y & 0xffff), time, copy);

	// Stays 1 unless the target refuses or finishes, so a timeout exits as an error.
	int result = 1;
	bool done = false;
	while (!done) {
		xcb_generic_event_t* event = NextEvent();
		if (event == nullptr) {
			std::fprintf(stderr, "xdnd-source: no answer from the target\n");
			break;
		}
		uint8_t kind = event->response_type & 0x7f;
		if (kind == XCB_CLIENT_MESSAGE) {
			auto* message = reinterpret_cast<xcb_client_message_event_t*>(event);
			if (message->type == status) {
				// Bit 0 of the status tells whether the target would take a drop at this point.
				if (message->data.data32[1] & 1) {
					// The drop does not end the loop: the target still has to fetch the data and
					// report that it finished.
					Send(target, drop, source, 0, time, 0, 0);
				} else {
					// After a leave no finished message is due, so the loop ends here.
					Send(target, leave, source, 0, 0, 0, 0);
					result = 2;
					done = true;
				}
			} else if (message->type == finished) {
				result = (message->data.data32[1] & 1) ? 0 : 3;
				done = true;
			}
		} else if (kind == XCB_SELECTION_REQUEST) {
			// The target fetches the data by converting the selection, before or after the drop,
			// so requests are answered whenever they come.
			auto* request = reinterpret_cast<xcb_selection_request_event_t*>(event);
			xcb_selection_notify_event_t notify{};
			notify.response_type = XCB_SELECTION_NOTIFY;
			notify.time = request->time;
			notify.requestor = request->requestor;
			notify.selection = request->selection;
			notify.target = request->target;
			// None tells the requestor that the conversion was refused; it stays so for a type
			// other than the offered one.
			notify.property = XCB_ATOM_NONE;
			if (request->target == type && request->property != XCB_ATOM_NONE) {
				// The data is stored on the requestor's window before the notify is sent, so it
				// can be read once that event arrives.
				xcb_change_property(sConnection, XCB_PROP_MODE_REPLACE, request->requestor,
					request->property, type, 8, uint32_t(list.size()), list.data());
				notify.property = request->property;
			}
			// This event is shorter than 32 bytes; the zeroed buffer pads it to the size the
			// server reads.
			char buffer[32] = {};
			std::memcpy(buffer, &notify, sizeof(notify));
			xcb_send_event(sConnection, 0, request->requestor, XCB_EVENT_MASK_NO_EVENT, buffer);
			xcb_flush(sConnection);
		}
		std::free(event);
	}
	// Closing the connection also destroys the source window and gives up the selection, so it
	// waits until the exchange is over.
	xcb_disconnect(sConnection);
	return result;
}
