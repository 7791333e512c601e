/*
 * Opens its own X connection, starts xsettingsd, and sleeps on that connection until a client
 * message reaches the root window. The connection serves this wait alone and is closed before the
 * process is handed back.
 */
#include "kit/display/testing/XSettingsManager.h"

#include <poll.h>
#include <xcb/xcb.h>

#include <cstdlib>
#include <vector>

namespace kit::testing {

std::unique_ptr<ChildProcess> StartXSettingsManager(const std::string& config,
	const std::string& display)
{
	xcb_connection_t* c = xcb_connect(display.empty() ? nullptr : display.c_str(), nullptr);
	if (xcb_connection_has_error(c)) {
		xcb_disconnect(c);
		return nullptr;
	}
	// Listening first: the announcement is a client message to the root's listeners.
	const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
	const uint32_t mask = XCB_EVENT_MASK_STRUCTURE_NOTIFY;
	xcb_change_window_attributes(c, root, XCB_CW_EVENT_MASK, &mask);
	// Without the flush the request could still sit in the output buffer when the manager
	// announces itself.
	xcb_flush(c);
	ChildProcess::Setup setup;
	setup.quiet = true;
	if (!display.empty())
		setup.environment = {"DISPLAY=" + display};
	auto manager =
		std::make_unique<ChildProcess>(std::vector<std::string>{"xsettingsd", "-c", config}, setup);
	bool announced = false;
	while (manager->IsStarted() && !announced) {
		pollfd fd{xcb_get_file_descriptor(c), POLLIN, 0};
		// The limit is twenty seconds for each wait, not in total.
		if (::poll(&fd, 1, 20000) <= 0)
			break;
		while (xcb_generic_event_t* event = xcb_poll_for_event(c)) {
			// The top bit marks events made by SendEvent, so it is masked off before comparing.
			announced |= (event->response_type & 0x7f) == XCB_CLIENT_MESSAGE;
			std::free(event);
		}
		if (xcb_connection_has_error(c))
			break;
	}
	xcb_disconnect(c);
	return announced ? std::move(manager) : nullptr;
}

}  // namespace kit::testing
