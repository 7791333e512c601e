// The Wayland display's connection and loop: connecting, binding the compositor's globals,
// the thread that sleeps on the connection and the wake event, the queue of requests,
// handing pixels over in shared-memory buffers, and delivering events to windows' sinks.
#include "kit/display/WaylandDisplay.h"

#include <poll.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "kit/display/WaylandDisplayShared.h"
#include "kit/support/AppIdentity.h"
#include "kit/support/ErrorText.h"

namespace kit {

using wayland::ShmBuffer;

// Makes a memory file that both sides map, so pixels written here are read by the compositor
// without being sent. Rows have no padding and a pixel takes four bytes: 100 by 50 needs 20000. On
// failure b's destructor releases whatever was already made.
std::unique_ptr<ShmBuffer> ShmBuffer::Make(wl_shm* shm, int32 width, int32 height)
{
	std::unique_ptr<ShmBuffer> b(new ShmBuffer);
	b->fWidth = width;
	b->fHeight = height;
	b->fSize = size_t(width) * size_t(height) * 4;
	Fd fd(
		memfd_create((GetAppIdentity().name + "-buffer").c_str(), MFD_CLOEXEC | MFD_ALLOW_SEALING));
	if (fd.Get() < 0 || ftruncate(fd.Get(), off_t(b->fSize)) != 0)
		return nullptr;
	void* data = mmap(nullptr, b->fSize, PROT_READ | PROT_WRITE, MAP_SHARED, fd.Get(), 0);
	if (data == MAP_FAILED)
		return nullptr;
	b->fData = data;
	wl_shm_pool* pool = wl_shm_create_pool(shm, fd.Get(), int32(b->fSize));
	b->fBuffer =
		wl_shm_pool_create_buffer(pool, 0, width, height, width * 4, WL_SHM_FORMAT_ARGB8888);
	// The buffer keeps the pool's memory alive on the compositor's side, and the mapping outlives
	// the descriptor, so neither the pool nor fd is needed after this.
	wl_shm_pool_destroy(pool);
	// The release event makes the buffer free for PushPaints again. The listener holds the
	// object's plain address, which stays the same when the unique_ptr moves into a window's list.
	static const wl_buffer_listener kListener = {
		[](void* data, wl_buffer*) { static_cast<ShmBuffer*>(data)->busy = false; },
	};
	wl_buffer_add_listener(b->fBuffer, &kListener, b.get());
	return b;
}

ShmBuffer::~ShmBuffer()
{
	if (fBuffer != nullptr)
		wl_buffer_destroy(fBuffer);
	if (fData != nullptr)
		munmap(fData, fSize);
}

// Also runs after an Init that stopped halfway, so a global that was not bound is still null and
// is passed over.
WaylandDisplay::Globals::~Globals()
{
	for (Output& o : outputs)
		wl_output_destroy(o.output);
	if (activation)
		xdg_activation_v1_destroy(activation);
	if (fractionalScale)
		wp_fractional_scale_manager_v1_destroy(fractionalScale);
	if (viewporter)
		wp_viewporter_destroy(viewporter);
	if (decorationManager)
		zxdg_decoration_manager_v1_destroy(decorationManager);
	if (wmBase)
		xdg_wm_base_destroy(wmBase);
	if (dataDeviceManager)
		wl_data_device_manager_destroy(dataDeviceManager);
	if (seat)
		wl_seat_destroy(seat);
	if (shm)
		wl_shm_destroy(shm);
	if (compositor)
		wl_compositor_destroy(compositor);
	if (registry)
		wl_registry_destroy(registry);
}

WaylandDisplay::WaylandDisplay(Key, wl_display* display, const std::string& appId)
	: fDisplay(display), fAppId(appId), fGlobals(std::make_unique<Globals>())
{
}

std::unique_ptr<WaylandDisplay> WaylandDisplay::Open(const char* name, const std::string& appId,
	std::string& error, DisplayEndedHandler ended)
{
	wl_display* connection = wl_display_connect(name);
	if (connection == nullptr) {
		error = std::string("no connection: ") + ErrorText(errno);
		return nullptr;
	}
	auto display = std::make_unique<WaylandDisplay>(Key(), connection, appId);
	// The handler is set before Init because Init starts the thread that may call it.
	display->SetEndedHandler(std::move(ended));
	if (!display->Init(error))
		return nullptr;
	return display;
}

namespace {

// These events are of no use here, but libwayland aborts when an event arrives for a null handler,
// so each needs a function.
void OnOutputGeometry(void*, wl_output*, int32_t, int32_t, int32_t, int32_t, int32_t, const char*,
	const char*, int32_t)
{
}
void OnOutputDone(void*, wl_output*) {}

}  // namespace

// Binds the globals on the calling thread and starts the display thread as the last step, so
// nothing here competes with the loop for the connection. A false return leaves the partly made
// display to its destructor.
bool WaylandDisplay::Init(std::string& error)
{
	if (!fWake.IsValid()) {
		error = "no eventfd";
		return false;
	}
	// The array starts zeroed and its last byte is withheld from gethostname, so a cut name is
	// still terminated. The name is later used to read the file URIs of a drop.
	char host[256] = {};
	if (gethostname(host, sizeof(host) - 1) == 0)
		fHostname = host;

	static const wl_output_listener kOutputListener = {
		OnOutputGeometry,
		[](void* data, wl_output* output, uint32_t flags, int32_t width, int32_t height, int32_t) {
			auto* self = static_cast<WaylandDisplay*>(data);
			for (Globals::Output& o : self->fGlobals->outputs) {
				// An output may announce several modes; only the current one gives its size.
				if (o.output == output && (flags & WL_OUTPUT_MODE_CURRENT)) {
					o.width = width;
					o.height = height;
				}
			}
		},
		OnOutputDone,
		[](void* data, wl_output* output, int32_t factor) {
			auto* self = static_cast<WaylandDisplay*>(data);
			for (Globals::Output& o : self->fGlobals->outputs) {
				// Held at 1 or more because the screen's size is divided by it.
				if (o.output == output)
					o.scale = std::max(1, factor);
			}
			// The windows are copied out first, so the updates do not run while fSurfaces is being
			// walked.
			std::vector<std::shared_ptr<Window>> windows;
			for (auto& [surface, window] : self->fSurfaces)
				windows.push_back(window);
			for (auto& window : windows)
				self->UpdateWindowScale(window);
		},
	};
	// A compositor may take a client that leaves pings unanswered for a hung one.
	static const xdg_wm_base_listener kWmBaseListener = {
		[](void*, xdg_wm_base* base, uint32_t serial) { xdg_wm_base_pong(base, serial); },
	};
	static const wl_registry_listener kRegistryListener = {
		[](void* data, wl_registry* registry, uint32_t name, const char* interface,
			uint32_t version) {
			auto* self = static_cast<WaylandDisplay*>(data);
			Globals& g = *self->fGlobals;
			// Binds at the lower of the offered version and the highest one handled here, so a
			// seat offered at 7 is bound at 5 and sends no events its listener lacks.
			const auto bind = [&](const wl_interface* iface, uint32_t most) {
				return wl_registry_bind(registry, name, iface, std::min(version, most));
			};
			// Version 4 brought wl_surface_damage_buffer, which painting relies on. An older
			// compositor global is passed over, and Init then fails for want of one.
			if (std::strcmp(interface, wl_compositor_interface.name) == 0 && version >= 4) {
				g.compositor = static_cast<wl_compositor*>(bind(&wl_compositor_interface, 4));
			} else if (std::strcmp(interface, wl_shm_interface.name) == 0) {
				g.shm = static_cast<wl_shm*>(bind(&wl_shm_interface, 1));
			} else if (std::strcmp(interface, wl_seat_interface.name) == 0 && g.seat == nullptr) {
				g.seat = static_cast<wl_seat*>(bind(&wl_seat_interface, 5));
				self->ListenToSeat();
			} else if (std::strcmp(interface, wl_data_device_manager_interface.name) == 0) {
				g.dataDeviceManager = static_cast<wl_data_device_manager*>(
					bind(&wl_data_device_manager_interface, 3));
			} else if (std::strcmp(interface, xdg_wm_base_interface.name) == 0) {
				g.wmBase = static_cast<xdg_wm_base*>(bind(&xdg_wm_base_interface, 2));
				xdg_wm_base_add_listener(g.wmBase, &kWmBaseListener, self);
			} else if (std::strcmp(interface, zxdg_decoration_manager_v1_interface.name) == 0) {
				g.decorationManager = static_cast<zxdg_decoration_manager_v1*>(
					bind(&zxdg_decoration_manager_v1_interface, 1));
			} else if (std::strcmp(interface, xdg_activation_v1_interface.name) == 0) {
				g.activation =
					static_cast<xdg_activation_v1*>(bind(&xdg_activation_v1_interface, 1));
			} else if (std::strcmp(interface, wp_fractional_scale_manager_v1_interface.name) == 0) {
				// Only the name is noted, since fractional scales are used together with the
				// viewporter and the two may be announced in either order. Init binds both once
				// the round trips are over.
				g.fractionalScaleName = name;
			} else if (std::strcmp(interface, wp_viewporter_interface.name) == 0) {
				g.viewporterName = name;
			} else if (std::strcmp(interface, wl_output_interface.name) == 0) {
				Globals::Output o;
				// Version 2 adds the scale and done events to the output's geometry and mode.
				o.output = static_cast<wl_output*>(bind(&wl_output_interface, 2));
				o.name = name;
				g.outputs.push_back(o);
				wl_output_add_listener(o.output, &kOutputListener, self);
			}
		},
		[](void* data, wl_registry*, uint32_t name) {
			auto* self = static_cast<WaylandDisplay*>(data);
			auto& outputs = self->fGlobals->outputs;
			for (auto it = outputs.begin(); it != outputs.end(); ++it) {
				if (it->name == name) {
					// Windows keep plain pointers to the outputs they are on, so these are removed
					// before the output is destroyed.
					for (auto& [surface, window] : self->fSurfaces) {
						auto& on = window->outputs;
						on.erase(std::remove(on.begin(), on.end(), it->output), on.end());
					}
					wl_output_destroy(it->output);
					outputs.erase(it);
					break;
				}
			}
		},
	};
	// Input is set up before the registry is asked, because a seat announced in the first round
	// trip is listened to at once.
	if (!InitInput()) {
		error = "no timer for key repeat";
		return false;
	}
	fGlobals->registry = wl_display_get_registry(fDisplay);
	wl_registry_add_listener(fGlobals->registry, &kRegistryListener, this);
	// Two round trips: the globals, then what the bound ones announce (outputs' modes).
	if (wl_display_roundtrip(fDisplay) < 0 || wl_display_roundtrip(fDisplay) < 0) {
		error = "the compositor does not answer";
		return false;
	}
	if (fGlobals->compositor == nullptr || fGlobals->shm == nullptr
		|| fGlobals->wmBase == nullptr) {
		error = "the compositor offers no xdg-shell windows";
		return false;
	}
	// A name of 0 means the global was not announced. Unless both are there, windows use whole
	// buffer scales.
	if (fGlobals->fractionalScaleName != 0 && fGlobals->viewporterName != 0) {
		fGlobals->fractionalScale =
			static_cast<wp_fractional_scale_manager_v1*>(wl_registry_bind(fGlobals->registry,
				fGlobals->fractionalScaleName, &wp_fractional_scale_manager_v1_interface, 1));
		fGlobals->viewporter = static_cast<wp_viewporter*>(wl_registry_bind(fGlobals->registry,
			fGlobals->viewporterName, &wp_viewporter_interface, 1));
	}
	InitDrops();
	InitClientFrames();
	if (!fGlobals->outputs.empty()) {
		const Globals::Output& o = fGlobals->outputs.front();
		std::lock_guard<std::mutex> lock(fLock);
		fScreenScale = o.scale;
		// A mode of 3840 by 2160 at scale 2 gives a screen of 1920 by 1080 units. With no mode
		// announced the screen keeps its initial 1 by 1.
		if (o.width > 0 && o.height > 0)
			fScreen = {0, 0, o.width / o.scale, o.height / o.scale};
	}

	StartThread([this] { Run(); });
	return true;
}

WaylandDisplay::~WaylandDisplay()
{
	// Once the thread has stopped, its maps and Wayland objects can be taken down from here
	// without a race.
	StopThread();
	// Every window's objects go before the globals they were made from.
	for (auto& [surface, window] : fSurfaces) {
		UnmapToplevel(*window);
		window->buffers.clear();
		DestroySurface(*window);
	}
	fSurfaces.clear();
	// The connection is closed last, since destroying a Wayland object needs it open.
	EndClientFrames();
	fInput.reset();
	fGlobals.reset();
	wl_display_disconnect(fDisplay);
}

// The loop ---------------------------------------------------------------------------------

void WaylandDisplay::Run()
{
	// One answer completes every ticket asked before its sync was sent. If tickets 1 to 3 were
	// waiting, fSyncSent is 3 and all three are done at once; a ticket 4 asked meanwhile needs the
	// next sync, which can go out only after fSyncSent is back to 0.
	static const wl_callback_listener kSyncListener = {
		[](void* data, wl_callback* callback, uint32_t) {
			auto* self = static_cast<WaylandDisplay*>(data);
			wl_callback_destroy(callback);
			{
				std::lock_guard<std::mutex> lock(self->fLock);
				self->fSyncsDone = std::max(self->fSyncsDone, self->fSyncSent);
			}
			self->fSyncSent = 0;
			self->fChanged.notify_all();
		},
	};
	for (;;) {
		// Requests and paints go out before the sync below, so its answer covers them too.
		RunCommands();
		PushPaints();
		{
			std::lock_guard<std::mutex> lock(fLock);
			if (fQuitting)
				return;
			if (fSyncSent == 0 && fSyncsAsked > fSyncsDone) {
				// A sync answers after everything sent before it, events included.
				fSyncSent = fSyncsAsked;
				wl_callback_add_listener(wl_display_sync(fDisplay), &kSyncListener, this);
			}
		}
		// Reading cannot be prepared while events are still queued, so those are dispatched first.
		// Once prepared, each way out must either read or cancel exactly once.
		while (wl_display_prepare_read(fDisplay) != 0)
			wl_display_dispatch_pending(fDisplay);
		bool wantsWrite = false;
		if (wl_display_flush(fDisplay) < 0) {
			if (errno != EAGAIN) {
				wl_display_cancel_read(fDisplay);
				EndDisplay(
					std::string("lost the connection to the compositor: ") + ErrorText(errno));
				return;
			}
			// The socket is full. Polling for writing as well wakes the loop when there is room,
			// and the next turn flushes the rest.
			wantsWrite = true;
		}
		{
			std::lock_guard<std::mutex> lock(fLock);
			// Dispatching above may have queued work, and other threads may have added some since
			// RunCommands, so this is looked at once more before sleeping.
			if (HasWorkLocked() || fQuitting) {
				wl_display_cancel_read(fDisplay);
				continue;
			}
		}
		pollfd fds[4] = {
			{wl_display_get_fd(fDisplay), short(POLLIN | (wantsWrite ? POLLOUT : 0)), 0},
			{fWake.Fd(), POLLIN, 0},
			{fInput->repeatTimer.Get(), POLLIN, 0},
			{fInput->dropPipe.Get(), POLLIN, 0},
		};
		// The drop pipe comes last so that it can be left out of the count when no drop is being
		// read.
		int n = poll(fds, fInput->dropPipe.Get() >= 0 ? 4 : 3, -1);
		if (n < 0) {
			wl_display_cancel_read(fDisplay);
			if (errno == EINTR)
				continue;
			EndDisplay(std::string("cannot wait for the compositor: ") + ErrorText(errno));
			return;
		}
		if (fds[0].revents & POLLIN) {
			// This only moves events from the socket into the queue; their handlers run in the
			// dispatch below.
			if (wl_display_read_events(fDisplay) < 0) {
				EndDisplay(
					std::string("lost the connection to the compositor: ") + ErrorText(errno));
				return;
			}
		} else {
			wl_display_cancel_read(fDisplay);
		}
		// Dispatching comes first in the test, so events that arrived ahead of a hangup still
		// reach their handlers.
		if (wl_display_dispatch_pending(fDisplay) < 0 || (fds[0].revents & (POLLERR | POLLHUP))) {
			EndDisplay("lost the connection to the compositor");
			return;
		}
		if (fds[1].revents & (POLLERR | POLLNVAL)) {
			EndDisplay("the display's wake event failed");
			return;
		}
		// Drained before the next turn runs the queue, so a signal sent after this wakes the
		// following poll.
		if (fds[1].revents & POLLIN)
			fWake.Drain();
		if (fds[2].revents & POLLIN)
			HandleRepeat();
		// Dispatching may have opened a pipe after poll returned, in which case revents is still
		// the 0 it was set to. A hangup counts as well, because it is how the end of the list
		// shows.
		if (n > 0 && fInput->dropPipe.Get() >= 0 && (fds[3].revents & (POLLIN | POLLHUP | POLLERR)))
			HandleDropData();
		// A paint that found every buffer busy goes out once the compositor releases one.
		for (auto& [surface, window] : fSurfaces) {
			if (window->paintWaiting
				&& std::any_of(window->buffers.begin(), window->buffers.end(),
					[](const auto& b) { return !b->busy; })) {
				window->paintWaiting = false;
				QueuePaint(window);
			}
		}
	}
}

// Copies each queued window's retained pixels into a free shared buffer and commits it. The
// window's state is read under fLock, which is released before bufferLock is taken, so the two are
// not held together. The result tells whether any window was queued, even if none could be
// painted.
bool WaylandDisplay::PushPaints()
{
	std::vector<std::shared_ptr<Window>> paints = TakePaints();
	for (auto& window : paints) {
		Window& w = *window;
		int32 scale;
		IntRect frame;
		{
			std::lock_guard<std::mutex> lock(fLock);
			if (w.destroyed)
				continue;
			scale = w.scale.scale;
			frame = w.frame;
		}
		if (!w.configured)
			continue;  // pending parts stay marked for the first configure
		std::lock_guard<std::mutex> lock(w.bufferLock);
		const RetainedBuffer::Image& image = w.buffer.Pixels();
		if (image.IsEmpty())
			continue;
		// The compositor may still read a buffer it was given: draw into a free one, and
		// when all are busy wait for a release.
		ShmBuffer* target = nullptr;
		for (auto& b : w.buffers) {
			if (!b->busy && b->Width() == image.width && b->Height() == image.height) {
				target = b.get();
				break;
			}
		}
		if (target == nullptr) {
			// After a resize, free buffers of the old size are dropped to make room. Busy ones
			// stay, since the compositor may still be reading them, and count towards the limit of
			// three.
			w.buffers.erase(std::remove_if(w.buffers.begin(), w.buffers.end(),
								[&](const auto& b) {
									return !b->busy
										&& (b->Width() != image.width
											|| b->Height() != image.height);
								}),
				w.buffers.end());
			if (w.buffers.size() >= 3) {
				// Run queues the window again once one of its buffers is released.
				w.paintWaiting = true;
				continue;
			}
			std::unique_ptr<ShmBuffer> made =
				ShmBuffer::Make(fGlobals->shm, image.width, image.height);
			if (!made)
				continue;
			target = made.get();
			w.buffers.push_back(std::move(made));
		}
		// Taken only now that a buffer is in hand; the earlier exits leave the changed parts
		// marked for a later paint.
		std::vector<IntRect> rects = w.buffer.TakePending();
		// The whole image is copied, not just the changed parts, because a reused buffer may hold
		// a picture several paints old.
		std::memcpy(target->Pixels(), image.pixels.data(), image.pixels.size() * 4);
		target->busy = true;
		// At a scale of 1.5 a window of 300 by 200 units has an image of 450 by 300, and the
		// viewport shows it at 300 by 200.
		if (w.viewport != nullptr) {
			// The image has the window's logical size times its fractional scale.
			wp_viewport_set_destination(w.viewport, frame.width, frame.height);
		} else {
			// A buffer scale must divide the buffer's size.
			int32 bufferScale = image.width % scale == 0 && image.height % scale == 0 ? scale : 1;
			// At scale 2 an image of 800 by 600 goes out with buffer scale 2, but one of 801 by
			// 600 with 1.
			wl_surface_set_buffer_scale(w.surface, bufferScale);
		}
		wl_surface_attach(w.surface, target->Buffer(), 0, 0);
		// With no part marked, the whole picture is declared changed. Damage is counted in buffer
		// pixels, so the rectangles need no scaling.
		if (rects.empty())
			rects.push_back({0, 0, image.width, image.height});
		for (const IntRect& r : rects)
			wl_surface_damage_buffer(w.surface, r.x, r.y, r.width, r.height);
		// Scale, buffer and damage are pending state that takes effect together here.
		wl_surface_commit(w.surface);
	}
	return !paints.empty();
}

// Gives null for a surface that is not in the map, and for a window already marked destroyed whose
// surface is still there.
std::shared_ptr<WaylandDisplay::Window> WaylandDisplay::ForSurface(void* surface)
{
	auto it = fSurfaces.find(surface);
	if (it == fSurfaces.end())
		return nullptr;
	std::lock_guard<std::mutex> lock(fLock);
	return it->second->destroyed ? nullptr : it->second;
}

// Requests from any thread ---------------------------------------------------------------

IntRect WaylandDisplay::Frame(WindowHandle handle)
{
	std::lock_guard<std::mutex> lock(fLock);
	auto it = fWindows.find(handle);
	return it == fWindows.end() ? IntRect{} : it->second->frame;
}

IntRect WaylandDisplay::ScreenFrame()
{
	std::lock_guard<std::mutex> lock(fLock);
	return fScreen;
}

IntRect WaylandDisplay::WorkArea(WindowHandle)
{
	return ScreenFrame();
}

DisplayScale WaylandDisplay::Scale(WindowHandle handle)
{
	std::lock_guard<std::mutex> lock(fLock);
	auto it = fWindows.find(handle);
	// A handle that names no window, 0 included, gets the first output's scale.
	if (it == fWindows.end())
		return DisplayScale{fScreenScale, 1.0};
	return it->second->scale;
}

void WaylandDisplay::Sync()
{
	// The display thread cannot wait for an answer that its own loop has to dispatch, so it only
	// sends what is buffered.
	if (OnDisplayThread()) {
		wl_display_flush(fDisplay);
		return;
	}
	WaitForSync();
}

status_t WaylandDisplay::SaveScreenshot(WindowHandle handle, const std::string& path)
{
	std::shared_ptr<Window> window = Find(handle);
	if (!window)
		return B_BAD_VALUE;
	// PushPaints takes the same lock, so painting this window waits until the file is written.
	std::lock_guard<std::mutex> lock(window->bufferLock);
	return window->buffer.Pixels().WritePng(path);
}

}  // namespace kit
