// A pointer for tests on a Wayland compositor, driven line by line from standard input,
// that can also be a drag source of its own.
//
// It adds a virtual pointer to the compositor's seat (which a headless compositor has
// none of) and answers each command with a line once the compositor has handled it:
//   move X Y W H      the pointer to (X, Y) of a layout W x H logical units large
//   press / release   the left button
//   window            shows a plain window to start drags from
//   unwindow          takes it away again
//   offer TYPE TEXT   the next press on that window starts a drag offering TEXT as TYPE
//   onwindow          answers "yes" or "no": whether the pointer is on that window
//   quit
// and tells what becomes of a drag as it happens: "dragging", "target TYPE" (or
// "target -" when the surface under it refuses the drag), "action N", "sent",
// "dropped", "finished", "cancelled".
#include <fcntl.h>
#include <linux/input-event-codes.h>
#include <poll.h>
#include <sys/mman.h>
#include <unistd.h>

#include <wayland-client.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <sstream>
#include <string>

#include "wlr-virtual-pointer-unstable-v1-client-protocol.h"
#include "xdg-shell-client-protocol.h"

namespace {

struct Driver {
	wl_display* display = nullptr;
	wl_compositor* compositor = nullptr;
	wl_shm* shm = nullptr;
	wl_seat* seat = nullptr;
	wl_pointer* pointer = nullptr;
	wl_data_device_manager* dataManager = nullptr;
	wl_data_device* dataDevice = nullptr;
	xdg_wm_base* wmBase = nullptr;
	zwlr_virtual_pointer_manager_v1* pointerManager = nullptr;
	zwlr_virtual_pointer_v1* virtualPointer = nullptr;

	wl_surface* surface = nullptr;
	xdg_surface* xdgSurface = nullptr;
	xdg_toplevel* toplevel = nullptr;
	wl_buffer* buffer = nullptr;
	bool configured = false;
	int width = 200, height = 200;

	bool pointerOnWindow = false;
	std::string offerType, offerText;
	wl_data_source* source = nullptr;
	uint32_t time = 0;
};

void Say(const std::string& line)
{
	std::printf("%s\n", line.c_str());
	std::fflush(stdout);
}

wl_buffer* MakeBuffer(wl_shm* shm, int width, int height)
{
	const int stride = width * 4;
	const size_t size = size_t(stride) * size_t(height);
	int fd = memfd_create("wayland-pointer", MFD_CLOEXEC);
	if (fd < 0 || ftruncate(fd, off_t(size)) != 0) {
		if (fd >= 0)
			close(fd);
		return nullptr;
	}
	void* data = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
	if (data != MAP_FAILED) {
		auto* pixels = static_cast<uint32_t*>(data);
		for (size_t i = 0; i < size / 4; i++)
			pixels[i] = 0xff3070c0;
		munmap(data, size);
	}
	wl_shm_pool* pool = wl_shm_create_pool(shm, fd, int32_t(size));
	wl_buffer* buffer =
		wl_shm_pool_create_buffer(pool, 0, width, height, stride, WL_SHM_FORMAT_ARGB8888);
	wl_shm_pool_destroy(pool);
	close(fd);
	return buffer;
}

const wl_data_source_listener kSourceListener = {
	// target
	[](void*, wl_data_source*, const char* type) {
		Say(std::string("target ") + (type != nullptr ? type : "-"));
	},
	// send
	[](void* data, wl_data_source*, const char*, int32_t fd) {
		const std::string& text = static_cast<Driver*>(data)->offerText;
		size_t done = 0;
		while (done < text.size()) {
			ssize_t n = write(fd, text.data() + done, text.size() - done);
			if (n < 0 && errno == EINTR)
				continue;
			if (n <= 0)
				break;
			done += size_t(n);
		}
		close(fd);
		Say("sent");
	},
	// cancelled
	[](void* data, wl_data_source* source) {
		auto* driver = static_cast<Driver*>(data);
		wl_data_source_destroy(source);
		driver->source = nullptr;
		Say("cancelled");
	},
	// dnd_drop_performed
	[](void*, wl_data_source*) { Say("dropped"); },
	// dnd_finished
	[](void* data, wl_data_source* source) {
		auto* driver = static_cast<Driver*>(data);
		wl_data_source_destroy(source);
		driver->source = nullptr;
		Say("finished");
	},
	// action
	[](void*, wl_data_source*, uint32_t action) { Say("action " + std::to_string(action)); },
};

void StartDrag(Driver& d, uint32_t serial)
{
	d.source = wl_data_device_manager_create_data_source(d.dataManager);
	wl_data_source_add_listener(d.source, &kSourceListener, &d);
	wl_data_source_offer(d.source, d.offerType.c_str());
	wl_data_source_set_actions(d.source, WL_DATA_DEVICE_MANAGER_DND_ACTION_COPY);
	wl_data_device_start_drag(d.dataDevice, d.source, d.surface, nullptr, serial);
	d.offerType.clear();
	Say("dragging");
}

const wl_pointer_listener kPointerListener = {
	// enter
	[](void* data, wl_pointer*, uint32_t, wl_surface* surface, wl_fixed_t, wl_fixed_t) {
		auto* d = static_cast<Driver*>(data);
		d->pointerOnWindow = surface != nullptr && surface == d->surface;
	},
	// leave
	[](void* data, wl_pointer*, uint32_t, wl_surface*) {
		static_cast<Driver*>(data)->pointerOnWindow = false;
	},
	[](void*, wl_pointer*, uint32_t, wl_fixed_t, wl_fixed_t) {},  // motion
	// button
	[](void* data, wl_pointer*, uint32_t serial, uint32_t, uint32_t, uint32_t state) {
		auto* d = static_cast<Driver*>(data);
		if (state == WL_POINTER_BUTTON_STATE_PRESSED && d->pointerOnWindow && !d->offerType.empty()
			&& d->source == nullptr)
			StartDrag(*d, serial);
	},
	[](void*, wl_pointer*, uint32_t, uint32_t, wl_fixed_t) {},  // axis
	[](void*, wl_pointer*) {},  // frame
	[](void*, wl_pointer*, uint32_t) {},  // axis_source
	[](void*, wl_pointer*, uint32_t, uint32_t) {},  // axis_stop
	[](void*, wl_pointer*, uint32_t, int32_t) {},  // axis_discrete
};

const wl_seat_listener kSeatListener = {
	// capabilities
	[](void* data, wl_seat* seat, uint32_t capabilities) {
		auto* d = static_cast<Driver*>(data);
		if ((capabilities & WL_SEAT_CAPABILITY_POINTER) != 0 && d->pointer == nullptr) {
			d->pointer = wl_seat_get_pointer(seat);
			wl_pointer_add_listener(d->pointer, &kPointerListener, d);
		}
	},
	[](void*, wl_seat*, const char*) {},  // name
};

const xdg_wm_base_listener kWmBaseListener = {
	[](void*, xdg_wm_base* base, uint32_t serial) { xdg_wm_base_pong(base, serial); },
};

const xdg_surface_listener kXdgSurfaceListener = {
	// configure
	[](void* data, xdg_surface* surface, uint32_t serial) {
		auto* d = static_cast<Driver*>(data);
		xdg_surface_ack_configure(surface, serial);
		if (d->buffer != nullptr)
			wl_buffer_destroy(d->buffer);
		d->buffer = MakeBuffer(d->shm, d->width, d->height);
		wl_surface_attach(d->surface, d->buffer, 0, 0);
		wl_surface_damage(d->surface, 0, 0, d->width, d->height);
		wl_surface_commit(d->surface);
		d->configured = true;
	},
};

const xdg_toplevel_listener kToplevelListener = {
	// configure: the size the compositor gives, when it gives one
	[](void* data, xdg_toplevel*, int32_t width, int32_t height, wl_array*) {
		auto* d = static_cast<Driver*>(data);
		if (width > 0 && height > 0) {
			d->width = width;
			d->height = height;
		}
	},
	[](void*, xdg_toplevel*) {},  // close
};

const wl_registry_listener kRegistryListener = {
	// global
	[](void* data, wl_registry* registry, uint32_t name, const char* interface, uint32_t version) {
		auto* d = static_cast<Driver*>(data);
		const std::string kind = interface;
		if (kind == wl_compositor_interface.name)
			d->compositor = static_cast<wl_compositor*>(
				wl_registry_bind(registry, name, &wl_compositor_interface, 4));
		else if (kind == wl_shm_interface.name)
			d->shm = static_cast<wl_shm*>(wl_registry_bind(registry, name, &wl_shm_interface, 1));
		else if (kind == wl_seat_interface.name && d->seat == nullptr) {
			d->seat = static_cast<wl_seat*>(
				wl_registry_bind(registry, name, &wl_seat_interface, std::min(version, 5u)));
			wl_seat_add_listener(d->seat, &kSeatListener, d);
		} else if (kind == wl_data_device_manager_interface.name)
			d->dataManager = static_cast<wl_data_device_manager*>(
				wl_registry_bind(registry, name, &wl_data_device_manager_interface, 3));
		else if (kind == xdg_wm_base_interface.name) {
			d->wmBase = static_cast<xdg_wm_base*>(
				wl_registry_bind(registry, name, &xdg_wm_base_interface, 1));
			xdg_wm_base_add_listener(d->wmBase, &kWmBaseListener, d);
		} else if (kind == zwlr_virtual_pointer_manager_v1_interface.name)
			d->pointerManager = static_cast<zwlr_virtual_pointer_manager_v1*>(
				wl_registry_bind(registry, name, &zwlr_virtual_pointer_manager_v1_interface, 1));
	},
	[](void*, wl_registry*, uint32_t) {},  // global_remove
};

void ShowWindow(Driver& d)
{
	if (d.surface != nullptr)
		return;
	d.surface = wl_compositor_create_surface(d.compositor);
	d.xdgSurface = xdg_wm_base_get_xdg_surface(d.wmBase, d.surface);
	xdg_surface_add_listener(d.xdgSurface, &kXdgSurfaceListener, &d);
	d.toplevel = xdg_surface_get_toplevel(d.xdgSurface);
	xdg_toplevel_add_listener(d.toplevel, &kToplevelListener, &d);
	xdg_toplevel_set_app_id(d.toplevel, "drag-source");
	xdg_toplevel_set_title(d.toplevel, "drag source");
	wl_surface_commit(d.surface);
	while (!d.configured && wl_display_dispatch(d.display) >= 0) {
	}
}

bool Run(Driver& d, const std::string& line)
{
	std::istringstream words(line);
	std::string command;
	words >> command;
	zwlr_virtual_pointer_v1* p = d.virtualPointer;
	d.time += 10;
	if (command == "move") {
		unsigned x = 0, y = 0, w = 0, h = 0;
		words >> x >> y >> w >> h;
		zwlr_virtual_pointer_v1_motion_absolute(p, d.time, x, y, w, h);
		zwlr_virtual_pointer_v1_frame(p);
	} else if (command == "press" || command == "release") {
		zwlr_virtual_pointer_v1_button(p, d.time, BTN_LEFT,
			command == "press" ? WL_POINTER_BUTTON_STATE_PRESSED
							   : WL_POINTER_BUTTON_STATE_RELEASED);
		zwlr_virtual_pointer_v1_frame(p);
	} else if (command == "window") {
		ShowWindow(d);
	} else if (command == "unwindow") {
		if (d.toplevel != nullptr) {
			xdg_toplevel_destroy(d.toplevel);
			xdg_surface_destroy(d.xdgSurface);
			wl_surface_destroy(d.surface);
			d.toplevel = nullptr;
			d.xdgSurface = nullptr;
			d.surface = nullptr;
			wl_buffer_destroy(d.buffer);
			d.buffer = nullptr;
			d.configured = false;
			d.pointerOnWindow = false;
		}
	} else if (command == "offer") {
		words >> d.offerType;
		std::getline(words >> std::ws, d.offerText);
		// The list's lines end in CR LF; the test writes them as \n.
		std::string text;
		for (size_t i = 0; i < d.offerText.size(); i++) {
			if (d.offerText.compare(i, 2, "\\n") == 0) {
				text += "\r\n";
				i++;
			} else {
				text += d.offerText[i];
			}
		}
		d.offerText = text;
	} else if (command == "onwindow") {
		// Whether the pointer is on that window, once the compositor has sent all it had.
		wl_display_roundtrip(d.display);
		Say(d.pointerOnWindow ? "yes" : "no");
		return true;
	} else if (command == "quit") {
		return false;
	} else {
		Say("unknown " + command);
		return true;
	}
	// Answered once the compositor has handled it, and what it sent back with it.
	wl_display_roundtrip(d.display);
	Say("ok");
	return true;
}

}  // namespace

int main()
{
	Driver d;
	d.display = wl_display_connect(nullptr);
	if (d.display == nullptr) {
		std::fprintf(stderr, "wayland-pointer: no Wayland display\n");
		return 1;
	}
	wl_registry* registry = wl_display_get_registry(d.display);
	wl_registry_add_listener(registry, &kRegistryListener, &d);
	wl_display_roundtrip(d.display);
	if (d.pointerManager == nullptr || d.seat == nullptr || d.compositor == nullptr
		|| d.shm == nullptr || d.wmBase == nullptr || d.dataManager == nullptr) {
		std::fprintf(stderr, "wayland-pointer: the compositor lacks a virtual pointer or a seat\n");
		return 1;
	}
	d.virtualPointer =
		zwlr_virtual_pointer_manager_v1_create_virtual_pointer(d.pointerManager, d.seat);
	d.dataDevice = wl_data_device_manager_get_data_device(d.dataManager, d.seat);
	// The seat announces its pointer in answer.
	wl_display_roundtrip(d.display);
	wl_display_roundtrip(d.display);
	Say("ready");

	// Commands and the compositor's events, as either comes.
	std::string pending;
	for (;;) {
		while (wl_display_prepare_read(d.display) != 0)
			wl_display_dispatch_pending(d.display);
		wl_display_flush(d.display);
		pollfd fds[2] = {{wl_display_get_fd(d.display), POLLIN, 0}, {0, POLLIN, 0}};
		if (poll(fds, 2, -1) < 0) {
			wl_display_cancel_read(d.display);
			if (errno == EINTR)
				continue;
			return 1;
		}
		if ((fds[0].revents & POLLIN) != 0) {
			if (wl_display_read_events(d.display) < 0)
				return 1;
		} else {
			wl_display_cancel_read(d.display);
		}
		if (wl_display_dispatch_pending(d.display) < 0)
			return 1;
		if ((fds[0].revents & (POLLERR | POLLHUP)) != 0)
			return 1;
		if ((fds[1].revents & (POLLIN | POLLHUP)) != 0) {
			char chunk[4096];
			ssize_t n = read(0, chunk, sizeof chunk);
			if (n <= 0)
				return 0;
			pending.append(chunk, size_t(n));
			size_t end;
			while ((end = pending.find('\n')) != std::string::npos) {
				std::string line = pending.substr(0, end);
				pending.erase(0, end + 1);
				if (!Run(d, line))
					return 0;
			}
		}
	}
}
