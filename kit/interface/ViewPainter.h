// Kit-internal: paints one view's primitives into a window's buffer, in the view's
// coordinates, with the view's colours, pen, font and drawing mode, clipped to a region.
#pragma once

#include <cairo.h>

#include "kit/interface/GraphicsDefs.h"
#include "kit/support/Rect.h"

class BBitmap;
namespace kit {
struct BitmapDetail;
}
class BView;

namespace kit {

class ViewPainter {
public:
	/// origin: the view's left-top in the surface; clip: window coordinates (not owned).
	ViewPainter(cairo_surface_t* surface, const BView& view, BPoint origin,
		const cairo_region_t* clip);
	~ViewPainter();
	ViewPainter(const ViewPainter&) = delete;
	ViewPainter& operator=(const ViewPainter&) = delete;

	/// Fills the whole clip with a colour (the view colour before Draw).
	void FillClip(rgb_color color);
	void FillRect(BRect rect, const pattern& p);
	void StrokeRect(BRect rect, const pattern& p);
	void FillTriangle(BPoint p1, BPoint p2, BPoint p3, const pattern& p);
	void StrokeLine(BPoint start, BPoint end, const pattern& p);
	void FillEllipse(BRect rect, const pattern& p);
	void StrokeEllipse(BRect rect, const pattern& p);
	void FillRoundRect(BRect rect, float xRadius, float yRadius, const pattern& p);
	void StrokeRoundRect(BRect rect, float xRadius, float yRadius, const pattern& p);
	/// Returns the advance in pixels.
	float DrawString(const char* text, int32 length, BPoint baseline);
	/// Draws the picture's detail into dest where the screen has more pixels to the unit;
	/// false (nothing drawn) where it has not.
	bool DrawDetail(const BitmapDetail& detail, BRect dest);
	void DrawBitmap(const BBitmap& bitmap, BRect source, BRect dest);

private:
	/// Sets the source for a pattern; false when nothing would be drawn.
	bool SetSource(const pattern& p);
	void Fill();
	void RoundRectPath(BRect rect, float xRadius, float yRadius, float inset);
	/// Adds the ellipse that fills the box (in device pixels) to the path.
	void EllipsePath(double left, double top, double right, double bottom);

	const BView& fView;
	cairo_t* fCairo;
};

/// Rounds a coordinate to the whole pixel it names.
inline double Pixel(float v)
{
	return __builtin_floor(double(v) + 0.5);
}

}  // namespace kit
