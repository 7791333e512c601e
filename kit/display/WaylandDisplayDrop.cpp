// The Wayland display as a drop target: a drag's offer is accepted over a window that
// takes drops when it carries text/uri-list, and a drop's list is read through a pipe
// (bounded, without blocking the loop) and handed on as the local files it names.
#include <fcntl.h>
#include <cerrno>
#include <unistd.h>

#include <algorithm>
#include <cstring>

#include "kit/display/WaylandDisplayShared.h"
#include "kit/storage/UriList.h"
#include "kit/support/FdIO.h"

namespace kit {

namespace {

// 16 MiB; a longer list is given up in HandleDropData.
constexpr size_t kMostDropBytes = 16u << 20;
constexpr char kUriList[] = "text/uri-list";

}  // namespace

// Sets up the handlers that follow a drag. An offer arrives and names its types, enter accepts or
// refuses it, and drop opens a pipe that the loop then reads through HandleDropData. An offer's
// types stay in fInput->offers until the offer is destroyed.
void WaylandDisplay::InitDrops()
{
	if (fGlobals->dataDeviceManager == nullptr)
		return;
	static const wl_data_offer_listener kOfferListener = {
		[](void* data, wl_data_offer* offer, const char* type) {
			auto* self = static_cast<WaylandDisplay*>(data);
			auto it = self->fInput->offers.find(offer);
			if (it != self->fInput->offers.end())
				it->second.emplace_back(type);
		},
		[](void*, wl_data_offer*, uint32_t) {},  // source_actions
		[](void*, wl_data_offer*, uint32_t) {},  // action
	};
	static const wl_data_device_listener kDeviceListener = {
		// data_offer: a new offer, its types follow
		[](void* data, wl_data_device*, wl_data_offer* offer) {
			auto* self = static_cast<WaylandDisplay*>(data);
			// Makes the empty list of types first, because the offer's handler adds only to offers
			// it finds in the map.
			self->fInput->offers[offer];
			wl_data_offer_add_listener(offer, &kOfferListener, self);
		},
		// enter
		[](void* data, wl_data_device*, uint32_t serial, wl_surface* surface, wl_fixed_t x,
			wl_fixed_t y, wl_data_offer* offer) {
			auto* self = static_cast<WaylandDisplay*>(data);
			Input& in = *self->fInput;
			in.dragOffer = offer;
			in.dragSerial = serial;
			in.dragWindow = self->ForSurface(surface);
			in.dragX = wl_fixed_to_double(x);
			in.dragY = wl_fixed_to_double(y);
			in.dragAccepted = false;
			if (offer == nullptr)
				return;
			const std::vector<std::string>& types = in.offers[offer];
			bool hasList = std::find(types.begin(), types.end(), kUriList) != types.end();
			// One drop is read at a time; another waits its turn by being refused.
			in.dragAccepted =
				in.dragWindow && in.dragWindow->acceptsDrops && hasList && in.dropOffer == nullptr;
			// A null type, along with no actions, tells the source that this window refuses the
			// drag.
			wl_data_offer_accept(offer, serial, in.dragAccepted ? kUriList : nullptr);
			uint32 copy = WL_DATA_DEVICE_MANAGER_DND_ACTION_COPY;
			wl_data_offer_set_actions(offer, in.dragAccepted ? copy : 0,
				in.dragAccepted ? copy : 0);
		},
		// leave
		[](void* data, wl_data_device*) {
			auto* self = static_cast<WaylandDisplay*>(data);
			Input& in = *self->fInput;
			// An offer whose list is still being read belongs to the drop, and EndDrop destroys
			// it. After a drop dragOffer is already null, so a leave that follows destroys
			// nothing.
			if (in.dragOffer != nullptr && in.dragOffer != in.dropOffer) {
				in.offers.erase(in.dragOffer);
				wl_data_offer_destroy(in.dragOffer);
			}
			in.dragOffer = nullptr;
			in.dragWindow.reset();
		},
		// motion
		[](void* data, wl_data_device*, uint32_t, wl_fixed_t x, wl_fixed_t y) {
			auto* self = static_cast<WaylandDisplay*>(data);
			self->fInput->dragX = wl_fixed_to_double(x);
			self->fInput->dragY = wl_fixed_to_double(y);
		},
		// drop
		[](void* data, wl_data_device*) {
			auto* self = static_cast<WaylandDisplay*>(data);
			Input& in = *self->fInput;
			wl_data_offer* offer = in.dragOffer;
			in.dragOffer = nullptr;
			if (offer == nullptr)
				return;
			int fds[2];
			// The pipe is made last in the test, so a refused drag opens no descriptors.
			if (!in.dragAccepted || !in.dragWindow || pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0) {
				in.offers.erase(offer);
				wl_data_offer_destroy(offer);
				in.dragWindow.reset();
				return;
			}
			// The library duplicates the write end for sending, and this one closes when the
			// handler returns. Were it kept open, the reader would never see the end of the list.
			Fd readEnd(fds[0]), writeEnd(fds[1]);
			wl_data_offer_receive(offer, kUriList, writeEnd.Get());
			in.dropOffer = offer;
			in.dropWindow = std::move(in.dragWindow);
			in.dropX = in.dragX;
			in.dropY = in.dragY;
			in.dropPipe = std::move(readEnd);
			in.dropText.clear();
		},
		// selection: the clipboard, which the program does not read
		[](void* data, wl_data_device*, wl_data_offer* offer) {
			auto* self = static_cast<WaylandDisplay*>(data);
			Input& in = *self->fInput;
			// Each selection replaces the one before, whose offer is destroyed here; a null offer
			// means the clipboard is now empty.
			if (in.selectionOffer != nullptr) {
				in.offers.erase(in.selectionOffer);
				wl_data_offer_destroy(in.selectionOffer);
			}
			in.selectionOffer = offer;
		},
	};
	fInput->dataDevice =
		wl_data_device_manager_get_data_device(fGlobals->dataDeviceManager, fGlobals->seat);
	wl_data_device_add_listener(fInput->dataDevice, &kDeviceListener, this);
}

// Reads what the pipe holds and returns when it runs dry, leaving the text so far in dropText for
// the next wake. Only the end of the pipe leads on to parsing, so a half-sent list is not handed
// to a window.
void WaylandDisplay::HandleDropData()
{
	Input& in = *fInput;
	char chunk[65536];
	bool failed = false;
	for (;;) {
		ssize_t n = RetryInterrupted([&] { return read(in.dropPipe.Get(), chunk, sizeof(chunk)); });
		if (n > 0) {
			in.dropText.append(chunk, size_t(n));
			if (in.dropText.size() > kMostDropBytes) {
				EndDrop(false);
				return;
			}
			continue;
		}
		if (n == 0)
			break;  // the end of the list
		if (errno == EAGAIN)
			return;  // more comes later
		failed = true;
		break;
	}
	std::vector<std::string> paths;
	if (!failed)
		paths = ParseFileUriList(in.dropText, fHostname);
	// The window, like the position below, is copied out because EndDrop clears the drop's state.
	std::shared_ptr<Window> window = in.dropWindow;
	if (paths.empty() || !window) {
		EndDrop(false);
		return;
	}
	BPoint where(float(in.dropX), float(in.dropY));
	IntRect frame = Frame(window->handle);
	// A drop at 10, 20 in a window recorded at 100, 50 is reported at 110, 70 on the screen.
	BPoint screen(where.x + float(frame.x), where.y + float(frame.y));
	// The drop is closed before the sink runs, so the source need not wait for the window's
	// handling and a new drag can already be accepted.
	EndDrop(true);
	Deliver(window, [&](WindowEventSink& sink) { sink.Dropped(std::move(paths), where, screen); });
}

// Finishing tells the source that the drop succeeded and must come before the offer is destroyed.
// A drop that failed is destroyed without it.
void WaylandDisplay::EndDrop(bool finished)
{
	Input& in = *fInput;
	if (in.dropOffer != nullptr) {
		if (finished)
			wl_data_offer_finish(in.dropOffer);
		in.offers.erase(in.dropOffer);
		wl_data_offer_destroy(in.dropOffer);
	}
	in.dropOffer = nullptr;
	in.dropWindow.reset();
	// With the pipe closed, Run leaves it out of its poll.
	in.dropPipe.Reset();
	in.dropText.clear();
}

}  // namespace kit
