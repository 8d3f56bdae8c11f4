// The older engine's scalar math: angle wrapping, clamped inverse trigonometry,
// the quadratic solver, piecewise polynomials (xFuncPiece), linear response
// curves (xResponseCurve) and the critically damped spring. Angles are radians.
#pragma once

#include <cstdint>

inline constexpr float PI = 3.1415927f;
inline constexpr float TWO_PI = 6.2831855f;

// The older engine's start-up calls it before any other use; the scalar math
// needs no set-up on this host.
void xMathInit();

// a wrapped into [0, 2 pi) (the remainder taken in double precision).
float xAngleClamp(float a);
// For a within one turn of [0, 2 pi): a < 0 gives a + 2 pi, a >= 2 pi gives
// a - 2 pi.
float xAngleClampFast(float a);
// a wrapped into [0, 2 pi), as xAngleClamp.
float xClampAngle0_2PI(float a);
// For a within one turn of [-pi, pi): a < -pi gives a + 2 pi, a >= pi gives
// a - 2 pi.
float xClampAnglePI_PI(float a);
// a wrapped into [-pi, pi).
float xDangleClamp(float a);
// a wrapped into [0, 2 pi) through turns: a turn count t < 0 gives
// 2 pi (1 + frac), so negative whole turns give 2 pi, not 0.
float xrmod(float a);

// v truncated toward zero, held within the range of an int (no number: 0), as
// values read from files may be anything.
int xTruncToInt(float v);
// atan2 in [0, 2 pi).
float xatan2(float y, float x);
// asin and acos of x clamped to [-1, 1].
float xasin(float x);
float xacos(float x);
float xcos(float x);
// 1 / Math::sqrt(x).
float xinvsqrt(float x);

// lo when v <= lo, hi when v >= hi, else v.
template <typename T>
T range_limit(T v, T lo, T hi)
{
    if (v <= lo)
        return lo;
    if (v >= hi)
        return hi;
    return v;
}

// The real roots of a x^2 + b x + c = 0, x1 <= x2: returns how many (0, 1 or 2).
// A linear equation (a exactly 0) has one root unless b is 0 too; a double root
// is written to x1 only.
int xMathSolveQuadratic(float a, float b, float c, float* x1, float* x2);

// One piece of a piecewise polynomial: coef[0] + coef[1] x + ... + coef[order]
// x^order in absolute x, for x up to `end`; `next` is the following piece.
struct xFuncPiece
{
    float coef[5];
    float end;
    int32_t order; // 0 to 4
    xFuncPiece* next;
};

// The value of the chain at x: the first piece whose end is at least
// x - 0.00001 (reported through used); past the last piece 0 (used null).
float xFuncPiece_Eval(const xFuncPiece* p, float x, const xFuncPiece** used);
// out = the derivative of in, piece by piece while both chains have pieces.
void xFuncPiece_Derivative(xFuncPiece* out, const xFuncPiece* in);
// out(x) = in(x + dx), its end dx earlier. out may be in.
void xFuncPiece_ShiftPiece(xFuncPiece* out, const xFuncPiece* in, float dx);
// The cubic through x0 at t0 and x1 at t1 that starts with velocity vel and
// acceleration acc, in absolute time; order 3, end t1.
void xFuncPiece_EndPointsAllInitial(xFuncPiece* p, float t0, float t1, float x0, float x1, float vel, float acc);

// A linear interpolation table owned by the caller: `_nodes` nodes sorted by x,
// each its x followed by `_values` values.
struct xResponseCurve
{
    void reset(uint32_t values, const float* table, uint32_t nodes);
    // Writes `_values` floats: the values at x, linear between the two nodes
    // about x and extrapolated from the end pairs outside the table. One node
    // gives its values; an empty table gives zeros.
    void eval_linear(float x, float* out);

    uint32_t _values;
    const float* curve;
    uint32_t _nodes;
    uint32_t active_node; // the node last used
};

// Advances a critically damped spring of rate w (1/seconds) by t seconds,
// pulling x towards 0.
void xDampSpring(float& x, float& v, float t, float w);
// The same with d = exp(-w t) supplied by the caller.
void xDampSpring(float& x, float& v, float t, float w, float d);
