// A frame around a group of views, with an optional label on its top line.
#pragma once

#include <string>

#include "kit/interface/View.h"

/// How a box (or a scroll view) draws its frame.
enum border_style {
	B_PLAIN_BORDER,
	B_FANCY_BORDER,
	B_NO_BORDER,
};

class BBox : public BView {
public:
	/// A box of frame and name; its view colour becomes its parent's when attached.
	BBox(BRect frame, const char* name = nullptr,
		uint32 resizingMode = B_FOLLOW_LEFT | B_FOLLOW_TOP,
		uint32 flags = B_WILL_DRAW | B_FRAME_EVENTS | B_NAVIGABLE_JUMP,
		border_style border = B_FANCY_BORDER);

	/// The text on the top frame line, drawn in the box's font; null removes it.
	void SetLabel(const char* label);
	/// The label, or null when there is none.
	const char* Label() const { return fHasLabel ? fLabel.c_str() : nullptr; }
	void SetBorder(border_style border);
	border_style Border() const { return fBorder; }

	/// Wide enough for the label on the top line with the frame's corners beside it,
	/// and as high as the label; (0, 0) without a label. What the box holds is its
	/// owner's to add.
	void GetPreferredSize(float* width, float* height) override;
	void AttachedToWindow() override;
	/// The frame (its top line at half the label's height) and the label on it.
	void Draw(BRect updateRect) override;
	void FrameResized(float width, float height) override;
	/// Screen readers see a panel named by the label.
	void kit_DescribeAccessible(kit::accessibility::Node* node) const override;

	/// Where the top frame line lies: half the label's height, 0 without a label.
	float kit_TopLine() const;

private:
	std::string fLabel;
	bool fHasLabel = false;
	border_style fBorder;
};
