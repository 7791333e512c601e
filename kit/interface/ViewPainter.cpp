/*
 * Carries out a view's drawing calls with cairo on a given surface. The constructor clips the
 * context to a region in surface coordinates and then moves the origin to the view's left-top, so
 * later calls use the view's own coordinates. A shape method asks SetSource to load the colour or
 * pattern from the view's current state, builds a path and fills or strokes it; when SetSource
 * returns false nothing is drawn. The context is shared by all calls and starts without
 * antialiasing, so curves and text switch it on between a save and a restore. Bitmaps are first
 * turned into temporary cairo images.
 */
#include "kit/interface/ViewPainter.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "kit/interface/Bitmap.h"
#include "kit/interface/ColorMap.h"
#include "kit/interface/FontPango.h"
#include "kit/interface/View.h"

namespace kit {

namespace {

void SetColor(cairo_t* cr, rgb_color c, bool useAlpha)
{
	// Outside B_OP_ALPHA the colour's own alpha is ignored and it paints opaque.
	cairo_set_source_rgba(cr, c.red / 255.0, c.green / 255.0, c.blue / 255.0,
		useAlpha ? c.alpha / 255.0 : 1.0);
}

// A B_RGB32/B_RGBA32/B_CMAP8 bitmap as a premultiplied cairo image.
cairo_surface_t* BitmapSurface(const BBitmap& bitmap, drawing_mode mode, rgb_color low)
{
	int32 width = bitmap.Width(), height = bitmap.Height();
	cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
	// On failure cairo returns a surface in an error state, not null. It is passed on as it is:
	// the caller checks the status and destroys the surface in both cases.
	if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS)
		return surface;
	// Cairo requires a flush before its pixels are touched directly and a mark_dirty afterwards.
	cairo_surface_flush(surface);
	uint8* out = cairo_image_surface_get_data(surface);
	int stride = cairo_image_surface_get_stride(surface);
	const uint8* in = static_cast<const uint8*>(bitmap.Bits());
	bool transparentShows = mode == B_OP_OVER || mode == B_OP_ALPHA;
	// Cairo's ARGB32 holds colours already multiplied by alpha. Adding 127 rounds to the nearest
	// value: 101 at alpha 128 is 50.7 and becomes 51. Alpha 255 leaves a colour unchanged.
	auto premultiply = [](uint32 a, uint32 r, uint32 g, uint32 b) {
		return (a << 24) | (((r * a + 127) / 255) << 16) | (((g * a + 127) / 255) << 8)
			| ((b * a + 127) / 255);
	};
	for (int32 y = 0; y < height; y++) {
		// The two images may pad their rows differently, so each is stepped by its own row length.
		// The size_t cast keeps the product from overflowing an int.
		const uint8* row = in + size_t(y) * bitmap.BytesPerRow();
		uint32* dst = reinterpret_cast<uint32*>(out + size_t(y) * stride);
		for (int32 x = 0; x < width; x++) {
			uint32 pixel;
			switch (bitmap.ColorSpace()) {
				case B_CMAP8: {
					uint8 index = row[x];
					if (index == B_TRANSPARENT_MAGIC_CMAP8) {
						pixel =
							transparentShows ? 0 : premultiply(255, low.red, low.green, low.blue);
					} else {
						rgb_color c = color_for_index(index);
						pixel = premultiply(255, c.red, c.green, c.blue);
					}
					break;
				}
				case B_GRAY8: pixel = premultiply(255, row[x], row[x], row[x]); break;
				default: {
					// Four bytes a pixel, in the order blue, green, red, alpha. The word is put
					// together byte by byte, so the comparison below doesn't depend on the
					// machine's byte order.
					const uint8* p = row + size_t(x) * 4;
					uint32 word = uint32(p[0]) | (uint32(p[1]) << 8) | (uint32(p[2]) << 16)
						| (uint32(p[3]) << 24);
					// Only B_RGBA32 gives the fourth byte a meaning; otherwise the pixel starts
					// opaque.
					uint32 alpha = bitmap.ColorSpace() == B_RGBA32 ? p[3] : 255;
					if ((word & 0x00ffffff) == B_TRANSPARENT_MAGIC_RGBA32 && transparentShows)
						alpha = 0;
					// In the other modes the bitmap replaces what is beneath, so even a pixel of
					// alpha 0 paints its colour in full.
					if (!transparentShows)
						alpha = 255;
					pixel = premultiply(alpha, p[2], p[1], p[0]);
					break;
				}
			}
			dst[x] = pixel;
		}
	}
	cairo_surface_mark_dirty(surface);
	return surface;
}

}  // namespace

// The view is kept by reference and its colours, mode, pen and font are read anew at each call, so
// changes made between two calls take effect; the view must outlive the painter.
ViewPainter::ViewPainter(cairo_surface_t* surface, const BView& view, BPoint origin,
	const cairo_region_t* clip)
	: fView(view), fCairo(cairo_create(surface))
{
	// Shapes are drawn whole-pixel by default, and so is the clip: at a fractional scale a
	// view's edge may fall inside a device pixel, which then belongs to one view alone
	// rather than to both at part strength, blended with what was there before.
	cairo_set_antialias(fCairo, CAIRO_ANTIALIAS_NONE);
	int count = cairo_region_num_rectangles(clip);
	for (int i = 0; i < count; i++) {
		cairo_rectangle_int_t r;
		cairo_region_get_rectangle(clip, i, &r);
		cairo_rectangle(fCairo, r.x, r.y, r.width, r.height);
	}
	// An empty region has to hide everything, which a rectangle without area does.
	if (count == 0)
		cairo_rectangle(fCairo, 0, 0, 0, 0);
	cairo_clip(fCairo);
	// Must come after the clip, whose rectangles are in surface coordinates; moved earlier, it
	// would shift the clip too.
	cairo_translate(fCairo, Pixel(origin.x), Pixel(origin.y));
}

ViewPainter::~ViewPainter()
{
	cairo_destroy(fCairo);
}

// Loads the paint for the next shape; false means the shape is to be skipped. Callers ask before
// they add to the path, so a skipped shape leaves nothing behind for the next fill.
bool ViewPainter::SetSource(const pattern& p)
{
	drawing_mode mode = fView.DrawingMode();
	bool alpha = mode == B_OP_ALPHA;
	cairo_set_operator(fCairo, CAIRO_OPERATOR_OVER);
	if (p == B_SOLID_HIGH) {
		SetColor(fCairo, fView.HighColor(), alpha);
		return true;
	}
	if (p == B_SOLID_LOW) {
		// The low colour of a pattern is what B_OP_OVER leaves out.
		if (mode == B_OP_OVER)
			return false;
		SetColor(fCairo, fView.LowColor(), alpha);
		return true;
	}
	cairo_surface_t* tile = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 8, 8);
	cairo_surface_flush(tile);
	uint8* data = cairo_image_surface_get_data(tile);
	int stride = cairo_image_surface_get_stride(tile);
	rgb_color high = fView.HighColor(), low = fView.LowColor();
	for (int y = 0; y < 8; y++) {
		uint32* row = reinterpret_cast<uint32*>(data + y * stride);
		for (int x = 0; x < 8; x++) {
			// The highest bit is the leftmost pixel: a row byte of 0xf0 sets x 0 to 3.
			bool set = (p.data[y] & (0x80 >> x)) != 0;
			if (!set && mode == B_OP_OVER) {
				// A fully transparent pixel, so the OVER operator leaves what is beneath.
				row[x] = 0;
				continue;
			}
			rgb_color c = set ? high : low;
			row[x] = 0xff000000u | (uint32(c.red) << 16) | (uint32(c.green) << 8) | c.blue;
		}
	}
	cairo_surface_mark_dirty(tile);
	cairo_pattern_t* source = cairo_pattern_create_for_surface(tile);
	// The 8 x 8 tile repeats from the view's left-top, not from the shape's, so neighbouring fills
	// in one view join without a break in the pattern.
	cairo_pattern_set_extend(source, CAIRO_EXTEND_REPEAT);
	cairo_pattern_set_filter(source, CAIRO_FILTER_NEAREST);
	cairo_set_source(fCairo, source);
	// The context holds its own reference to the pattern, and the pattern one to the tile, so both
	// can be released here.
	cairo_pattern_destroy(source);
	cairo_surface_destroy(tile);
	return true;
}

void ViewPainter::Fill()
{
	// This also clears the path, so the next shape starts from an empty one.
	cairo_fill(fCairo);
}

void ViewPainter::FillClip(rgb_color color)
{
	cairo_save(fCairo);
	// SOURCE replaces the old pixels instead of blending with them. Paint needs no path: it covers
	// the whole clip, and the restore brings back the previous operator and source.
	cairo_set_operator(fCairo, CAIRO_OPERATOR_SOURCE);
	SetColor(fCairo, color, false);
	cairo_paint(fCairo);
	cairo_restore(fCairo);
}

void ViewPainter::FillRect(BRect rect, const pattern& p)
{
	double l = Pixel(rect.left), t = Pixel(rect.top), r = Pixel(rect.right), b = Pixel(rect.bottom);
	if (r < l || b < t || !SetSource(p))
		return;
	// Both edges are included, hence the + 1: x 0 to 32 is 33 pixels, and equal edges still give
	// one.
	cairo_rectangle(fCairo, l, t, r - l + 1, b - t + 1);
	Fill();
}

void ViewPainter::StrokeRect(BRect rect, const pattern& p)
{
	double l = Pixel(rect.left), t = Pixel(rect.top), r = Pixel(rect.right), b = Pixel(rect.bottom);
	// A pen size of 0 still draws a line one pixel wide.
	double pen = std::max(1.0, Pixel(fView.PenSize()));
	if (r < l || b < t || !SetSource(p))
		return;
	// With no room for a hole between the bands the rectangle is filled whole; the inner size
	// below would be zero or negative.
	if (r - l + 1 <= 2 * pen || b - t + 1 <= 2 * pen) {
		cairo_rectangle(fCairo, l, t, r - l + 1, b - t + 1);
	} else {
		// Four bands inside the rectangle's edges, drawn as one even-odd shape.
		cairo_set_fill_rule(fCairo, CAIRO_FILL_RULE_EVEN_ODD);
		cairo_rectangle(fCairo, l, t, r - l + 1, b - t + 1);
		// The even-odd rule leaves this inner part unpainted. For x 40 to 49 and pen 1 it starts
		// at 41 and is 8 wide, leaving columns 40 and 49.
		cairo_rectangle(fCairo, l + pen, t + pen, r - l + 1 - 2 * pen, b - t + 1 - 2 * pen);
	}
	Fill();
	// The other shapes rely on the winding rule, so it is put back.
	cairo_set_fill_rule(fCairo, CAIRO_FILL_RULE_WINDING);
}

void ViewPainter::FillTriangle(BPoint p1, BPoint p2, BPoint p3, const pattern& p)
{
	if (!SetSource(p))
		return;
	// Row by row through the pixel centres, edges included: a pixel is filled when its
	// centre lies inside the triangle or on its outline.
	const BPoint pts[3] = {p1, p2, p3};
	double minY = std::min({p1.y, p2.y, p3.y}), maxY = std::max({p1.y, p2.y, p3.y});
	// Absorbs small rounding errors: an edge at 14.00001 would otherwise round up to 15 and lose
	// the pixel at 14.
	const double eps = 1e-4;
	for (double y = std::ceil(minY - eps); y <= std::floor(maxY + eps); y++) {
		// Collects the leftmost and rightmost points where the outline meets this row. For (12,
		// 4), (12, 12), (16, 8) at y 6, the vertical edge gives 12 and the upper one 14, so x 12
		// to 14 is filled.
		double lo = INFINITY, hi = -INFINITY;
		for (int i = 0; i < 3; i++) {
			BPoint a = pts[i], b = pts[(i + 1) % 3];
			double ay = a.y, by = b.y;
			// A level edge would divide by zero below. It adds both of its ends, but only on its
			// own row.
			if (std::fabs(by - ay) < eps) {
				if (std::fabs(y - ay) < eps) {
					lo = std::min({lo, double(a.x), double(b.x)});
					hi = std::max({hi, double(a.x), double(b.x)});
				}
				continue;
			}
			if (y < std::min(ay, by) - eps || y > std::max(ay, by) + eps)
				continue;
			// The row may lie up to eps beyond the edge's end; clamping keeps x from running past
			// the corner.
			double t = std::clamp((y - ay) / (by - ay), 0.0, 1.0);
			double x = a.x + t * (b.x - a.x);
			lo = std::min(lo, x);
			hi = std::max(hi, x);
		}
		if (lo > hi)
			continue;
		double x0 = std::ceil(lo - eps), x1 = std::floor(hi + eps);
		// A narrow span may hold no pixel centre: 12.3 to 12.8 gives 13 and 12, and nothing is
		// added.
		if (x1 >= x0)
			cairo_rectangle(fCairo, x0, y, x1 - x0 + 1, 1);
	}
	// All rows form one path and are painted in a single fill.
	Fill();
}

void ViewPainter::StrokeLine(BPoint start, BPoint end, const pattern& p)
{
	if (!SetSource(p))
		return;
	double pen = std::max(1.0, double(fView.PenSize()));
	cairo_set_line_width(fCairo, pen);
	// The square cap adds half a pen at each end, so both end pixels are covered: with pen 1, x 60
	// to 70 is painted from 60 to 71.
	cairo_set_line_cap(fCairo, CAIRO_LINE_CAP_SQUARE);
	// The half moves the line to the pixel's centre; on the pixel's edge, a pen of 1 would
	// straddle two rows.
	cairo_move_to(fCairo, Pixel(start.x) + 0.5, Pixel(start.y) + 0.5);
	cairo_line_to(fCairo, Pixel(end.x) + 0.5, Pixel(end.y) + 0.5);
	cairo_stroke(fCairo);
}

void ViewPainter::EllipsePath(double left, double top, double right, double bottom)
{
	// Scaled only while the path is made, so that a stroke keeps an even width.
	cairo_save(fCairo);
	cairo_translate(fCairo, (left + right) / 2, (top + bottom) / 2);
	// Turns the unit circle into the ellipse. Both sizes must be above zero, which the callers
	// check: a zero scale would put the context into an error state.
	cairo_scale(fCairo, (right - left) / 2, (bottom - top) / 2);
	cairo_arc(fCairo, 0, 0, 1, 0, 2 * M_PI);
	cairo_restore(fCairo);
}

void ViewPainter::FillEllipse(BRect rect, const pattern& p)
{
	// The + 1 takes in the last pixel: 0 to 9 becomes 0 to 10, with centre 5 and radius 5.
	double l = Pixel(rect.left), t = Pixel(rect.top), r = Pixel(rect.right) + 1,
		   b = Pixel(rect.bottom) + 1;
	if (r <= l || b <= t || !SetSource(p))
		return;
	EllipsePath(l, t, r, b);
	// The path isn't part of the saved state, so the one just made is still there to fill.
	cairo_save(fCairo);
	cairo_set_antialias(fCairo, CAIRO_ANTIALIAS_DEFAULT);
	Fill();
	cairo_restore(fCairo);
}

void ViewPainter::StrokeEllipse(BRect rect, const pattern& p)
{
	double pen = std::max(1.0, double(fView.PenSize()));
	// The path runs half a pen inside, so that the stroke's outer edge meets the rectangle's. For
	// 0 to 9 with pen 2 it runs from 1 to 9 and paints 0 to 10. A rectangle too small for its pen
	// draws nothing.
	double l = Pixel(rect.left) + pen / 2, t = Pixel(rect.top) + pen / 2;
	double r = Pixel(rect.right) + 1 - pen / 2, b = Pixel(rect.bottom) + 1 - pen / 2;
	if (r <= l || b <= t || !SetSource(p))
		return;
	EllipsePath(l, t, r, b);
	cairo_save(fCairo);
	cairo_set_antialias(fCairo, CAIRO_ANTIALIAS_DEFAULT);
	cairo_set_line_width(fCairo, pen);
	cairo_stroke(fCairo);
	cairo_restore(fCairo);
}

void ViewPainter::RoundRectPath(BRect rect, float xRadius, float yRadius, float inset)
{
	double l = Pixel(rect.left) + inset, t = Pixel(rect.top) + inset;
	double r = Pixel(rect.right) + 1 - inset, b = Pixel(rect.bottom) + 1 - inset;
	// A radius over half the side is cut to half, which makes that side fully round.
	double rx = std::clamp(double(xRadius), 0.0, (r - l) / 2);
	double ry = std::clamp(double(yRadius), 0.0, (b - t) / 2);
	// A zero radius would scale by zero in corner, so the shape becomes a plain rectangle.
	if (rx <= 0 || ry <= 0) {
		cairo_rectangle(fCairo, l, t, r - l, b - t);
		return;
	}
	// Adds a quarter turn, clockwise on screen because y grows downwards. Cairo joins each arc to
	// the one before with a straight line, which makes the sides.
	auto corner = [this, rx, ry](double cx, double cy, double from) {
		cairo_save(fCairo);
		cairo_translate(fCairo, cx, cy);
		cairo_scale(fCairo, rx, ry);
		cairo_arc(fCairo, 0, 0, 1, from, from + M_PI / 2);
		cairo_restore(fCairo);
	};
	// Keeps the first arc from being joined to an earlier point.
	cairo_new_sub_path(fCairo);
	corner(r - rx, t + ry, -M_PI / 2);
	corner(r - rx, b - ry, 0);
	corner(l + rx, b - ry, M_PI / 2);
	corner(l + rx, t + ry, M_PI);
	cairo_close_path(fCairo);
}

void ViewPainter::FillRoundRect(BRect rect, float xRadius, float yRadius, const pattern& p)
{
	if (!rect.IsValid() || !SetSource(p))
		return;
	RoundRectPath(rect, xRadius, yRadius, 0);
	cairo_save(fCairo);
	cairo_set_antialias(fCairo, CAIRO_ANTIALIAS_DEFAULT);
	Fill();
	cairo_restore(fCairo);
}

void ViewPainter::StrokeRoundRect(BRect rect, float xRadius, float yRadius, const pattern& p)
{
	if (!rect.IsValid() || !SetSource(p))
		return;
	double pen = std::max(1.0, double(fView.PenSize()));
	// As with the ellipse, half a pen of inset keeps the whole stroke inside rect.
	RoundRectPath(rect, xRadius, yRadius, float(pen / 2));
	cairo_save(fCairo);
	cairo_set_antialias(fCairo, CAIRO_ANTIALIAS_DEFAULT);
	cairo_set_line_width(fCairo, pen);
	cairo_stroke(fCairo);
	cairo_restore(fCairo);
}

float ViewPainter::DrawString(const char* text, int32 length, BPoint baseline)
{
	if (text == nullptr)
		return 0;
	BFont font;
	fView.GetFont(&font);
	TextAccess access;
	PangoContext* context = access.Context();
	PangoLayout* layout = access.Layout(font, text, length);
	PangoRectangle logical;
	pango_layout_get_extents(layout, nullptr, &logical);
	// Pango measures in units of 1/1024 pixel: 20480 is an advance of 20. The advance is also what
	// the caller gets back.
	float advance = float(logical.width) / PANGO_SCALE;
	if (!SetSource(B_SOLID_HIGH))
		return advance;
	cairo_save(fCairo);
	cairo_set_antialias(fCairo, CAIRO_ANTIALIAS_DEFAULT);
	// The baseline row is the last row of a letter's body, so the glyphs sit on the
	// lower edge of that pixel row.
	double layoutBaseline = double(pango_layout_get_baseline(layout)) / PANGO_SCALE;
	// Pango places a layout by its top. With the baseline at row 30 and 12 pixels below the
	// layout's top, the top goes to 19 and the letters end at 31, the lower edge of row 30.
	cairo_move_to(fCairo, baseline.x, Pixel(baseline.y) + 1 - layoutBaseline);
	// Gives Pango the cairo context's transformation and font settings; the layout must then be
	// told, or it would keep results made for the old ones.
	pango_cairo_update_context(fCairo, context);
	pango_layout_context_changed(layout);
	pango_cairo_show_layout(fCairo, layout);
	cairo_restore(fCairo);
	// Measuring elsewhere must not see this painter's transformation.
	pango_context_set_matrix(context, nullptr);
	pango_layout_context_changed(layout);
	return advance;
}

void ViewPainter::DrawBitmap(const BBitmap& bitmap, BRect source, BRect dest)
{
	if (!bitmap.IsValid() || !source.IsValid() || !dest.IsValid())
		return;
	drawing_mode mode = fView.DrawingMode();
	const kit::BitmapDetail* detail = bitmap.kit_Detail();
	// The detail image stands for the whole bitmap with its transparency, so a part of the bitmap,
	// or a mode that paints transparent pixels, uses the bitmap's own bits. So does a false from
	// DrawDetail.
	if (detail != nullptr && source == bitmap.Bounds() && (mode == B_OP_OVER || mode == B_OP_ALPHA)
		&& DrawDetail(*detail, dest))
		return;
	cairo_surface_t* image = BitmapSurface(bitmap, mode, fView.LowColor());
	if (cairo_surface_status(image) != CAIRO_STATUS_SUCCESS) {
		cairo_surface_destroy(image);
		return;
	}
	double sl = Pixel(source.left), st = Pixel(source.top);
	double sw = Pixel(source.right) - sl + 1, sh = Pixel(source.bottom) - st + 1;
	double dl = Pixel(dest.left), dt = Pixel(dest.top);
	double dw = Pixel(dest.right) - dl + 1, dh = Pixel(dest.bottom) - dt + 1;
	cairo_save(fCairo);
	// Limits the painting to dest, since the image may reach beyond the chosen source part.
	cairo_rectangle(fCairo, dl, dt, dw, dh);
	cairo_clip(fCairo);
	cairo_translate(fCairo, dl, dt);
	cairo_scale(fCairo, dw / sw, dh / sh);
	// Puts the source's left-top on dest's. Source x 4 to 7 into dest x 10 to 17 scales by 2, and
	// image column 4 lands on x 10.
	cairo_set_source_surface(fCairo, image, -sl, -st);
	// At equal size pixels are copied exactly; smoothing is used only when the size changes.
	cairo_pattern_set_filter(cairo_get_source(fCairo),
		(dw == sw && dh == sh) ? CAIRO_FILTER_NEAREST : CAIRO_FILTER_GOOD);
	// This serves B_OP_COPY too, because BitmapSurface has made its pixels opaque.
	cairo_set_operator(fCairo, CAIRO_OPERATOR_OVER);
	cairo_paint(fCairo);
	cairo_restore(fCairo);
	cairo_surface_destroy(image);
}

// Returns false when it painted nothing, and the caller then draws the bitmap's own bits.
bool ViewPainter::DrawDetail(const BitmapDetail& detail, BRect dest)
{
	// Only where the screen has the pixels for it: elsewhere the bitmap's own bits are
	// what the picture is.
	double scaleX = 1, scaleY = 1;
	cairo_surface_get_device_scale(cairo_get_target(fCairo), &scaleX, &scaleY);
	if (scaleX <= 1 && scaleY <= 1)
		return false;
	// Wraps the detail's pixels without copying them, so they must stay in place until the surface
	// is destroyed below. They have to be premultiplied, with rows of exactly width * 4 bytes. The
	// const_cast only fits cairo's signature: the image is just read here.
	cairo_surface_t* image =
		cairo_image_surface_create_for_data(reinterpret_cast<unsigned char*>(
												const_cast<uint32*>(detail.pixels.data())),
			CAIRO_FORMAT_ARGB32, detail.width, detail.height, detail.width * 4);
	if (cairo_surface_status(image) != CAIRO_STATUS_SUCCESS) {
		cairo_surface_destroy(image);
		return false;
	}
	double dl = Pixel(dest.left), dt = Pixel(dest.top);
	double dw = Pixel(dest.right) - dl + 1, dh = Pixel(dest.bottom) - dt + 1;
	cairo_save(fCairo);
	cairo_rectangle(fCairo, dl, dt, dw, dh);
	cairo_clip(fCairo);
	cairo_translate(fCairo, dl, dt);
	// A detail 32 wide in a dest of 16 is scaled by 0.5; on a surface of device scale 2 that is
	// one detail pixel for each device pixel.
	cairo_scale(fCairo, dw / detail.width, dh / detail.height);
	cairo_set_source_surface(fCairo, image, 0, 0);
	cairo_pattern_set_filter(cairo_get_source(fCairo), CAIRO_FILTER_GOOD);
	cairo_set_operator(fCairo, CAIRO_OPERATOR_OVER);
	cairo_paint(fCairo);
	cairo_restore(fCairo);
	cairo_surface_destroy(image);
	return true;
}

}  // namespace kit
