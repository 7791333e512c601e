// A point in float pixel coordinates.
#pragma once

// Holds a pair of floats with component-wise arithmetic, usable in constant expressions. The
// compound operators change the point itself and return it, so they can be chained.
struct BPoint {
	float x = 0;
	float y = 0;

	constexpr BPoint() = default;
	constexpr BPoint(float x_, float y_) : x(x_), y(y_) {}

	constexpr void Set(float x_, float y_)
	{
		x = x_;
		y = y_;
	}
	constexpr BPoint operator+(const BPoint& o) const { return {x + o.x, y + o.y}; }
	constexpr BPoint operator-(const BPoint& o) const { return {x - o.x, y - o.y}; }
	constexpr BPoint& operator+=(const BPoint& o)
	{
		x += o.x;
		y += o.y;
		return *this;
	}
	constexpr BPoint& operator-=(const BPoint& o)
	{
		x -= o.x;
		y -= o.y;
		return *this;
	}
	// Compares the floats exactly, without tolerance.
	constexpr bool operator==(const BPoint& o) const = default;
};

inline constexpr BPoint B_ORIGIN(0, 0);
