// The older engine's 2D math: xVec2, rectangles and the nearest point on a
// segment.
#pragma once

struct xVec2
{
    xVec2& assign(float ax, float ay)
    {
        x = ax;
        y = ay;
        return *this;
    }

    xVec2 operator+(const xVec2& v) const { return {x + v.x, y + v.y}; }
    xVec2 operator-(const xVec2& v) const { return {x - v.x, y - v.y}; }
    xVec2 operator*(float s) const { return {x * s, y * s}; }
    // Component-wise product.
    xVec2 operator*(const xVec2& v) const { return {x * v.x, y * v.y}; }
    xVec2& operator+=(const xVec2& v) { return assign(x + v.x, y + v.y); }
    xVec2& operator-=(const xVec2& v) { return assign(x - v.x, y - v.y); }
    xVec2& operator*=(float s) { return assign(x * s, y * s); }

    // this += v s.
    xVec2& AddScale(const xVec2& v, float s) { return assign(x + v.x * s, y + v.y * s); }
    // this = a - b.
    xVec2& Sub(const xVec2& a, const xVec2& b) { return assign(a.x - b.x, a.y - b.y); }
    float dot(const xVec2& v) const { return x * v.x + y * v.y; }
    float length2() const { return dot(*this); }

    float x, y;
};

template <typename T>
struct basic_rect
{
    // (x, y, x + w, y + h).
    void get_bounds(T& l, T& t, T& r, T& b) const
    {
        l = x;
        t = y;
        r = x + w;
        b = y + h;
    }
    // x and w times sx, y and h times sy.
    basic_rect& scale(T sx, T sy)
    {
        x *= sx;
        w *= sx;
        y *= sy;
        h *= sy;
        return *this;
    }

    T x, y, w, h;
};

// The point (ox, oy) of segment ab nearest to p; returns its fraction along ab
// (0 at a, 1 at b).
float xMath2NearestPointOnLine(float& ox, float& oy, float px, float py, float ax, float ay, float bx, float by);
