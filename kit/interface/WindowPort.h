// Kit-internal: a window's side of the display: its display window, the event sink that
// turns display events into messages, the buffer the views draw into, and the regions
// waiting to be drawn and shown.
#pragma once

#include <cairo.h>

#include <atomic>
#include <cstdlib>
#include <functional>
#include <memory>

#include "kit/display/DisplayBackend.h"
#include "kit/support/Rect.h"

class BLooper;
class BView;
class BWindow;

namespace kit {

class ViewPainter;

/// Kit-internal message codes between the sink and the window.
enum : uint32 {
	kMsgWindowUpdate = 0x5f6b5550,  // '_kUP': a turn to draw what is pending
	kMsgFrameChanged = 0x5f6b4652,  // '_kFR': "frame" (BRect, screen)
	kMsgDropped = 0x5f6b4452,  // '_kDR': "path" (raw bytes, repeated), "where", "screen"
	kMsgIdleProbe = 0x5f6b4944,  // '_kID': "probe" (int64), answered after drawing
	kMsgScaleChanged = 0x5f6b5343,  // '_kSC': "scale" (int32), "fraction" and "textScale" (double)
};

/// Deletes a cairo object through its destroy function.
struct CairoSurfaceDeleter {
	void operator()(cairo_surface_t* s) const { cairo_surface_destroy(s); }
};
struct CairoRegionDeleter {
	void operator()(cairo_region_t* r) const { cairo_region_destroy(r); }
};
typedef std::unique_ptr<cairo_surface_t, CairoSurfaceDeleter> SurfacePtr;
typedef std::unique_ptr<cairo_region_t, CairoRegionDeleter> RegionPtr;

/// The pixels of a view's frame in window coordinates, edges rounded to whole pixels.
cairo_rectangle_int_t PixelRect(BRect windowRect);

class WindowPort {
public:
	/// Makes the display window (hidden) for window, posting its events to it.
	WindowPort(BWindow* window, const WindowParams& params);
	/// Closes the display window.
	~WindowPort();
	WindowPort(const WindowPort&) = delete;
	WindowPort& operator=(const WindowPort&) = delete;

	DisplayBackend& Display() const { return *fDisplay; }
	/// 0 when the display could not make the window.
	WindowHandle Handle() const { return fHandle; }
	/// Takes the display window away; no event comes after it returns.
	void Close();

	/// A buffer of the content's size in logical units (white at first), with Factor()
	/// device pixels to the unit; the old pixels are kept where they fit.
	void ResizeBuffer(int32 width, int32 height);
	/// Drawn on in logical units: the surface's device scale maps them onto its pixels.
	cairo_surface_t* Buffer() const { return fBuffer.get(); }
	/// Whole device pixels to the unit, for pictures enlarged by whole factors only.
	int32 Scale() const { return fScale; }
	/// Device pixels to the unit, whole or not: the buffer's own scale.
	double Factor() const { return fFactor; }
	/// Takes the display's new scale: the buffer is made again at it (the caller redraws).
	/// False when the scale was the buffer's already.
	bool SetScale(DisplayScale scale);
	/// The text scale (kit::TextScale) the window's views were last laid out at: the
	/// display's when the window was made, then whatever the window set.
	double LaidOutTextScale() const { return fTextScale; }
	void SetLaidOutTextScale(double scale) { fTextScale = scale; }

	/// Areas (window coordinates) to redraw.
	void AddInvalid(const cairo_rectangle_int_t& rect);
	bool HasPending() const;
	/// Takes the invalid region (empty afterwards).
	RegionPtr TakeInvalid();
	/// Shows what was drawn since the last call, plus extra.
	void Present(const cairo_region_t* extra);

	/// What view may paint: its visible part in window coordinates (clipped by every
	/// ancestor), without its shown opaque children; intersected with limit if given.
	static RegionPtr ViewRegion(const BView& view, const cairo_region_t* limit);
	/// Runs paint on a painter for the view outside Draw and marks what it may have
	/// touched for showing.
	void PaintDirect(const BView& view, const std::function<void(ViewPainter&)>& paint);

	/// Set while an update message is queued, so that only one is.
	std::atomic<bool> fUpdateQueued{false};

private:
	class Sink;

	DisplayBackend* fDisplay;
	std::unique_ptr<Sink> fSink;
	WindowHandle fHandle = 0;
	// The buffer's pixels, which fBuffer only borrows: declared first, so freed last.
	std::unique_ptr<uint8, decltype(&std::free)> fPixels{nullptr, &std::free};
	int32 fWidth = 0, fHeight = 0, fStride = 0;  // device pixels
	int32 fLogicalWidth = 0, fLogicalHeight = 0;
	int32 fScale = 1;
	double fFactor = 1;
	double fTextScale = 1;
	SurfacePtr fBuffer;
	RegionPtr fInvalid;
	RegionPtr fDrawn;
};

}  // namespace kit
