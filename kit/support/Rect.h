// A rectangle with inclusive edges: BRect(0, 0, 31, 31) covers 32 x 32 pixels,
// and Width() of it is 31.
#pragma once

#include <algorithm>
#include <cmath>

#include "kit/support/Point.h"
#include "kit/support/SupportDefs.h"

// Stores four float edges and does plain arithmetic on them. No method reorders or clamps the
// edges, so a result can be invalid, as the default rectangle is with its right and bottom of -1;
// IsValid tells. OffsetBy, OffsetTo and InsetBy change the rectangle and return it, while their
// Copy forms leave it alone.
struct BRect {
	float left = 0;
	float top = 0;
	float right = -1;
	float bottom = -1;

	constexpr BRect() = default;
	constexpr BRect(float l, float t, float r, float b) : left(l), top(t), right(r), bottom(b) {}
	constexpr BRect(BPoint leftTop, BPoint rightBottom)
		: left(leftTop.x), top(leftTop.y), right(rightBottom.x), bottom(rightBottom.y)
	{
	}

	constexpr void Set(float l, float t, float r, float b)
	{
		left = l;
		top = t;
		right = r;
		bottom = b;
	}

	constexpr BPoint LeftTop() const { return {left, top}; }
	constexpr BPoint RightBottom() const { return {right, bottom}; }
	constexpr BPoint LeftBottom() const { return {left, bottom}; }
	constexpr BPoint RightTop() const { return {right, top}; }

	constexpr float Width() const { return right - left; }
	constexpr float Height() const { return bottom - top; }
	/// Whole pixels spanned minus one, rounded up: edges are inclusive, so a rectangle
	/// from 0 to 9 covers ten pixels.
	int32 IntegerWidth() const { return (int32)std::ceil(right - left); }
	// Top 0.5 and bottom 9.2 lie 8.7 apart, which gives 9.
	int32 IntegerHeight() const { return (int32)std::ceil(bottom - top); }

	/// False for a rectangle whose right lies left of its left, or bottom above its top.
	constexpr bool IsValid() const { return left <= right && top <= bottom; }

	/// Edges count as inside.
	constexpr bool Contains(BPoint p) const
	{
		return p.x >= left && p.x <= right && p.y >= top && p.y <= bottom;
	}
	constexpr bool Contains(const BRect& r) const
	{
		return r.left >= left && r.right <= right && r.top >= top && r.bottom <= bottom;
	}
	// Sharing an edge is enough: 0 to 10 and 10 to 20 meet at 10, since max(0, 10) <= min(10, 20).
	constexpr bool Intersects(const BRect& r) const
	{
		return IsValid() && r.IsValid() && std::max(left, r.left) <= std::min(right, r.right)
			&& std::max(top, r.top) <= std::min(bottom, r.bottom);
	}

	constexpr BRect& OffsetBy(float dx, float dy)
	{
		left += dx;
		right += dx;
		top += dy;
		bottom += dy;
		return *this;
	}
	constexpr BRect& OffsetBy(BPoint d) { return OffsetBy(d.x, d.y); }
	// Shifts by the distance to the new corner, so the size stays: (2, 3, 8, 7) sent to (10, 10)
	// moves by 8 and 7 and becomes (10, 10, 16, 14).
	constexpr BRect& OffsetTo(float x, float y) { return OffsetBy(x - left, y - top); }
	constexpr BRect& OffsetTo(BPoint p) { return OffsetTo(p.x, p.y); }
	constexpr BRect OffsetByCopy(float dx, float dy) const
	{
		BRect r = *this;
		return r.OffsetBy(dx, dy);
	}
	constexpr BRect OffsetToCopy(float x, float y) const
	{
		BRect r = *this;
		return r.OffsetTo(x, y);
	}
	// Each side moves, so the width changes by twice dx; negative values enlarge. Insetting 0 to 4
	// by 3 gives 3 to 1, which is invalid.
	constexpr BRect& InsetBy(float dx, float dy)
	{
		left += dx;
		right -= dx;
		top += dy;
		bottom -= dy;
		return *this;
	}
	constexpr BRect InsetByCopy(float dx, float dy) const
	{
		BRect r = *this;
		return r.InsetBy(dx, dy);
	}

	/// Intersection.
	constexpr BRect operator&(const BRect& r) const
	{
		// Rectangles that do not meet give an invalid result: 0 to 10 and 20 to 30 yield left 20
		// and right 10.
		return {std::max(left, r.left), std::max(top, r.top), std::min(right, r.right),
			std::min(bottom, r.bottom)};
	}
	/// Union.
	constexpr BRect operator|(const BRect& r) const
	{
		return {std::min(left, r.left), std::min(top, r.top), std::max(right, r.right),
			std::max(bottom, r.bottom)};
	}
	constexpr bool operator==(const BRect& o) const = default;
};
