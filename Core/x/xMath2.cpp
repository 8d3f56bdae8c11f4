// The nearest point on a 2D segment.
#include "Core/x/xMath2.h"

// Projects p onto ab with dot products and settles both ends before dividing, so a zero-length
// segment, where t is 0, returns a instead of dividing by zero.
float xMath2NearestPointOnLine(float& ox, float& oy, float px, float py, float ax, float ay, float bx, float by)
{
    const xVec2 a{ax, ay}, d = xVec2{bx, by} - a;
    const float t = (xVec2{px, py} - a).dot(d);
    if (t <= 0.0f)
    {
        ox = ax;
        oy = ay;
        return 0.0f;
    }
    const float dd = d.length2();
    if (t >= dd)
    {
        ox = bx;
        oy = by;
        return 1.0f;
    }
    const float f = t / dd;
    ox = ax + d.x * f;
    oy = ay + d.y * f;
    return f;
}
