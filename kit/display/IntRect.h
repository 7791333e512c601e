// A rectangle of whole pixels, as the display moves them.
#pragma once

#include <algorithm>

#include "kit/support/Rect.h"
#include "kit/support/SupportDefs.h"

namespace kit {

/// x, y of the top-left pixel; width and height in pixels (empty when either is <= 0).
struct IntRect {
	int32 x = 0;
	int32 y = 0;
	int32 width = 0;
	int32 height = 0;

	constexpr bool IsEmpty() const { return width <= 0 || height <= 0; }
	constexpr int32 Right() const { return x + width; }  ///< one past the last column
	constexpr int32 Bottom() const { return y + height; }  ///< one past the last row

	/// The overlap of two rectangles; empty when they do not meet.
	constexpr IntRect Intersect(const IntRect& o) const
	{
		int32 l = std::max(x, o.x), t = std::max(y, o.y);
		int32 r = std::min(Right(), o.Right()), b = std::min(Bottom(), o.Bottom());
		if (r <= l || b <= t)
			return {};
		return {l, t, r - l, b - t};
	}
	/// The smallest rectangle holding both; an empty one adds nothing.
	constexpr IntRect Union(const IntRect& o) const
	{
		if (IsEmpty())
			return o;
		if (o.IsEmpty())
			return *this;
		int32 l = std::min(x, o.x), t = std::min(y, o.y);
		return {l, t, std::max(Right(), o.Right()) - l, std::max(Bottom(), o.Bottom()) - t};
	}
	constexpr bool operator==(const IntRect& o) const = default;
};

/// The same pixels as a BRect, whose right and bottom name the last column and row.
inline BRect ToBRect(const IntRect& r)
{
	return BRect(r.x, r.y, r.x + r.width - 1, r.y + r.height - 1);
}

}  // namespace kit
