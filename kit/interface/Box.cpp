#include "kit/interface/Box.h"

#include <cmath>

namespace {

// Space between the frame's left corner and the label, and around the label's text.
constexpr float kLabelIndent = 6;
constexpr float kLabelPadding = 3;

}  // namespace

BBox::BBox(BRect frame, const char* name, uint32 resizingMode, uint32 flags, border_style border)
	: BView(frame, name, resizingMode, flags), fBorder(border)
{
	SetViewColor(ui_color(B_PANEL_BACKGROUND_COLOR));
	SetLowColor(ViewColor());
}

void BBox::SetLabel(const char* label)
{
	fHasLabel = label != nullptr;
	fLabel = label != nullptr ? label : "";
	Invalidate();
}

void BBox::SetBorder(border_style border)
{
	fBorder = border;
	Invalidate();
}

void BBox::GetPreferredSize(float* width, float* height)
{
	const bool label = fHasLabel && !fLabel.empty();
	font_height metrics;
	GetFontHeight(&metrics);
	if (width != nullptr) {
		*width = label
			? 2 * kLabelIndent + std::ceil(StringWidth(fLabel.c_str())) + 2 * kLabelPadding
			: 0;
	}
	if (height != nullptr)
		*height = label ? std::ceil(metrics.ascent + metrics.descent) : 0;
}

void BBox::AttachedToWindow()
{
	if (Parent() != nullptr) {
		SetViewColor(Parent()->ViewColor());
		SetLowColor(Parent()->ViewColor());
	}
	BView::AttachedToWindow();
}

float BBox::kit_TopLine() const
{
	if (!fHasLabel)
		return 0;
	font_height height;
	GetFontHeight(&height);
	return std::floor((height.ascent + height.descent) / 2);
}

void BBox::Draw(BRect)
{
	BRect bounds = Bounds();
	float top = kit_TopLine();
	rgb_color base = ViewColor();
	BRect frame(0, top, bounds.right, bounds.bottom);

	if (fBorder == B_FANCY_BORDER) {
		// An etched line: a shadow with a light line just inside and below it.
		SetHighColor(tint_color(base, B_DARKEN_2_TINT));
		StrokeRect(BRect(frame.left, frame.top, frame.right - 1, frame.bottom - 1));
		SetHighColor(tint_color(base, B_LIGHTEN_2_TINT));
		StrokeRect(BRect(frame.left + 1, frame.top + 1, frame.right, frame.bottom));
	} else if (fBorder == B_PLAIN_BORDER) {
		SetHighColor(tint_color(base, B_DARKEN_2_TINT));
		StrokeRect(frame);
	}

	if (!fHasLabel || fLabel.empty())
		return;
	font_height height;
	GetFontHeight(&height);
	float width = std::ceil(StringWidth(fLabel.c_str()));
	// Break the frame line where the label stands.
	SetHighColor(base);
	FillRect(BRect(kLabelIndent, 0, kLabelIndent + width + 2 * kLabelPadding - 1,
		std::ceil(height.ascent + height.descent)));
	SetHighColor(ui_color(B_PANEL_TEXT_COLOR));
	// What the box holds starts one line below its top.
	const float line = std::ceil(height.ascent + height.descent + height.leading);
	DrawString(fLabel.c_str(),
		BPoint(kLabelIndent + kLabelPadding, kit::BaselineInLine(height, line)));
}

void BBox::FrameResized(float, float)
{
	// The right and bottom lines move with the size.
	Invalidate();
}
