// The Wayland display's windows: their surfaces and xdg-shell toplevels, decorations,
// sizes, dialogs' parents, activation, and the compositor's configure events.
#include <algorithm>

#include "kit/display/WaylandDisplayShared.h"

namespace kit {

// Keeps the windows and their Wayland objects in step. Public calls change the shared fields under
// fLock and queue the protocol work for the display's thread, which alone touches surfaces and
// toplevels. A window gets its surface on creation, but its toplevel only in Show; Hide takes the
// toplevel away and keeps the surface. After mapping, nothing is settled until the first
// configure: OnSurfaceConfigure or its libdecor counterpart takes the size, reports it, queues a
// paint and carries out an activation asked for earlier.
WindowHandle WaylandDisplay::CreateWindow(const WindowParams& params)
{
	// Without a sink or with an empty frame there is no window, and 0 is the handle that says so.
	if (params.sink == nullptr || params.frame.IsEmpty())
		return 0;
	auto window = std::make_shared<Window>();
	window->sink = params.sink;
	window->frame = params.frame;
	window->title = params.title;
	window->kind = params.kind;
	window->resizable = params.resizable;
	window->parent = params.transientFor;
	window->acceptsDrops = params.drops == Drops::kAccepted;
	{
		std::lock_guard<std::mutex> lock(fLock);
		// A first guess from the screen, good until the surface enters an output or the compositor
		// states a preferred scale.
		window->scale = DisplayScale{fScreenScale, 1.0};
	}
	AddWindow(window);
	// The task holds its own reference, so the window lives until its surface is made even if it
	// is destroyed right away.
	Queue([this, window] {
		static const wl_surface_listener kSurfaceListener = {
			[](void* data, wl_surface* surface, wl_output* output) {
				auto* self = static_cast<WaylandDisplay*>(data);
				if (std::shared_ptr<Window> w = self->ForSurface(surface)) {
					w->outputs.push_back(output);
					self->UpdateWindowScale(w);
				}
			},
			[](void* data, wl_surface* surface, wl_output* output) {
				auto* self = static_cast<WaylandDisplay*>(data);
				if (std::shared_ptr<Window> w = self->ForSurface(surface)) {
					auto& on = w->outputs;
					on.erase(std::remove(on.begin(), on.end(), output), on.end());
					self->UpdateWindowScale(w);
				}
			},
		};
		static const wp_fractional_scale_v1_listener kFractionalScaleListener = {
			[](void* data, wp_fractional_scale_v1* object, uint32_t scale120) {
				auto* self = static_cast<WaylandDisplay*>(data);
				for (auto& [s, w] : self->fSurfaces) {
					if (w->fractionalScale == object) {
						w->preferredScale120 = int32(scale120);
						// A copy, because w refers into fSurfaces: the window must outlast the
						// sink's call even if its entry goes.
						std::shared_ptr<Window> held = w;
						self->UpdateWindowScale(held);
						return;
					}
				}
			},
		};
		window->surface = wl_compositor_create_surface(fGlobals->compositor);
		wl_surface_add_listener(window->surface, &kSurfaceListener, this);
		// The listeners find their window through this map.
		fSurfaces[window->surface] = window;
		// The viewporter needs no test of its own, as the two globals are bound both or neither.
		if (fGlobals->fractionalScale != nullptr) {
			window->viewport = wp_viewporter_get_viewport(fGlobals->viewporter, window->surface);
			window->fractionalScale =
				wp_fractional_scale_manager_v1_get_fractional_scale(fGlobals->fractionalScale,
					window->surface);
			wp_fractional_scale_v1_add_listener(window->fractionalScale, &kFractionalScaleListener,
				this);
		}
	});
	return window->handle;
}

void WaylandDisplay::DestroyWindow(WindowHandle handle)
{
	// An unknown handle, or one already destroyed, gives null and the call does nothing.
	std::shared_ptr<Window> window = TakeWindow(handle);
	if (!window)
		return;
	Queue([this, window] {
		// Input holds references of its own; left in place, they would keep the window alive and
		// go on sending it events.
		if (fInput->pointerWindow == window)
			fInput->pointerWindow.reset();
		if (fInput->keyboardWindow == window) {
			fInput->keyboardWindow.reset();
			fInput->repeatKey = 0;
		}
		if (fInput->dragWindow == window)
			fInput->dragWindow.reset();
		// The toplevel must go before its surface, and this also detaches the last buffer before
		// the buffers are freed.
		UnmapToplevel(*window);
		window->buffers.clear();
		if (window->surface != nullptr) {
			// The entry is erased first because DestroySurface sets the surface, which is its key,
			// to null.
			fSurfaces.erase(window->surface);
			DestroySurface(*window);
		}
	});
}

void WaylandDisplay::DestroySurface(Window& w)
{
	// The scale and viewport objects belong to the surface and go before it.
	if (w.fractionalScale != nullptr)
		wp_fractional_scale_v1_destroy(w.fractionalScale);
	if (w.viewport != nullptr)
		wp_viewport_destroy(w.viewport);
	wl_surface_destroy(w.surface);
	w.fractionalScale = nullptr;
	w.viewport = nullptr;
	w.surface = nullptr;
}

// Without a preferred scale the largest scale among the window's outputs wins: on outputs of 1 and
// 2 it is 2. A preferred value of 180 stands for 1.5 and overrides them.
void WaylandDisplay::UpdateWindowScale(const std::shared_ptr<Window>& window)
{
	if (window->preferredScale120 > 0) {
		// The compositor's preferred scale, fractional or whole, rules over its outputs'.
		SetWindowScale(window, ScaleFrom120ths(window->preferredScale120));
		return;
	}
	int32 scale = 1;
	for (wl_output* output : window->outputs) {
		for (const Globals::Output& o : fGlobals->outputs) {
			if (o.output == output)
				scale = std::max(scale, o.scale);
		}
	}
	// A surface that is on no output yet takes the screen's scale, not 1.
	if (window->outputs.empty()) {
		std::lock_guard<std::mutex> lock(fLock);
		scale = fScreenScale;
	}
	SetWindowScale(window, DisplayScale{scale, 1.0});
}

void WaylandDisplay::SetWindowScale(const std::shared_ptr<Window>& window, DisplayScale now)
{
	{
		std::lock_guard<std::mutex> lock(fLock);
		// An unchanged scale ends here, so the sink hears only of real changes.
		if (window->scale == now)
			return;
		window->scale = now;
	}
	// The lock is released by now because ShowCursor takes fLock itself and the mutex is not
	// recursive.
	if (fInput->pointerWindow == window)
		ShowCursor();
	Deliver(window, [&](WindowEventSink& sink) { sink.ScaleChanged(now); });
}

// Gives the surface its window role and sends everything that describes it before the commit that
// asks for a configure. Nothing can be painted until that configure is answered.
void WaylandDisplay::MapToplevel(Window& w)
{
	static const xdg_surface_listener kXdgSurfaceListener = {
		[](void* data, xdg_surface* surface, uint32_t serial) {
			auto* self = static_cast<WaylandDisplay*>(data);
			for (auto& [s, window] : self->fSurfaces) {
				if (window->xdgSurface == surface) {
					self->OnSurfaceConfigure(window, serial);
					return;
				}
			}
			// A configure that finds no window is still acknowledged.
			xdg_surface_ack_configure(surface, serial);
		},
	};
	static const xdg_toplevel_listener kToplevelListener = {
		[](void* data, xdg_toplevel* toplevel, int32_t width, int32_t height, wl_array*) {
			auto* self = static_cast<WaylandDisplay*>(data);
			for (auto& [s, window] : self->fSurfaces) {
				if (window->toplevel == toplevel) {
					// The size is only noted here: the xdg_surface configure that follows closes
					// the sequence and applies it.
					window->configuredWidth = width;
					window->configuredHeight = height;
				}
			}
		},
		[](void* data, xdg_toplevel* toplevel) {
			auto* self = static_cast<WaylandDisplay*>(data);
			for (auto& [s, window] : self->fSurfaces) {
				if (window->toplevel == toplevel) {
					self->Deliver(window, [](WindowEventSink& sink) { sink.CloseRequested(); });
					return;
				}
			}
		},
	};
	// libdecor makes its own xdg objects, so a framed window's xdgSurface and toplevel stay null.
	if (fGlobals->decorations != nullptr) {
		MapFramed(w);
		return;
	}
	w.xdgSurface = xdg_wm_base_get_xdg_surface(fGlobals->wmBase, w.surface);
	xdg_surface_add_listener(w.xdgSurface, &kXdgSurfaceListener, this);
	w.toplevel = xdg_surface_get_toplevel(w.xdgSurface);
	xdg_toplevel_add_listener(w.toplevel, &kToplevelListener, this);
	std::string title;
	{
		std::lock_guard<std::mutex> lock(fLock);
		title = w.title;
	}
	xdg_toplevel_set_title(w.toplevel, title.c_str());
	if (!fAppId.empty())
		xdg_toplevel_set_app_id(w.toplevel, fAppId.c_str());
	if (fGlobals->decorationManager != nullptr) {
		w.decoration =
			zxdg_decoration_manager_v1_get_toplevel_decoration(fGlobals->decorationManager,
				w.toplevel);
		zxdg_toplevel_decoration_v1_set_mode(w.decoration,
			ZXDG_TOPLEVEL_DECORATION_V1_MODE_SERVER_SIDE);
	}
	WriteSizeLimits(w);
	WriteParent(w);
	w.configured = false;
	// The first commit carries no buffer: the compositor answers with a configure.
	wl_surface_commit(w.surface);
}

void WaylandDisplay::UnmapToplevel(Window& w)
{
	UnmapFramed(w);
	// The protocol wants the decoration gone before its toplevel, and the toplevel before its
	// xdg_surface.
	if (w.decoration != nullptr)
		zxdg_toplevel_decoration_v1_destroy(w.decoration);
	if (w.toplevel != nullptr)
		xdg_toplevel_destroy(w.toplevel);
	if (w.xdgSurface != nullptr)
		xdg_surface_destroy(w.xdgSurface);
	w.decoration = nullptr;
	w.toplevel = nullptr;
	w.xdgSurface = nullptr;
	w.configured = false;
	if (w.surface != nullptr) {
		// Committing no buffer takes the content away. Show relies on it, since a surface that
		// still has a buffer may not get a new xdg_surface.
		wl_surface_attach(w.surface, nullptr, 0, 0);
		wl_surface_commit(w.surface);
	}
}

void WaylandDisplay::OnSurfaceConfigure(const std::shared_ptr<Window>& window, uint32 serial)
{
	Window& w = *window;
	// The acknowledgement must come before the commit that draws the new size.
	xdg_surface_ack_configure(w.xdgSurface, serial);
	bool first = !w.configured;
	w.configured = true;
	IntRect frame;
	bool changed = TakeConfiguredSize(w, frame);
	FinishConfigure(window, first, changed, frame);
}

// Clamps the configured size and stores it in the frame, leaving x and y alone. The maximum is
// applied last and wins over a larger minimum: 300 with a minimum of 400 gives 400, and 1000 with
// a maximum of 800 gives 800. Both sizes must be positive, so 0x600 changes nothing. Returns true
// only if the frame's size changed.
bool WaylandDisplay::TakeConfiguredSize(Window& w, IntRect& frame)
{
	bool changed = false;
	std::lock_guard<std::mutex> lock(fLock);
	// A size of 0 leaves it to the window; a fixed window keeps its own.
	if (w.resizable == Resizable::kYes && w.configuredWidth > 0 && w.configuredHeight > 0) {
		int32 width = w.configuredWidth, height = w.configuredHeight;
		if (w.minWidth > 0)
			width = std::max(width, w.minWidth);
		if (w.maxWidth > 0)
			width = std::min(width, w.maxWidth);
		if (w.minHeight > 0)
			height = std::max(height, w.minHeight);
		if (w.maxHeight > 0)
			height = std::min(height, w.maxHeight);
		changed = width != w.frame.width || height != w.frame.height;
		w.frame.width = width;
		w.frame.height = height;
	}
	frame = w.frame;
	return changed;
}

void WaylandDisplay::FinishConfigure(const std::shared_ptr<Window>& window, bool first,
	bool changed, IntRect frame)
{
	Window& w = *window;
	// The first configure is reported even if the size stayed the same, so the sink always learns
	// its starting frame.
	if (changed || first)
		Deliver(window, [&](WindowEventSink& sink) { sink.FrameChanged(ToBRect(frame)); });
	if (first) {
		std::lock_guard<std::mutex> lock(w.bufferLock);
		// Whatever was presented before the window was mapped must go out whole, not just its
		// latest dirty parts.
		w.buffer.MarkPending({0, 0, w.buffer.Width(), w.buffer.Height()});
	}
	QueuePaint(window);
	if (first && w.activateWhenShown) {
		// Activate looks at configured, which both callers have set by now; otherwise it would
		// only raise this flag again.
		w.activateWhenShown = false;
		Activate(w.handle);
	}
}

void WaylandDisplay::WriteSizeLimits(Window& w)
{
	// The framed branch locks fLock itself, so it has to be left before the lock below is taken.
	if (w.decorated != nullptr) {
		WriteFramedSizeLimits(w);
		return;
	}
	// An unmapped window has nothing to tell yet; MapToplevel writes the limits when it is shown.
	if (w.toplevel == nullptr)
		return;
	std::lock_guard<std::mutex> lock(fLock);
	if (w.resizable == Resizable::kNo) {
		xdg_toplevel_set_min_size(w.toplevel, w.frame.width, w.frame.height);
		xdg_toplevel_set_max_size(w.toplevel, w.frame.width, w.frame.height);
	} else {
		xdg_toplevel_set_min_size(w.toplevel, std::max(0, w.minWidth), std::max(0, w.minHeight));
		xdg_toplevel_set_max_size(w.toplevel, std::max(0, w.maxWidth), std::max(0, w.maxHeight));
	}
}

// A parent that is gone or has no toplevel of its own is written as null, which clears the
// relation.
void WaylandDisplay::WriteParent(Window& w)
{
	if (w.toplevel == nullptr && w.decorated == nullptr)
		return;
	WindowHandle parent;
	{
		std::lock_guard<std::mutex> lock(fLock);
		parent = w.parent;
	}
	std::shared_ptr<Window> p = Find(parent);
	if (w.decorated != nullptr)
		WriteFramedParent(w, p.get());
	else
		xdg_toplevel_set_parent(w.toplevel, p ? p->toplevel : nullptr);
}

status_t WaylandDisplay::SetTitle(WindowHandle handle, const std::string& title)
{
	// This change captures by reference as it runs during the call, while the queued one runs
	// later and needs its own copy of the title.
	const auto change = [&](Window& w) { w.title = title; };
	return ChangeAndQueue(handle, change, [this, title](Window& w) {
		if (w.decorated != nullptr)
			WriteFramedTitle(w, title);
		else if (w.toplevel != nullptr)
			xdg_toplevel_set_title(w.toplevel, title.c_str());
	});
}

// Wayland gives a client no way to place its toplevels, so the position is only remembered and
// nothing is sent.
status_t WaylandDisplay::MoveTo(WindowHandle handle, int32 x, int32 y)
{
	std::lock_guard<std::mutex> lock(fLock);
	auto it = fWindows.find(handle);
	if (it == fWindows.end())
		return B_BAD_VALUE;
	it->second->frame.x = x;
	it->second->frame.y = y;
	return B_OK;
}

status_t WaylandDisplay::ResizeTo(WindowHandle handle, int32 width, int32 height)
{
	if (width < 1 || height < 1)
		return B_BAD_VALUE;
	const auto change = [&](Window& w) {
		w.frame.width = width;
		w.frame.height = height;
	};
	// The surface takes the size of the next image presented; the limits follow now.
	return ChangeAndQueue(handle, change, [this](Window& w) {
		// A fixed window's limits are its frame size, so without this the compositor would hold it
		// to the old size. The limits take effect with the commit below.
		WriteSizeLimits(w);
		if (w.toplevel != nullptr || w.decorated != nullptr)
			wl_surface_commit(w.surface);
	});
}

status_t WaylandDisplay::SetSizeLimits(WindowHandle handle, int32 minWidth, int32 maxWidth,
	int32 minHeight, int32 maxHeight)
{
	return ChangeSizeLimits(handle, minWidth, maxWidth, minHeight, maxHeight,
		[this](Window& w) { WriteSizeLimits(w); });
}

status_t WaylandDisplay::Show(WindowHandle handle)
{
	return QueueFor(handle, [this](Window& w) {
		// Tested on the display's thread, so two calls in a row map the window once; a second
		// toplevel on one surface is a protocol error.
		if (w.shown)
			return;
		w.shown = true;
		MapToplevel(w);
	});
}

status_t WaylandDisplay::Hide(WindowHandle handle)
{
	return QueueFor(handle, [this](Window& w) {
		if (!w.shown)
			return;
		w.shown = false;
		UnmapToplevel(w);
	});
}

// Works in two steps: it asks the compositor for a token, and the token's answer activates the
// window. Before the first configure the wish is only noted, and FinishConfigure calls again.
status_t WaylandDisplay::Activate(WindowHandle handle)
{
	return QueueFor(handle, [this](Window& w) {
		if (!w.configured) {
			w.activateWhenShown = true;
			return;
		}
		if (fGlobals->activation == nullptr)
			return;
		static const xdg_activation_token_v1_listener kTokenListener = {
			[](void* data, xdg_activation_token_v1* token, const char* text) {
				auto* self = static_cast<WaylandDisplay*>(data);
				// The window asked for may have gone meanwhile: find it again.
				for (auto& [s, window] : self->fSurfaces) {
					// A window hidden since the request is no longer configured and is not
					// activated.
					if (window->activationToken == token && window->configured)
						xdg_activation_v1_activate(self->fGlobals->activation, text,
							window->surface);
					if (window->activationToken == token)
						window->activationToken = nullptr;
				}
				// The token is used up by its answer and is destroyed even if its window is gone.
				xdg_activation_token_v1_destroy(token);
			},
		};
		if (w.activationToken != nullptr)
			return;  // one request at a time: its answer activates the window
		w.activationToken = xdg_activation_v1_get_activation_token(fGlobals->activation);
		xdg_activation_token_v1_add_listener(w.activationToken, &kTokenListener, this);
		xdg_activation_token_v1_set_surface(w.activationToken, w.surface);
		// No input serial: Activate answers another start of the program, not an event of
		// this one, and a compositor refuses a token whose serial is not the latest.
		if (!fAppId.empty())
			xdg_activation_token_v1_set_app_id(w.activationToken, fAppId.c_str());
		// The surface and the app id must be set before this commit, which sends the request off.
		xdg_activation_token_v1_commit(w.activationToken);
	});
}

// The icon is not used; the result only tells whether the handle is known.
status_t WaylandDisplay::SetIcon(WindowHandle handle, const uint32*, int32, int32)
{
	return Find(handle) ? B_OK : B_BAD_VALUE;
}

status_t WaylandDisplay::SetTransientFor(WindowHandle handle, WindowHandle parent)
{
	// The parent's handle is not checked here: WriteParent looks it up when the queued change
	// runs.
	return ChangeAndQueue(
		handle, [&](Window& w) { w.parent = parent; }, [this](Window& w) { WriteParent(w); });
}

status_t WaylandDisplay::Present(WindowHandle handle, const uint8* pixels, int32 stride,
	int32 width, int32 height, const std::vector<IntRect>& dirty)
{
	return PresentToBuffer(handle, pixels, stride, width, height, dirty);
}

}  // namespace kit
