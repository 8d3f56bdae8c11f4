// Stored vectors, angles, colours and matrices: the small value structures that
// records of every family embed.
#pragma once

#include "Shared/Assets/Fields.h"

namespace Sext {

// Three floats x, y, z.
struct vec3
{
    be<float> x;
    be<float> y;
    be<float> z;

    QX_FIELDS(x, y, z)
};
static_assert(sizeof(vec3) == 12);

// Two floats x, y.
struct vec2
{
    be<float> x;
    be<float> y;

    QX_FIELDS(x, y)
};
static_assert(sizeof(vec2) == 8);

// Texture coordinates, or a per-axis pair of them (scale, scroll).
struct UVPair
{
    be<float> U;
    be<float> V;

    QX_FIELDS(U, V)
};
static_assert(sizeof(UVPair) == 8);

// Euler angles.
struct Rotation3
{
    be<float> yaw;
    be<float> pitch;
    be<float> roll;

    QX_FIELDS(yaw, pitch, roll)
};
static_assert(sizeof(Rotation3) == 12);

// A colour of three floats, 0 to 1.
struct FloatColorRGB
{
    be<float> r;
    be<float> g;
    be<float> b;

    QX_FIELDS(r, g, b)
};
static_assert(sizeof(FloatColorRGB) == 12);

// A colour of four floats, 0 to 1.
struct FloatColorRGBA
{
    be<float> r;
    be<float> g;
    be<float> b;
    be<float> a;

    QX_FIELDS(r, g, b, a)
};
static_assert(sizeof(FloatColorRGBA) == 16);

// The stored form of a Math::Vector4: x, y, z, w.
struct Vector4POD
{
    be<float> data[4];

    QX_FIELDS(data)
};
static_assert(sizeof(Vector4POD) == 16);

// The stored form of a Math::Matrix33: three rows of four floats, transposed (row
// i holds the i-th component of each axis).
struct Matrix33POD
{
    Vector4POD v[3];

    // Written out: the field's name is the field-list macros' visitor name.
    template <class V>
    void VisitFields(V& visitor)
    {
        visitor("v", v);
    }
};

// The stored form of a Math::Matrix43: a Matrix33POD whose rows carry the
// translation in their fourth float.
struct Matrix43POD : Matrix33POD
{
    QX_FIELDS_BASE(Matrix33POD)
};
static_assert(sizeof(Matrix43POD) == 48);

// A corner of an interface image: texture coordinates and a colour (red high,
// alpha low).
struct UIVertex
{
    be<float> uCoordinate;
    be<float> vCoordinate;
    be<uint32_t> color;

    QX_FIELDS(uCoordinate, vCoordinate, color)
};

// An interface image's quad, corner by corner.
struct UICorners
{
    UIVertex upperLeft;
    UIVertex lowerLeft;
    UIVertex lowerRight;
    UIVertex upperRight;

    QX_FIELDS(upperLeft, lowerLeft, lowerRight, upperRight)
};
static_assert(sizeof(UICorners) == 48);

} // namespace Sext
