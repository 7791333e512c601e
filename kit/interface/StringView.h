// A line of text that shows and takes no input.
#pragma once

#include <string>

#include "kit/interface/View.h"

/// Where a text sits in the width of its view.
enum alignment {
	B_ALIGN_LEFT,
	B_ALIGN_RIGHT,
	B_ALIGN_CENTER,
};

class BStringView : public BView {
public:
	/// A text line of frame, name and text (null for none). Its high colour is the panel
	/// text colour; its view and low colours become its parent's when it is attached.
	BStringView(BRect frame, const char* name, const char* text,
		uint32 resizingMode = B_FOLLOW_LEFT | B_FOLLOW_TOP, uint32 flags = B_WILL_DRAW);

	/// Sets the text (null for none) and redraws; the frame is kept.
	void SetText(const char* text);
	const char* Text() const { return fText.c_str(); }
	void SetAlignment(alignment flag);
	alignment Alignment() const { return fAlignment; }

	void AttachedToWindow() override;
	/// The text with its baseline at the font's ascent, in the high colour.
	void Draw(BRect updateRect) override;
	/// ceil(StringWidth(text)) wide, ceil(ascent + descent + leading) high.
	void GetPreferredSize(float* width, float* height) override;
	/// Screen readers see a label that reads the text.
	void kit_DescribeAccessible(kit::accessibility::Node* node) const override;

private:
	std::string fText;
	alignment fAlignment = B_ALIGN_LEFT;
};
