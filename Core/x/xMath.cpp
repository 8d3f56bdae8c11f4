// Scalar math of the older engine.
#include "Core/x/xMath.h"

#include "Engine/Math/MathUtil.h"

#include <algorithm>
#include <cmath>

// Nothing to prepare: every function here works from the first call.
void xMathInit()
{
}

// Wraps an angle of any size into one turn from 0. The remainder keeps the sign of a, so a
// negative one gets a turn added: -1 becomes about 5.283.
float xAngleClamp(float a)
{
    constexpr double kTwoPi = 6.283185307179586;
    double r = std::fmod(static_cast<double>(a), kTwoPi);
    if (r < 0.0)
        r += kTwoPi;
    return static_cast<float>(r);
}

// Corrects by one turn at most, so a must lie within [-2 pi, 4 pi) for the result to land in a
// single turn.
float xAngleClampFast(float a)
{
    if (a < 0.0f)
        return a + TWO_PI;
    if (a >= TWO_PI)
        return a - TWO_PI;
    return a;
}

float xClampAngle0_2PI(float a)
{
    // A full wrap: callers hand it sums such as pi + a yaw of any size.
    return xAngleClamp(a);
}

// Also a single correction: inputs outside [-3 pi, 3 pi) stay out of range. xDangleClamp takes any
// size.
float xClampAnglePI_PI(float a)
{
    if (a < -PI)
        return a + TWO_PI;
    if (a >= PI)
        return a - TWO_PI;
    return a;
}

float xDangleClamp(float a)
{
    // The remainder lies strictly between minus and plus one turn, so one correction below is
    // enough: 4 becomes about -2.283.
    const float r = std::fmod(a, TWO_PI);
    if (r >= PI)
        return r - TWO_PI;
    if (r < -PI)
        return r + TWO_PI;
    return r;
}

float xrmod(float a)
{
    const float t = a * (1.0f / TWO_PI);
    if (t < 0.0f)
        return TWO_PI * (1.0f + (t - std::ceil(t)));
    if (t >= 1.0f)
        return TWO_PI * (t - std::floor(t));
    return a;
}

int xTruncToInt(float v)
{
    // Casting an out-of-range float to int is undefined, so large values saturate. The negated
    // test also catches NaN, which fails both sign tests and gives 0.
    if (!(std::fabs(v) < 2147483520.0f))
        return v > 0.0f ? 2147483647 : v < 0.0f ? -2147483647 - 1 : 0;
    return static_cast<int>(v);
}

float xatan2(float y, float x)
{
    // atan2 returns -pi to pi, so the single-turn wrap suffices.
    return xAngleClampFast(std::atan2(y, x));
}

float xasin(float x)
{
    // Rounding can push a computed sine just past 1, where asin would return NaN.
    return std::asin(std::clamp(x, -1.0f, 1.0f));
}

float xacos(float x)
{
    return std::acos(std::clamp(x, -1.0f, 1.0f));
}

float xcos(float x)
{
    return std::cos(x);
}

float xinvsqrt(float x)
{
    return 1.0f / Math::sqrt(x);
}

// Returns the number of roots written, the smaller in x1; outputs beyond that count stay
// untouched. For -1, 3, -2: mid is 1.5, s is -0.5, and the roots are 1 and 2.
int xMathSolveQuadratic(float a, float b, float c, float* x1, float* x2)
{
    if (a == 0.0f)
    {
        if (b == 0.0f)
            return 0;
        *x1 = -c / b;
        return 1;
    }
    const float d = b * b - 4.0f * a * c;
    if (d < 0.0f)
        return 0;
    const float k = 1.0f / (2.0f * a);
    const float mid = -b * k;
    *x1 = mid;
    if (d == 0.0f)
        return 1;
    // k carries a's sign, so s is negative for a < 0 and the roots stay ordered.
    const float s = k * std::sqrt(d);
    *x1 = a > 0.0f ? mid - s : mid + s;
    *x2 = a > 0.0f ? mid + s : mid - s;
    return 2;
}

// --- Piecewise polynomials ------------------------------------------------------

float xFuncPiece_Eval(const xFuncPiece* p, float x, const xFuncPiece** used)
{
    // The small tolerance keeps an x that rounding put just past a piece's end in that piece.
    // Beyond the last piece the result is 0 and used becomes null.
    while (p && x - 0.00001f > p->end)
        p = p->next;
    if (used)
        *used = p;
    if (!p)
        return 0.0f;
    float value = p->coef[p->order];
    for (int i = p->order - 1; i >= 0; --i)
        value = value * x + p->coef[i];
    return value;
}

void xFuncPiece_Derivative(xFuncPiece* out, const xFuncPiece* in)
{
    for (; out && in; out = out->next, in = in->next)
    {
        const int n = in->order;
        out->end = in->end;
        if (n == 0)
        {
            out->order = 0;
            out->coef[0] = 0.0f;
            continue;
        }
        // Ascending order reads each coefficient before overwriting it, so out may be in itself.
        for (int i = 0; i < n; ++i)
            out->coef[i] = static_cast<float>(i + 1) * in->coef[i + 1];
        out->order = n - 1;
    }
}

void xFuncPiece_ShiftPiece(xFuncPiece* out, const xFuncPiece* in, float dx)
{
    const int n = in->order;
    float c[5];
    // Working on a copy lets out and in be the same piece, as xFuncPiece_EndPointsAllInitial
    // needs.
    std::copy(in->coef, in->coef + 5, c);
    // Taylor shift by repeated synthetic division: after pass k, c[k] is the
    // k-th coefficient of in(x + dx).
    for (int k = 0; k < n; ++k)
        for (int j = n - 1; j >= k; --j)
            c[j] += dx * c[j + 1];
    std::copy(c, c + 5, out->coef);
    out->order = n;
    out->end = in->end - dx;
}

void xFuncPiece_EndPointsAllInitial(xFuncPiece* p, float t0, float t1, float x0, float x1, float vel, float acc)
{
    const float span = t1 - t0;
    const float k = 1.0f / span;
    p->coef[0] = x0;
    p->coef[1] = vel;
    p->coef[2] = 0.5f * acc;
    // Solves x(span) = x1 for the cubic term, the other three being fixed by the start position,
    // velocity and acceleration. span must not be zero.
    p->coef[3] = (x1 - x0) * k * k * k - vel * k * k - 0.5f * acc * k;
    p->order = 3;
    p->end = span;
    // The cubic was built from time 0; this moves it to start at t0, and end becomes t1.
    xFuncPiece_ShiftPiece(p, p, -t0);
}

// --- Response curves ------------------------------------------------------------

void xResponseCurve::reset(uint32_t values, const float* table, uint32_t nodes)
{
    _values = values;
    curve = table;
    _nodes = nodes;
    active_node = 0;
}

// Each table row is a node's x followed by its values. The search resumes from the last segment
// used, so slowly changing x costs few steps.
void xResponseCurve::eval_linear(float x, float* out)
{
    const uint32_t stride = 1 + _values;
    if (_nodes < 2) // no pair of nodes to interpolate between
    {
        for (uint32_t i = 0; i < _values; ++i)
            out[i] = _nodes == 1 ? curve[1 + i] : 0.0f;
        return;
    }
    auto nodeX = [&](uint32_t n) { return curve[n * stride]; };
    uint32_t a = std::min(active_node, _nodes - 2);
    if (x < nodeX(a))
    {
        while (a > 0 && x < nodeX(a))
            --a;
    }
    else
    {
        while (a < _nodes - 2 && x > nodeX(a + 1))
            ++a;
    }
    active_node = a;

    const float* v = curve + a * stride;
    const float* w = v + stride;
    const float dx = w[0] - v[0];
    if (dx >= -0.00001f && dx <= 0.00001f)
    {
        std::copy(v + 1, v + stride, out);
        return;
    }
    // f is not clamped, so x outside the table extrapolates the end segment: nodes (0, 10) and (2,
    // 20) give 25 at x = 3.
    const float f = (x - v[0]) / dx;
    for (uint32_t i = 1; i < stride; ++i)
        out[i - 1] = v[i] + f * (w[i] - v[i]);
}

// --- Springs --------------------------------------------------------------------

void xDampSpring(float& x, float& v, float t, float w)
{
    xDampSpring(x, v, t, w, std::exp(-w * t));
}

// d must equal exp(-w * t); passing it in lets springs with the same w and t share one
// exponential.
void xDampSpring(float& x, float& v, float t, float w, float d)
{
    Math::DampSpring(x, v, t, w, d);
}
