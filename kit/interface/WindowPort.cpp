/*
 * Connects a window to the display in both directions. Display events are packed into messages and
 * posted to the window's looper, while painted pixels go from a memory buffer to the display.
 * Areas to redraw gather in fInvalid until TakeInvalid hands them over; painted areas reach fDrawn
 * through PaintDirect or as the extra region given to Present, which sends them and empties
 * fDrawn. Both regions are in logical units and the buffer is in device pixels, with fFactor
 * linking the two. ResizeBuffer can leave no buffer when memory runs out, so painting and
 * presenting check for one first.
 */
#include "kit/interface/WindowPort.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "kit/app/Looper.h"
#include "kit/app/Message.h"
#include "kit/display/Display.h"
#include "kit/interface/ApplicationIcon.h"
#include "kit/interface/Bitmap.h"
#include "kit/interface/View.h"
#include "kit/interface/ViewPainter.h"
#include "kit/interface/Window.h"

namespace kit {

// Runs on the display's thread: it only posts, which never blocks.
class WindowPort::Sink final : public WindowEventSink {
public:
	explicit Sink(BLooper* looper) : fLooper(looper) {}

	void MouseDown(BPoint where, uint32 buttons, int32 clicks, uint32 modifiers) override
	{
		BMessage message(B_MOUSE_DOWN);
		message.AddPoint("where", where);
		message.AddInt32("buttons", int32(buttons));
		message.AddInt32("clicks", clicks);
		message.AddInt32("modifiers", int32(modifiers));
		Post(message);
	}
	void MouseUp(BPoint where, uint32 buttons, uint32 modifiers) override
	{
		BMessage message(B_MOUSE_UP);
		message.AddPoint("where", where);
		message.AddInt32("buttons", int32(buttons));
		message.AddInt32("modifiers", int32(modifiers));
		Post(message);
	}
	void MouseMoved(BPoint where, uint32 transit, uint32 buttons, uint32 modifiers) override
	{
		PostMoved(where, transit, buttons, modifiers);
	}
	void Entered(BPoint where, uint32 buttons) override
	{
		// Entering and leaving travel as B_MOUSE_MOVED and differ from a plain move only in
		// "transit". The event brings no modifiers, so 0 is sent.
		PostMoved(where, kTransitEntered, buttons, 0);
	}
	void Exited(BPoint where, uint32 buttons) override
	{
		PostMoved(where, kTransitExited, buttons, 0);
	}
	void Wheel(float dx, float dy, uint32 modifiers) override
	{
		BMessage message(B_MOUSE_WHEEL_CHANGED);
		message.AddFloat("be:wheel_delta_x", dx);
		message.AddFloat("be:wheel_delta_y", dy);
		message.AddInt32("modifiers", int32(modifiers));
		Post(message);
	}
	void KeyDown(const char* bytes, int32 keyCode, uint32 modifiers, int32 rawChar) override
	{
		PostKey(B_KEY_DOWN, bytes, keyCode, modifiers, rawChar);
	}
	void KeyUp(const char* bytes, int32 keyCode, uint32 modifiers, int32 rawChar) override
	{
		PostKey(B_KEY_UP, bytes, keyCode, modifiers, rawChar);
	}
	void ScaleChanged(DisplayScale scale) override
	{
		BMessage message(kMsgScaleChanged);
		message.AddInt32("scale", scale.scale);
		message.AddDouble("fraction", scale.fraction);
		message.AddDouble("textScale", scale.textScale);
		// Posted directly rather than through Post, so this message carries no "when".
		fLooper->PostMessage(&message);
	}
	void CloseRequested() override
	{
		// Closes nothing itself: the request waits in the looper's queue like any other message.
		BMessage message(B_QUIT_REQUESTED);
		Post(message);
	}
	void FrameChanged(BRect frame) override
	{
		BMessage message(kMsgFrameChanged);
		message.AddRect("frame", frame);
		Post(message);
	}
	void Activated(bool active) override
	{
		BMessage message(B_WINDOW_ACTIVATED);
		message.AddBool("active", active);
		Post(message);
	}
	void Dropped(std::vector<std::string> paths, BPoint where, BPoint screenPoint) override
	{
		BMessage message(kMsgDropped);
		// Adding under one name repeatedly builds an array, so the paths keep their order and a
		// receiver reads them by index.
		for (const std::string& path : paths)
			message.AddString("path", path);
		message.AddPoint("where", where);
		message.AddPoint("screen", screenPoint);
		Post(message);
	}

private:
	void Post(BMessage& message)
	{
		// The time is taken when the event is posted, not when it is handled, so a busy window
		// still sees the true spacing between events.
		message.AddInt64("when", system_time());
		fLooper->PostMessage(&message);
	}
	void PostMoved(BPoint where, uint32 transit, uint32 buttons, uint32 modifiers)
	{
		BMessage message(B_MOUSE_MOVED);
		message.AddPoint("where", where);
		message.AddInt32("buttons", int32(buttons));
		message.AddInt32("transit", int32(transit));
		message.AddInt32("modifiers", int32(modifiers));
		Post(message);
	}
	void PostKey(uint32 what, const char* bytes, int32 keyCode, uint32 modifiers, int32 rawChar)
	{
		BMessage message(what);
		// A null string becomes an empty one, so both fields are present in every key message.
		// "byte" holds only the first byte of a longer sequence, and as an int8 it is negative for
		// bytes above 127.
		message.AddString("bytes", bytes != nullptr ? bytes : "");
		message.AddInt8("byte", bytes != nullptr ? int8(bytes[0]) : 0);
		message.AddInt32("key", keyCode);
		message.AddInt32("modifiers", int32(modifiers));
		message.AddInt32("raw_char", rawChar);
		Post(message);
	}

	// Borrowed, not owned: it is the window that the port was made for.
	BLooper* fLooper;
};

// Edges are inclusive, hence the + 1: BRect(0, 0, 299, 199) gives {0, 0, 300, 200}. An invalid
// rectangle gives an empty one, which callers test by its width and height.
cairo_rectangle_int_t PixelRect(BRect r)
{
	if (!r.IsValid())
		return {0, 0, 0, 0};
	int l = int(Pixel(r.left)), t = int(Pixel(r.top));
	int w = int(Pixel(r.right)) - l + 1, h = int(Pixel(r.bottom)) - t + 1;
	return {l, t, std::max(0, w), std::max(0, h)};
}

WindowPort::WindowPort(BWindow* window, const WindowParams& params)
	: fDisplay(&kit::Display::Get()),
	  fSink(std::make_unique<Sink>(window)),
	  fInvalid(cairo_region_create()),
	  fDrawn(cairo_region_create())
{
	// The caller's params are const, so the sink is set in a copy. The sink has to exist before
	// CreateWindow, which is given the pointer to it.
	WindowParams withSink = params;
	withSink.sink = fSink.get();
	fHandle = fDisplay->CreateWindow(withSink);
	DisplayScale scale = fDisplay->Scale(fHandle);
	// The scale has to be known before ResizeBuffer below, which turns the logical size into
	// device pixels with fFactor.
	fScale = std::max<int32>(1, scale.scale);
	fFactor = scale.Factor();
	SetDetailScale(fScale);
	// The window's views are measured at the desktop's text size as it is now; when it
	// changes, the window has them laid out again.
	SetTextScale(scale.textScale);
	fTextScale = TextScale();
	ResizeBuffer(params.frame.width, params.frame.height);

	// The window manager shows the program's own icon for every window it opens.
	std::vector<uint32> icon;
	int32 iconWidth, iconHeight;
	if (kit::GetApplicationIcon(&icon, &iconWidth, &iconHeight) == B_OK)
		fDisplay->SetIcon(fHandle, icon.data(), iconWidth, iconHeight);
}

WindowPort::~WindowPort()
{
	Close();
}

// Can be called more than once, and the destructor calls it again. The handle is cleared before
// the window is destroyed, so a repeated call does nothing and Present sends nothing more. From
// the destructor it runs while fSink still exists, since members go only after the body.
void WindowPort::Close()
{
	if (fHandle != 0) {
		WindowHandle handle = fHandle;
		fHandle = 0;
		fDisplay->DestroyWindow(handle);
	}
}

namespace {

// Cairo identifies user data by the key's address, so the content does not matter, but the object
// must outlive the surfaces that use it.
const cairo_user_data_key_t kPixelsKey = {};

}  // namespace

// Both values are compared because the factor can change while the whole scale stays the same. The
// text scale is not handled here; a change in that alone returns false.
bool WindowPort::SetScale(DisplayScale scale)
{
	int32 whole = std::max<int32>(1, scale.scale);
	double factor = scale.Factor();
	if (whole == fScale && factor == fFactor)
		return false;
	fScale = whole;
	fFactor = factor;
	SetDetailScale(fScale);
	int32 width = fLogicalWidth, height = fLogicalHeight;
	// The logical size is unchanged, so ResizeBuffer would return early and leave the buffer at
	// the old factor. Zeroing the fields forces it to rebuild.
	fLogicalWidth = fLogicalHeight = 0;
	ResizeBuffer(width, height);
	return true;
}

void WindowPort::ResizeBuffer(int32 logicalWidth, int32 logicalHeight)
{
	logicalWidth = std::max<int32>(1, logicalWidth);
	logicalHeight = std::max<int32>(1, logicalHeight);
	// Testing fBuffer as well lets a call with the same size try again after a failed allocation.
	if (fBuffer && fLogicalWidth == logicalWidth && fLogicalHeight == logicalHeight)
		return;
	fLogicalWidth = logicalWidth;
	fLogicalHeight = logicalHeight;
	const int32 width = DeviceLength(logicalWidth, fFactor);
	const int32 height = DeviceLength(logicalHeight, fFactor);
	const int32 stride = cairo_format_stride_for_width(CAIRO_FORMAT_ARGB32, width);
	if (fBuffer && cairo_surface_get_reference_count(fBuffer.get()) > 1) {
		// Someone still draws on the old surface: it keeps its pixels until it goes, and
		// this buffer goes on from a copy of them.
		const size_t size = size_t(fStride) * size_t(fHeight);
		std::unique_ptr<uint8, decltype(&std::free)> copy(static_cast<uint8*>(std::malloc(size)),
			&std::free);
		if (copy)
			std::memcpy(copy.get(), fPixels.get(), size);
		// Should cairo have no room for the tie, the old pixels stay allocated rather than
		// freed under the surface.
		static_cast<void>(
			cairo_surface_set_user_data(fBuffer.get(), &kPixelsKey, fPixels.release(), &std::free));
		// The old block now belongs to the old surface, so fPixels takes the copy. Without a copy
		// the sizes drop to 0, no rows are kept, and realloc below gets null and allocates a new
		// block.
		fPixels = std::move(copy);
		if (!fPixels)
			fWidth = fHeight = fStride = 0;
	}
	// The surface only borrows the pixels, and realloc may move them, so our reference goes first.
	fBuffer.reset();
	// The pixels are resized in place: a window that grows by a row of views keeps its
	// rows where they are, and the allocator can extend the block without a second copy
	// of a large window.
	const int32 keepRows = std::min(fHeight, height);
	const size_t keepBytes = size_t(std::min(fWidth, width)) * 4;
	uint8* pixels = fPixels.get();
	// Narrower rows are packed before realloc, which may cut off the block's tail. Going from
	// stride 1800 to 1200, row 1 moves from byte 1800 to 1200. Each row moves towards the start,
	// so working from the top never overwrites a row still to be moved.
	if (stride <= fStride) {
		for (int32 row = 0; row < keepRows; row++)
			std::memmove(pixels + size_t(row) * stride, pixels + size_t(row) * fStride, keepBytes);
	}
	pixels = static_cast<uint8*>(std::realloc(fPixels.get(), size_t(stride) * size_t(height)));
	// A failed realloc leaves the old block allocated, so it is freed here and the sizes are
	// cleared to match.
	if (pixels == nullptr) {
		fPixels.reset();
		fWidth = fHeight = fStride = 0;
		return;
	}
	static_cast<void>(fPixels.release());  // realloc has taken the old block
	fPixels.reset(pixels);
	// Wider rows need the larger block first, and then move from the bottom up. Going from stride
	// 1200 to 1800, row 1 lands on bytes 1800 to 2999, which would destroy row 2 at 2400 if that
	// had not moved already.
	if (stride > fStride) {
		for (int32 row = keepRows; row-- > 0;)
			std::memmove(pixels + size_t(row) * stride, pixels + size_t(row) * fStride, keepBytes);
	}
	// White where nothing was.
	for (int32 row = 0; row < height; row++) {
		// Kept rows are filled only to the right of their old pixels, new rows from the start.
		// Bytes of 0xff make opaque white in ARGB32.
		const size_t from = row < keepRows ? keepBytes : 0;
		std::memset(pixels + size_t(row) * stride + from, 0xff, size_t(width) * 4 - from);
	}
	fWidth = width;
	fHeight = height;
	fStride = stride;
	fBuffer.reset(
		cairo_image_surface_create_for_data(pixels, CAIRO_FORMAT_ARGB32, width, height, stride));
	cairo_surface_set_device_scale(fBuffer.get(), fFactor, fFactor);
}

void WindowPort::AddInvalid(const cairo_rectangle_int_t& rect)
{
	if (rect.width > 0 && rect.height > 0)
		cairo_region_union_rectangle(fInvalid.get(), &rect);
}

bool WindowPort::HasPending() const
{
	// Covers both stages: areas still to be drawn, and areas drawn but not yet sent.
	return !cairo_region_is_empty(fInvalid.get()) || !cairo_region_is_empty(fDrawn.get());
}

RegionPtr WindowPort::TakeInvalid()
{
	RegionPtr taken = std::move(fInvalid);
	// A new region is put in place at once, because AddInvalid needs one. Areas invalidated while
	// the taken region is being drawn collect here for the next round.
	fInvalid.reset(cairo_region_create());
	return taken;
}

void WindowPort::Present(const cairo_region_t* extra)
{
	// Merged before the early return, so without a buffer the area stays recorded in fDrawn for a
	// later call.
	if (extra != nullptr)
		cairo_region_union(fDrawn.get(), extra);
	if (cairo_region_is_empty(fDrawn.get()) || !fBuffer)
		return;
	int32 width = cairo_image_surface_get_width(fBuffer.get());
	int32 height = cairo_image_surface_get_height(fBuffer.get());
	cairo_rectangle_int_t all{0, 0, fLogicalWidth, fLogicalHeight};
	// Parts outside the content are dropped. If nothing remains, count is 0 and dirty stays empty.
	cairo_region_intersect_rectangle(fDrawn.get(), &all);
	std::vector<IntRect> dirty;
	int count = cairo_region_num_rectangles(fDrawn.get());
	// Many small pieces cost more to send than their bounding box. The region is in
	// logical units, the display takes device pixels: every one a piece touches.
	const auto toDevice = [&](const cairo_rectangle_int_t& r) {
		int32 left, right, top, bottom;
		DeviceSpan(r.x, r.width, fFactor, left, right);
		DeviceSpan(r.y, r.height, fFactor, top, bottom);
		// Rounding outwards to whole device pixels could pass the buffer's last column or row, so
		// the far edges are capped.
		right = std::min(right, width);
		bottom = std::min(bottom, height);
		return IntRect{left, top, right - left, bottom - top};
	};
	// 32 pieces are still sent one by one; 33 go as a single box.
	if (count > 32) {
		cairo_rectangle_int_t box;
		cairo_region_get_extents(fDrawn.get(), &box);
		dirty.push_back(toDevice(box));
	} else {
		for (int i = 0; i < count; i++) {
			cairo_rectangle_int_t r;
			cairo_region_get_rectangle(fDrawn.get(), i, &r);
			dirty.push_back(toDevice(r));
		}
	}
	// Emptied before the handle is checked, so areas do not pile up once the display window is
	// closed.
	fDrawn.reset(cairo_region_create());
	if (fHandle == 0 || dirty.empty())
		return;
	// Cairo requires a flush before the surface's pixels are read directly, as the display does
	// next.
	cairo_surface_flush(fBuffer.get());
	fDisplay->Present(fHandle, cairo_image_surface_get_data(fBuffer.get()),
		cairo_image_surface_get_stride(fBuffer.get()), width, height, dirty);
}

// The result is never null: a detached, hidden or fully clipped view gets an empty region.
RegionPtr WindowPort::ViewRegion(const BView& view, const cairo_region_t* limit)
{
	RegionPtr region(cairo_region_create());
	if (view.Window() == nullptr || view.IsHidden())
		return region;
	cairo_rectangle_int_t visible = PixelRect(view.kit_VisibleInWindow());
	if (visible.width <= 0 || visible.height <= 0)
		return region;
	cairo_region_union_rectangle(region.get(), &visible);
	if (limit != nullptr)
		cairo_region_intersect(region.get(), limit);
	for (const BView* child : view.kit_Children()) {
		// A transparent child lets its parent show through, so the parent must paint beneath it
		// and its area is not cut out.
		if (child->IsHidden() || child->ViewColor() == B_TRANSPARENT_COLOR)
			continue;
		cairo_rectangle_int_t r = PixelRect(child->kit_ConvertToWindow(child->Bounds()));
		if (r.width > 0 && r.height > 0)
			cairo_region_subtract_rectangle(region.get(), &r);
	}
	return region;
}

// Paint is not called when there is no buffer or the view has nothing visible. Nothing is sent
// here; the area waits in fDrawn for the next Present.
void WindowPort::PaintDirect(const BView& view, const std::function<void(ViewPainter&)>& paint)
{
	if (!fBuffer)
		return;
	RegionPtr region = ViewRegion(view, nullptr);
	if (cairo_region_is_empty(region.get()))
		return;
	{
		ViewPainter painter(fBuffer.get(), view, view.kit_ConvertToWindow(B_ORIGIN), region.get());
		paint(painter);
	}
	// The whole paintable region is marked, since what paint really touched is not tracked.
	cairo_region_union(fDrawn.get(), region.get());
}

}  // namespace kit
