// The Wayland display's windows framed on the client's side, through libdecor: where
// the compositor draws no title bar itself, libdecor's plugin draws one with its
// buttons around the window's surface, and turns its configure events into content
// sizes.
#include <libdecor.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "kit/display/WaylandDisplayShared.h"

namespace kit {

namespace {

// Chooses between compositor-drawn and libdecor-drawn frames, and runs the second kind.
// InitClientFrames makes the libdecor context; while that exists, MapToplevel hands each window to
// MapFramed, which wraps its surface in a frame. libdecor then calls back with the display as
// data, and ForFrame finds the window again. A configure is clamped to the window's limits,
// committed back to libdecor and finished by the code the plain xdg-shell path uses. Fields shared
// between threads are copied out under fLock before libdecor is called.
void OnDecorationsError(libdecor*, libdecor_error, const char* message)
{
	// The windows stay, without the frame.
	std::fprintf(stderr, "window frames: %s\n", message);
}

libdecor_interface kDecorationsInterface = {OnDecorationsError};

}  // namespace

// An empty variable counts as unset, but any text forces client frames: "0" does so just as "1"
// does.
bool WaylandDisplay::WantsClientFrames(bool compositorFrames, const char* forced)
{
	return !compositorFrames || (forced != nullptr && *forced != '\0');
}

void WaylandDisplay::InitClientFrames()
{
	// Returning here leaves decorations null, which is how MapToplevel knows to take the plain
	// xdg-shell path.
	if (!WantsClientFrames(fGlobals->decorationManager != nullptr,
			std::getenv("LIBDECOR_FORCE_CSD")))
		return;
	fGlobals->decorations = libdecor_new(fDisplay, &kDecorationsInterface);
}

// The returned pointer keeps the window alive for the length of a callback. It is null when no
// window in fSurfaces holds the frame.
std::shared_ptr<WaylandDisplay::Window> WaylandDisplay::ForFrame(libdecor_frame* frame)
{
	for (auto& [surface, window] : fSurfaces) {
		if (window->decorated == frame)
			return window;
	}
	return nullptr;
}

void WaylandDisplay::MapFramed(Window& w)
{
	static libdecor_frame_interface kFrameInterface = {
		// configure
		[](libdecor_frame* frame, libdecor_configuration* configuration, void* data) {
			auto* self = static_cast<WaylandDisplay*>(data);
			if (std::shared_ptr<Window> window = self->ForFrame(frame))
				self->OnFramedConfigure(window, configuration);
		},
		// close
		[](libdecor_frame* frame, void* data) {
			auto* self = static_cast<WaylandDisplay*>(data);
			if (std::shared_ptr<Window> window = self->ForFrame(frame))
				self->Deliver(window, [](WindowEventSink& sink) { sink.CloseRequested(); });
		},
		// commit: the frame's parts changed and go out with the window's surface
		[](libdecor_frame* frame, void* data) {
			auto* self = static_cast<WaylandDisplay*>(data);
			if (std::shared_ptr<Window> window = self->ForFrame(frame))
				wl_surface_commit(window->surface);
		},
		// dismiss_popup: the windows open none
		[](libdecor_frame*, const char*, void*) {},
	};
	// This must be set before the limits and the parent are written, since WriteSizeLimits and
	// WriteParent pick their libdecor branch by it.
	w.decorated = libdecor_decorate(fGlobals->decorations, w.surface, &kFrameInterface, this);
	std::string title;
	{
		std::lock_guard<std::mutex> lock(fLock);
		title = w.title;
	}
	libdecor_frame_set_title(w.decorated, title.c_str());
	if (!fAppId.empty())
		libdecor_frame_set_app_id(w.decorated, fAppId.c_str());
	WriteSizeLimits(w);
	WriteParent(w);
	// The next configure then counts as the first one, which always reports the frame and repaints
	// the whole buffer.
	w.configured = false;
	libdecor_frame_map(w.decorated);
}

void WaylandDisplay::UnmapFramed(Window& w)
{
	// UnmapToplevel calls this for plain windows too, so a null frame is normal.
	if (w.decorated != nullptr)
		libdecor_frame_unref(w.decorated);
	w.decorated = nullptr;
}

void WaylandDisplay::OnFramedConfigure(const std::shared_ptr<Window>& window,
	libdecor_configuration* configuration)
{
	Window& w = *window;
	int width = 0, height = 0;
	if (!libdecor_configuration_get_content_size(configuration, w.decorated, &width, &height))
		width = height = 0;  // the window chooses
	// The xdg_toplevel listener fills the same two fields, so TakeConfiguredSize serves both
	// paths.
	w.configuredWidth = width;
	w.configuredHeight = height;
	bool first = !w.configured;
	w.configured = true;
	IntRect frame;
	bool changed = TakeConfiguredSize(w, frame);
	// The state carries the clamped size, not the one asked for: 300x200 with a minimum width of
	// 400 is committed as 400x200.
	libdecor_state* state = libdecor_state_new(frame.width, frame.height);
	libdecor_frame_commit(w.decorated, state, configuration);
	libdecor_state_free(state);
	FinishConfigure(window, first, changed, frame);
}

void WaylandDisplay::WriteFramedSizeLimits(Window& w)
{
	IntRect frame;
	int32 minWidth, maxWidth, minHeight, maxHeight;
	Resizable resizable;
	{
		std::lock_guard<std::mutex> lock(fLock);
		frame = w.frame;
		minWidth = w.minWidth;
		maxWidth = w.maxWidth;
		minHeight = w.minHeight;
		maxHeight = w.maxHeight;
		resizable = w.resizable;
	}
	const auto canResize =
		libdecor_capabilities(LIBDECOR_ACTION_RESIZE | LIBDECOR_ACTION_FULLSCREEN);
	if (resizable == Resizable::kNo) {
		// Equal limits pin the size: a fixed 640x480 window gets 640x480 as both minimum and
		// maximum.
		libdecor_frame_set_min_content_size(w.decorated, frame.width, frame.height);
		libdecor_frame_set_max_content_size(w.decorated, frame.width, frame.height);
		libdecor_frame_unset_capabilities(w.decorated, canResize);
	} else {
		// Zero stands for no limit, and negative values are turned into it.
		libdecor_frame_set_min_content_size(w.decorated, std::max(0, minWidth),
			std::max(0, minHeight));
		libdecor_frame_set_max_content_size(w.decorated, std::max(0, maxWidth),
			std::max(0, maxHeight));
		libdecor_frame_set_capabilities(w.decorated, canResize);
	}
	// The limits and the frame's size take effect with a commit of a state.
	if (w.configured) {
		// The null configuration marks a change from the window's side, not the answer to a
		// configure.
		libdecor_state* state = libdecor_state_new(frame.width, frame.height);
		libdecor_frame_commit(w.decorated, state, nullptr);
		libdecor_state_free(state);
	}
}

void WaylandDisplay::WriteFramedParent(Window& w, Window* parent)
{
	// A parent without a libdecor frame counts as no parent, and the old relation is cleared on
	// the toplevel itself.
	if (parent != nullptr && parent->decorated != nullptr)
		libdecor_frame_set_parent(w.decorated, parent->decorated);
	else if (xdg_toplevel* toplevel = libdecor_frame_get_xdg_toplevel(w.decorated))
		xdg_toplevel_set_parent(toplevel, nullptr);
}

void WaylandDisplay::WriteFramedTitle(Window& w, const std::string& title)
{
	libdecor_frame_set_title(w.decorated, title.c_str());
}

void WaylandDisplay::EndClientFrames()
{
	if (fGlobals->decorations != nullptr)
		libdecor_unref(fGlobals->decorations);
	fGlobals->decorations = nullptr;
}

}  // namespace kit
