/*
 * Draws one line of text at the left, right or centre of its view. The setters store a change and
 * invalidate, and do nothing when the value is the same; Draw places the text anew from the
 * current font and bounds.
 */
#include "kit/interface/StringView.h"

#include <cmath>

BStringView::BStringView(BRect frame, const char* name, const char* text, uint32 resizingMode,
	uint32 flags)
	: BView(frame, name, resizingMode, flags), fText(text != nullptr ? text : "")
{
	SetHighColor(ui_color(B_PANEL_TEXT_COLOR));
	SetViewColor(ui_color(B_PANEL_BACKGROUND_COLOR));
	SetLowColor(ViewColor());
}

void BStringView::SetText(const char* text)
{
	std::string newText = text != nullptr ? text : "";
	if (newText == fText)
		return;
	fText = std::move(newText);
	Invalidate();
}

void BStringView::SetAlignment(alignment flag)
{
	if (flag == fAlignment)
		return;
	fAlignment = flag;
	Invalidate();
}

// Without a parent to ask, the panel colours set by the constructor stay.
void BStringView::AttachedToWindow()
{
	// The text sits on whatever its parent paints, as a label should.
	if (Parent() != nullptr) {
		SetViewColor(Parent()->ViewColor());
		SetLowColor(Parent()->ViewColor());
	}
	BView::AttachedToWindow();
}

void BStringView::Draw(BRect)
{
	if (fText.empty())
		return;
	font_height height;
	GetFontHeight(&height);
	float x = 0;
	if (fAlignment != B_ALIGN_LEFT) {
		// In 100 columns a text 40 wide leaves 60: right aligned it starts at 60, centred at 30. A
		// text wider than the view makes this negative and starts left of the edge.
		float room = Bounds().Width() + 1 - StringWidth(fText.c_str());
		x = fAlignment == B_ALIGN_RIGHT ? room : std::floor(room / 2);
	}
	// Rows from the height down belong to whatever lies below the label.
	DrawString(fText.c_str(), BPoint(x, kit::BaselineInLine(height, Bounds().Height())));
}

void BStringView::GetPreferredSize(float* width, float* height)
{
	font_height metrics;
	GetFontHeight(&metrics);
	if (width != nullptr)
		*width = std::ceil(StringWidth(fText.c_str()));
	if (height != nullptr)
		*height = std::ceil(metrics.ascent + metrics.descent + metrics.leading);
}
