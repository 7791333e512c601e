/*
 * Paints the picture of an alert type with cairo and returns it as rows of 32-bit pixels with
 * straight alpha, ready for a bitmap. A switch picks one drawing function, which works on a fresh
 * transparent surface; the result is then converted pixel by pixel. The drawing functions use
 * fixed coordinates around a centre of 16 and never scale, so a change of kAlertIconSize alone
 * would not resize the shapes.
 */
#include "kit/interface/AlertIcons.h"

#include <cairo.h>

#include <cmath>
#include <memory>

namespace kit {

namespace {

// These let unique_ptr release cairo's objects through cairo's own destroy calls.
struct SurfaceDeleter {
	void operator()(cairo_surface_t* surface) const { cairo_surface_destroy(surface); }
};
struct ContextDeleter {
	void operator()(cairo_t* cr) const { cairo_destroy(cr); }
};

void Rgb(cairo_t* cr, int r, int g, int b)
{
	cairo_set_source_rgb(cr, r / 255.0, g / 255.0, b / 255.0);
}

// An exclamation mark of a bar and a dot, centred on x, from top to bottom.
void Exclamation(cairo_t* cr, double x, double top, double bottom, double width)
{
	// The bar stops 2 units above the dot. For top 10, bottom 26 and width 3.2 the dot is 3.36
	// across, the bar runs from 10 to 20.64 and the dot from 22.64 to 26.
	double dot = width * 1.05;
	cairo_rectangle(cr, x - width / 2, top, width, bottom - top - dot - 2);
	cairo_fill(cr);
	cairo_arc(cr, x, bottom - dot / 2, dot / 2, 0, 2 * M_PI);
	cairo_fill(cr);
}

void DrawStop(cairo_t* cr)
{
	// A stop sign: a red octagon with a light rim and a white bar.
	const double c = 16, r = 15.2;
	cairo_new_path(cr);
	for (int i = 0; i < 8; i++) {
		// Starting at 22.5 degrees and stepping by 45 puts flat sides at the top, bottom, left and
		// right instead of corners.
		double a = M_PI / 8 + i * M_PI / 4;
		cairo_line_to(cr, c + r * std::cos(a), c + r * std::sin(a));
	}
	cairo_close_path(cr);
	Rgb(cr, 150, 20, 20);
	// The path is kept so that the stroke can follow the same outline.
	cairo_fill_preserve(cr);
	cairo_set_line_width(cr, 1.0);
	cairo_stroke(cr);

	// The second octagon is 2 units smaller in radius, so the darker one stays visible around it.
	cairo_new_path(cr);
	for (int i = 0; i < 8; i++) {
		double a = M_PI / 8 + i * M_PI / 4;
		cairo_line_to(cr, c + (r - 2) * std::cos(a), c + (r - 2) * std::sin(a));
	}
	cairo_close_path(cr);
	Rgb(cr, 220, 40, 40);
	cairo_fill(cr);

	Rgb(cr, 255, 255, 255);
	cairo_rectangle(cr, 7, 13.5, 18, 5);
	cairo_fill(cr);
}

void DrawWarning(cairo_t* cr)
{
	// A yellow triangle with rounded corners and a dark exclamation mark.
	cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
	cairo_set_line_width(cr, 3.0);
	cairo_move_to(cr, 16, 2.5);
	cairo_line_to(cr, 30, 28.5);
	cairo_line_to(cr, 2, 28.5);
	cairo_close_path(cr);
	Rgb(cr, 170, 120, 0);
	// The stroke lies half inside the edge and half outside. The fill that follows covers the
	// inner half, leaving a rim of 1.5 units that reaches up to y 1 and down to y 30.
	cairo_stroke_preserve(cr);
	Rgb(cr, 250, 200, 30);
	cairo_fill(cr);

	Rgb(cr, 40, 30, 0);
	Exclamation(cr, 16, 10, 26, 3.2);
}

void DrawInfo(cairo_t* cr)
{
	// A blue disc with a white "i".
	cairo_arc(cr, 16, 16, 15, 0, 2 * M_PI);
	Rgb(cr, 25, 80, 170);
	cairo_fill(cr);
	// The smaller disc leaves a darker ring 1.5 units wide.
	cairo_arc(cr, 16, 16, 13.5, 0, 2 * M_PI);
	Rgb(cr, 50, 120, 220);
	cairo_fill(cr);

	Rgb(cr, 255, 255, 255);
	// The letter is put together from a dot, a stem, a foot and a short serif at the stem's upper
	// left.
	cairo_arc(cr, 16, 9, 2.2, 0, 2 * M_PI);
	cairo_fill(cr);
	cairo_rectangle(cr, 14, 13, 4, 12);
	cairo_fill(cr);
	cairo_rectangle(cr, 12, 23.5, 8, 2);
	cairo_fill(cr);
	cairo_rectangle(cr, 12, 13, 3, 2);
	cairo_fill(cr);
}

void DrawIdea(cairo_t* cr)
{
	// A light bulb: a yellow glass, a grey screw base and a few rays.
	Rgb(cr, 230, 170, 0);
	cairo_set_line_width(cr, 1.6);
	cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
	const double rays[][4] = {{16, 1, 16, 3}, {4, 5, 6, 7}, {28, 5, 26, 7}, {1, 13, 3.5, 13},
		{31, 13, 28.5, 13}};
	for (const auto& ray : rays) {
		cairo_move_to(cr, ray[0], ray[1]);
		cairo_line_to(cr, ray[2], ray[3]);
		// Stroking clears the path, so the arc of the glass below starts afresh, with no line
		// joining it to the last ray.
		cairo_stroke(cr);
	}

	// The arc runs from 144 to 396 degrees, over the top since y grows downwards, and leaves the
	// bottom open. The lines then narrow it to a neck from x 12.5 to 19.5.
	cairo_arc(cr, 16, 13, 8.5, M_PI * 0.8, M_PI * 2.2);
	cairo_line_to(cr, 19.5, 22);
	cairo_line_to(cr, 12.5, 22);
	cairo_close_path(cr);
	Rgb(cr, 200, 140, 0);
	cairo_set_line_width(cr, 1.2);
	cairo_stroke_preserve(cr);
	Rgb(cr, 255, 225, 70);
	cairo_fill(cr);
	// The glint on the glass.
	cairo_arc(cr, 13, 10, 2.5, 0, 2 * M_PI);
	Rgb(cr, 255, 250, 210);
	cairo_fill(cr);

	Rgb(cr, 120, 120, 130);
	cairo_rectangle(cr, 12, 23, 8, 5);
	cairo_fill(cr);
	Rgb(cr, 80, 80, 90);
	cairo_rectangle(cr, 12, 24.5, 8, 1);
	cairo_rectangle(cr, 12, 26.5, 8, 1);
	cairo_fill(cr);
	cairo_rectangle(cr, 14, 28, 4, 2);
	cairo_fill(cr);
}

}  // namespace

std::vector<uint32> AlertIconPixels(alert_type type)
{
	void (*draw)(cairo_t*) = nullptr;
	switch (type) {
		case B_STOP_ALERT: draw = DrawStop; break;
		case B_WARNING_ALERT: draw = DrawWarning; break;
		case B_INFO_ALERT: draw = DrawInfo; break;
		case B_IDEA_ALERT: draw = DrawIdea; break;
		// An unlisted type gives an empty vector, which the alert's view takes as having no
		// picture.
		default: return {};
	}

	std::unique_ptr<cairo_surface_t, SurfaceDeleter> surface(
		cairo_image_surface_create(CAIRO_FORMAT_ARGB32, kAlertIconSize, kAlertIconSize));
	{
		// The context is released at the end of this block, before the pixels are read.
		std::unique_ptr<cairo_t, ContextDeleter> cr(cairo_create(surface.get()));
		draw(cr.get());
	}
	// Cairo requires a flush before its pixel memory is read directly.
	cairo_surface_flush(surface.get());

	std::vector<uint32> pixels(kAlertIconSize * kAlertIconSize);
	const unsigned char* data = cairo_image_surface_get_data(surface.get());
	int stride = cairo_image_surface_get_stride(surface.get());
	for (int y = 0; y < kAlertIconSize; y++) {
		// Rows are found by the stride, in bytes, because cairo may pad them. Each pixel is a
		// native 32-bit word with alpha in the top byte.
		const uint32* row = reinterpret_cast<const uint32*>(data + y * stride);
		for (int x = 0; x < kAlertIconSize; x++) {
			uint32 p = row[x];
			uint32 a = p >> 24;
			uint32 out = 0;
			// Fully transparent pixels stay 0, which also keeps the division below from dividing
			// by zero.
			if (a != 0) {
				// Cairo keeps colour premultiplied; the bitmap wants it straight.
				auto straight = [a](uint32 c) {
					// Adding a / 2 rounds to the nearest value: alpha 128 with a stored 64 gives
					// (16320 + 64) / 128 = 128. The cap keeps a channel from running into its
					// neighbour.
					return std::min<uint32>(255, (c * 255 + a / 2) / a);
				};
				out = (a << 24) | (straight((p >> 16) & 0xff) << 16)
					| (straight((p >> 8) & 0xff) << 8) | straight(p & 0xff);
			}
			pixels[y * kAlertIconSize + x] = out;
		}
	}
	return pixels;
}

}  // namespace kit
