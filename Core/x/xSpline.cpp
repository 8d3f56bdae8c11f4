// Spline construction, segment coefficients, evaluation, arc length and
// projection. Every segment becomes one cubic in a local parameter u in [0, 1]
// (xCoef3); the four types differ only in how that cubic is formed.
#include "Core/x/xSpline.h"

#include "Core/x/xMemMgr.h"
#include "Engine/Math/CubicSpline.h"
#include "Platform/OS/OS.h"

#include <cmath>
#include <cstring>

namespace {

// Rows: the four defining vectors; columns: their weight in a[0]..a[3].
float sBasisBezier[4][4] = {
    {-1.0f, 3.0f, -3.0f, 1.0f},
    {3.0f, -6.0f, 3.0f, 0.0f},
    {-3.0f, 3.0f, 0.0f, 0.0f},
    {1.0f, 0.0f, 0.0f, 0.0f},
};
float sBasisHermite[4][4] = {
    {2.0f, -3.0f, 0.0f, 1.0f},
    {1.0f, -2.0f, 1.0f, 0.0f},
    {1.0f, -1.0f, 0.0f, 0.0f},
    {-2.0f, 3.0f, 0.0f, 0.0f},
};

float Clamp01(float u)
{
    // NaN goes to 0.
    return u > 0.0f ? (u < 1.0f ? u : 1.0f) : 0.0f;
}

void BasisToCoef3(xCoef3* out, const float basis[4][4], const xVec3& v0, const xVec3& v1, const xVec3& v2,
                  const xVec3& v3)
{
    for (int i = 0; i < 4; ++i)
    {
        out->x.a[i] = v0.x * basis[0][i] + v1.x * basis[1][i] + v2.x * basis[2][i] + v3.x * basis[3][i];
        out->y.a[i] = v0.y * basis[0][i] + v1.y * basis[1][i] + v2.y * basis[2][i] + v3.y * basis[3][i];
        out->z.a[i] = v0.z * basis[0][i] + v1.z * basis[1][i] + v2.z * basis[2][i] + v3.z * basis[3][i];
    }
}

// The four cubic B-spline basis functions that are non-zero over the knot
// interval [k[3], k[4]] of the eight knots k, by the Cox-de Boor recursion,
// each as a cubic in the interval's own parameter u (t = k[3] + (k[4] - k[3]) u):
// basis[j] weighs the j-th of the four control points. Carrying the recursion
// in u rather than in the global parameter keeps far-out knots from costing
// precision. A term whose knot span is empty counts as 0.
void BasisBspline(float basis[4][4], const float* k)
{
    const float t0 = k[3];
    const float h = k[4] - k[3];
    // poly[i] over the functions of the current degree, coefficients of u^0..u^3.
    float poly[7][4] = {};
    poly[3][0] = 1.0f;
    for (int d = 1; d <= 3; ++d)
    {
        float next[7][4] = {};
        for (int i = 0; i + d < 7; ++i)
        {
            // (t - k[i]) / (k[i+d] - k[i]) N[i] + (k[i+d+1] - t) / (k[i+d+1] - k[i+1]) N[i+1]
            const float left = k[i + d] - k[i];
            const float right = k[i + d + 1] - k[i + 1];
            for (int p = 0; p < 4; ++p)
            {
                if (left != 0.0f)
                {
                    next[i][p] += (t0 - k[i]) / left * poly[i][p];
                    if (p < 3)
                        next[i][p + 1] += h / left * poly[i][p];
                }
                if (right != 0.0f)
                {
                    next[i][p] += (k[i + d + 1] - t0) / right * poly[i + 1][p];
                    if (p < 3)
                        next[i][p + 1] -= h / right * poly[i + 1][p];
                }
            }
        }
        std::memcpy(poly, next, sizeof(poly));
    }
    for (int j = 0; j < 4; ++j)
        for (int p = 0; p < 4; ++p)
            basis[j][3 - p] = poly[j][p];
}

// The B-spline segment holding t (already clamped to [0, knot[N + 3]]): the
// knot interval [knot[k], knot[k + 1]) with t in it, less 3; the end of the
// curve belongs to the last segment.
uint32_t SegBspline(const xSpline3* spl, float t)
{
    uint32_t lo = 3;
    uint32_t hi = spl->N + 3; // knot[lo] <= t < knot[hi] is kept
    while (lo + 1 < hi)
    {
        const uint32_t mid = (lo + hi) / 2;
        if (t >= spl->knot[mid])
            lo = mid;
        else
            hi = mid;
    }
    return lo - 3;
}

float ClampBspline(const xSpline3* spl, float t)
{
    const float end = spl->knot[spl->N + 3];
    return t > 0.0f ? (t < end ? t : end) : 0.0f;
}

void CoefSeg3(const xSpline3* spl, uint32_t seg, xCoef3* out)
{
    switch (spl->type)
    {
    case xSpline3_TypeCoef:
        *out = spl->coef[seg];
        break;
    case xSpline3_TypeHermite:
        BasisToCoef3(out, sBasisHermite, spl->points[seg], spl->p12[2 * seg], spl->p12[2 * seg + 1],
                     spl->points[seg + 1]);
        break;
    case xSpline3_TypeBezier:
        BasisToCoef3(out, sBasisBezier, spl->points[seg], spl->p12[2 * seg], spl->p12[2 * seg + 1],
                     spl->points[seg + 1]);
        break;
    case xSpline3_TypeBspline:
    {
        float basis[4][4];
        BasisBspline(basis, spl->knot + seg);
        BasisToCoef3(out, basis, spl->bctrl[seg], spl->bctrl[seg + 1], spl->bctrl[seg + 2], spl->bctrl[seg + 3]);
        break;
    }
    default:
        std::memset(out, 0, sizeof(*out));
        break;
    }
}

float EvalCoef(const xCoef& c, float u, unsigned int order)
{
    const float* a = c.a;
    switch (order)
    {
    case 0:
        return ((a[0] * u + a[1]) * u + a[2]) * u + a[3];
    case 1:
        return (3.0f * a[0] * u + 2.0f * a[1]) * u + a[2];
    case 2:
        return 6.0f * a[0] * u + 2.0f * a[1];
    default:
        return 6.0f * a[0];
    }
}

void EvalCoef3(const xCoef3* c, float u, unsigned int order, xVec3* out)
{
    if (order > 3)
        return;
    out->assign(EvalCoef(c->x, u, order), EvalCoef(c->y, u, order), EvalCoef(c->z, u, order));
}

// The segment and local parameter of curve parameter t: below 0 the start, at
// or past the end segment N - 1 at u = 1. scale is du/dt (1 but for B-splines
// with knot intervals of other lengths).
struct SegParam
{
    uint32_t seg;
    float u;
    float scale;
};

SegParam FindSeg(const xSpline3* spl, float t)
{
    if (spl->type == xSpline3_TypeBspline)
    {
        t = ClampBspline(spl, t);
        const uint32_t seg = SegBspline(spl, t);
        const float start = spl->knot[seg + 3];
        const float h = spl->knot[seg + 4] - start;
        return {seg, h > 0.0f ? (t - start) / h : 0.0f, h > 0.0f ? 1.0f / h : 1.0f};
    }
    // Compared as floats first so that no huge or NaN t is converted to an integer.
    if (!(t > 0.0f))
        return {0, 0.0f, 1.0f};
    if (t >= static_cast<float>(spl->N))
        return {spl->N - 1, 1.0f, 1.0f};
    const auto seg = static_cast<uint32_t>(t);
    return {seg, t - static_cast<float>(seg), 1.0f};
}

// The length of the cubic from u0 to u1 (Simpson's rule over 50 intervals).
float ArcLength3(const xCoef3& coef, double u0, double u1)
{
    return Math::CubicArcLength(coef.x.a, coef.y.a, coef.z.a, u0, u1);
}

// The cumulative length to the end of the segment before seg.
float ArcBase(const xSpline3* spl, uint32_t seg)
{
    return seg > 0 ? spl->arcLength[seg * spl->arcSample - 1] : 0.0f;
}

void EvalLocal(const xSpline3* spl, uint32_t seg, float u, float scale, unsigned int order, xVec3* out)
{
    xCoef3 coef;
    CoefSeg3(spl, seg, &coef);
    EvalCoef3(&coef, u, order, out);
    if (order > 0 && order <= 3 && scale != 1.0f)
        *out *= std::pow(scale, static_cast<float>(order));
}

// The sample whose cumulative length first reaches s (or the last), then the
// local parameter between it and the sample before: `iterations` bisection
// steps on the segment's true length, then linear interpolation.
float ArcEvalIterate(const xSpline3* spl, float s, unsigned int deriv, xVec3* o, unsigned int iterations)
{
    const float* table = spl->arcLength;
    const uint32_t n = spl->arcSample;
    int64_t lo = -1;
    int64_t hi = static_cast<int64_t>(n) * spl->N - 1;
    while (lo + 1 != hi)
    {
        const int64_t mid = (lo + hi) / 2;
        if (s > table[mid])
            lo = mid;
        else
            hi = mid;
    }
    const auto seg = static_cast<uint32_t>(hi / n);
    const auto k = static_cast<uint32_t>(hi % n);
    float uLo = static_cast<float>(k) / static_cast<float>(n);
    float uHi = static_cast<float>(k + 1) / static_cast<float>(n);
    const float sLo = hi > 0 ? table[hi - 1] : 0.0f;
    const float sHi = table[hi];
    const float base = ArcBase(spl, seg);
    xCoef3 coef;
    CoefSeg3(spl, seg, &coef);
    float u;
    if (s <= sLo)
        u = uLo;
    else if (s >= sHi)
        u = uHi;
    else
    {
        const float target = s - base;
        float lenLo = sLo - base;
        float lenHi = sHi - base;
        for (unsigned int i = 0; i < iterations; ++i)
        {
            const float mid = 0.5f * (uLo + uHi);
            const float len = ArcLength3(coef, 0.0, mid);
            if (target > len)
            {
                uLo = mid;
                lenLo = len;
            }
            else
            {
                uHi = mid;
                lenHi = len;
            }
        }
        u = lenHi != lenLo ? Clamp01(uLo + (uHi - uLo) * (target - lenLo) / (lenHi - lenLo)) : uLo;
    }
    EvalLocal(spl, seg, u, 1.0f, deriv, o);
    return static_cast<float>(seg) + u;
}

// The B-spline control points that make the curve pass through every point:
// one tridiagonal system a_j c_j + b_j c_{j+1} + c_j c_{j+2} = points[j] (the
// weights are the three basis functions non-zero at the point's knot), solved
// per axis by the Thomas algorithm; the end control points are doubled.
void SolveBspline(xSpline3* spl)
{
    const uint32_t n = spl->N + 1; // rows
    const float* t = spl->knot;
    float* a = Memory::NewArray<float>(Memory::GlobalHeap, eMemMgrTag_Spline, n);
    float* b = Memory::NewArray<float>(Memory::GlobalHeap, eMemMgrTag_Spline, n);
    float* c = Memory::NewArray<float>(Memory::GlobalHeap, eMemMgrTag_Spline, n);
    float* cp = Memory::NewArray<float>(Memory::GlobalHeap, eMemMgrTag_Spline, n);
    xVec3* dp = Memory::NewArray<xVec3>(Memory::GlobalHeap, eMemMgrTag_Spline, n);
    if (a && b && c && cp && dp)
    {
        for (uint32_t j = 0; j < n; ++j)
        {
            if (j == 0 || j == spl->N)
            {
                a[j] = c[j] = 0.0f;
                b[j] = 1.0f;
                continue;
            }
            const uint32_t k = j + 3;
            const float d1 = t[k + 1] - t[k - 1];
            a[j] = (t[k + 1] - t[k]) * (t[k + 1] - t[k]) / (t[k + 1] - t[k - 2]) / d1;
            b[j] = ((t[k] - t[k - 2]) * (t[k + 1] - t[k]) / (t[k + 1] - t[k - 2]) +
                    (t[k + 2] - t[k]) * (t[k] - t[k - 1]) / (t[k + 2] - t[k - 1])) /
                   d1;
            c[j] = (t[k] - t[k - 1]) * (t[k] - t[k - 1]) / (t[k + 2] - t[k - 1]) / d1;
        }
        // Forward elimination, then back substitution into bctrl[1]..bctrl[N + 1].
        cp[0] = c[0] / b[0];
        dp[0] = spl->points[0] * (1.0f / b[0]);
        for (uint32_t j = 1; j < n; ++j)
        {
            const float m = 1.0f / (b[j] - a[j] * cp[j - 1]);
            cp[j] = c[j] * m;
            dp[j] = (spl->points[j] - dp[j - 1] * a[j]) * m;
        }
        xVec3* ctrl = spl->bctrl + 1;
        ctrl[n - 1] = dp[n - 1];
        for (uint32_t j = n - 1; j-- > 0;)
            ctrl[j] = dp[j] - ctrl[j + 1] * cp[j];
        spl->bctrl[0] = spl->bctrl[1];
        spl->bctrl[spl->N + 2] = spl->bctrl[spl->N + 1];
    }
    else
        OSReport("xSpline3_Update: no memory to solve a B-spline of %u points\n", n);
    Memory::DeleteArray(Memory::GlobalHeap, dp, n);
    Memory::DeleteArray(Memory::GlobalHeap, cp, n);
    Memory::DeleteArray(Memory::GlobalHeap, c, n);
    Memory::DeleteArray(Memory::GlobalHeap, b, n);
    Memory::DeleteArray(Memory::GlobalHeap, a, n);
}

template <typename T>
T* LevelArray(unsigned long count)
{
    return Memory::NewArray<T>(xMemStatic, eMemMgrTag_Spline, count);
}

} // namespace

xSpline3* AllocSpline3(const xVec3* points, const float* time, unsigned int numpoints, unsigned int numalloc,
                       unsigned int flags, unsigned int type)
{
    if (numpoints < 2)
    {
        OSReport("AllocSpline3: a spline needs two points, %u given\n", numpoints);
        return nullptr;
    }
    auto* spl = LevelArray<xSpline3>(1);
    const unsigned int slots = numalloc > numpoints ? numalloc : numpoints;
    if (spl)
        spl->points = LevelArray<xVec3>(slots);
    if (spl && spl->points && time)
        spl->time = LevelArray<float>(slots);
    if (!spl || !spl->points || (time && !spl->time))
    {
        OSReport("AllocSpline3: no memory for a spline of %u points\n", slots);
        return nullptr;
    }
    spl->type = static_cast<uint16_t>(type);
    spl->flags = static_cast<uint16_t>(flags);
    spl->N = numpoints - 1;
    spl->allocN = slots - 1;
    std::memcpy(spl->points, points, numpoints * sizeof(xVec3));
    if (time)
        std::memcpy(spl->time, time, numpoints * sizeof(float));
    return spl;
}

namespace {

// A spline whose segments are defined by two vectors each, copied from v1 and v2.
xSpline3* AllocPaired(const xVec3* points, const float* time, unsigned int numpoints, unsigned int numalloc,
                      unsigned int type, const xVec3* v1, const xVec3* v2)
{
    xSpline3* spl = AllocSpline3(points, time, numpoints, numalloc, 0, type);
    if (!spl)
        return nullptr;
    spl->p12 = LevelArray<xVec3>(2ul * spl->allocN);
    if (!spl->p12)
    {
        OSReport("AllocSpline3: no memory for the control vectors of %u segments\n", spl->allocN);
        return nullptr;
    }
    if (v1 && v2)
    {
        for (uint32_t i = 0; i < spl->N; ++i)
        {
            spl->p12[2 * i] = v1[i];
            spl->p12[2 * i + 1] = v2[i];
        }
    }
    else
        xSpline3_Update(spl);
    return spl;
}

} // namespace

xSpline3* xSpline3_Bezier(const xVec3* points, const float* time, unsigned int numpoints, unsigned int numalloc,
                          const xVec3* p1, const xVec3* p2)
{
    return AllocPaired(points, time, numpoints, numalloc, xSpline3_TypeBezier, p1, p2);
}

xSpline3* xSpline3_Hermite(const xVec3* points, const float* time, unsigned int numpoints, unsigned int numalloc,
                           const xVec3* t0, const xVec3* t1)
{
    return AllocPaired(points, time, numpoints, numalloc, xSpline3_TypeHermite, t0, t1);
}

xSpline3* xSpline3_FromCoefficients(const xCoef3* coef, unsigned int numsegments)
{
    if (numsegments == 0)
    {
        OSReport("xSpline3_FromCoefficients: no segments\n");
        return nullptr;
    }
    // The points are the segments' ends, for callers that read them.
    xVec3* ends = Memory::NewArray<xVec3>(Memory::GlobalHeap, eMemMgrTag_Spline, numsegments + 1ul);
    if (!ends)
    {
        OSReport("xSpline3_FromCoefficients: no memory for %u segments\n", numsegments);
        return nullptr;
    }
    for (unsigned int i = 0; i < numsegments; ++i)
        EvalCoef3(&coef[i], 0.0f, 0, &ends[i]);
    EvalCoef3(&coef[numsegments - 1], 1.0f, 0, &ends[numsegments]);
    xSpline3* spl = AllocSpline3(ends, nullptr, numsegments + 1, 0, 0, xSpline3_TypeCoef);
    Memory::DeleteArray(Memory::GlobalHeap, ends, numsegments + 1ul);
    if (spl)
    {
        spl->coef = LevelArray<xCoef3>(numsegments);
        if (!spl->coef)
        {
            OSReport("xSpline3_FromCoefficients: no memory for %u segments\n", numsegments);
            return nullptr;
        }
        std::memcpy(spl->coef, coef, numsegments * sizeof(xCoef3));
    }
    return spl;
}

xSpline3* xSpline3_Bspline(const xVec3* points, const float* time, unsigned int numpoints, unsigned int numalloc)
{
    xSpline3* spl = AllocSpline3(points, time, numpoints, numalloc, 0, xSpline3_TypeBspline);
    if (!spl)
        return nullptr;
    spl->bctrl = LevelArray<xVec3>(spl->allocN + 3ul);
    spl->knot = LevelArray<float>(spl->allocN + 7ul);
    if (!spl->bctrl || !spl->knot)
    {
        OSReport("xSpline3_Bspline: no memory for %u points\n", numpoints);
        return nullptr;
    }
    // Point j at knot j + 3; the three knots beyond each end repeat it.
    for (uint32_t i = 0; i < spl->N + 7; ++i)
    {
        const uint32_t j = i < 3 ? 0 : (i - 3 > spl->N ? spl->N : i - 3);
        spl->knot[i] = static_cast<float>(j);
    }
    xSpline3_Update(spl);
    return spl;
}

void xSpline3_Update(xSpline3* spl)
{
    if (spl->type == xSpline3_TypeBspline)
        SolveBspline(spl);
    if (spl->arcLength)
        xSpline3_ArcInit(spl, spl->arcSample);
}

void xSpline3_ArcInit(xSpline3* spl, unsigned int sample)
{
    if (sample == 0)
        sample = 1;
    const unsigned long held = static_cast<unsigned long>(spl->arcSample) * spl->allocN;
    if (!spl->arcLength || held < static_cast<unsigned long>(sample) * spl->N)
    {
        // The old table stays in its level: level memory is not freed piecewise.
        float* table = LevelArray<float>(static_cast<unsigned long>(sample) * spl->allocN);
        if (!table)
        {
            OSReport("xSpline3_ArcInit: no memory for %u samples on %u segments\n", sample, spl->allocN);
            return;
        }
        spl->arcLength = table;
    }
    spl->arcSample = sample;
    float total = 0.0f;
    for (uint32_t seg = 0; seg < spl->N; ++seg)
    {
        xCoef3 coef;
        CoefSeg3(spl, seg, &coef);
        float* row = spl->arcLength + static_cast<size_t>(seg) * sample;
        for (uint32_t k = 0; k < sample; ++k)
            row[k] = total + ArcLength3(coef, 0.0, static_cast<double>(k + 1) / sample);
        total = row[sample - 1];
    }
}

void xSpline3_EvalSeg(const xSpline3* spl, float t, unsigned int order, xVec3* out)
{
    const SegParam at = FindSeg(spl, t);
    EvalLocal(spl, at.seg, at.u, at.scale, order, out);
}

float xSpline3_EvalArcApprox(const xSpline3* spl, float s, unsigned int order, xVec3* out)
{
    if (spl->arcLength)
        return ArcEvalIterate(spl, s, order, out, 0);
    xSpline3_EvalSeg(spl, s, order, out);
    return s;
}

float xSpline3_ArcSeg(const xSpline3* spl, float t)
{
    const SegParam at = FindSeg(spl, t);
    xCoef3 coef;
    float base = 0.0f;
    if (spl->arcLength)
        base = ArcBase(spl, at.seg);
    else
    {
        // No table: the earlier segments are measured whole.
        for (uint32_t seg = 0; seg < at.seg; ++seg)
        {
            CoefSeg3(spl, seg, &coef);
            base += ArcLength3(coef, 0.0, 1.0);
        }
    }
    CoefSeg3(spl, at.seg, &coef);
    return base + ArcLength3(coef, 0.0, at.u);
}

float xSpline3_ProjectPoint(const xSpline3* spl, const xVec3* point, xVec3* o, float guess)
{
    xVec3 p;
    float u;
    float best;
    if (guess > 5e37f)
    {
        // 0, 0.05, ... summed in single precision: 20 samples, 0 to 0.95.
        u = 0.0f;
        best = 1e38f;
        for (float s = 0.0f; s <= 1.0f; s += 0.05f)
        {
            xSpline3_EvalSeg(spl, s, 0, &p);
            const float d2 = (p - *point).length2();
            if (d2 < best)
            {
                best = d2;
                u = s;
            }
        }
    }
    else
        u = guess;
    // The distance is taken at the clamped parameter so that the answer (the
    // best parameter) is always one inside [0, 1].
    u = Clamp01(u);
    xSpline3_EvalSeg(spl, u, 0, &p);
    best = (p - *point).length2();
    float bestU = u;

    for (int step = 0; step < 10; ++step)
    {
        xVec3 d1, d2;
        xSpline3_EvalSeg(spl, u, 0, &p);
        xSpline3_EvalSeg(spl, u, 1, &d1);
        xSpline3_EvalSeg(spl, u, 2, &d2);
        const xVec3 d = p - *point;
        const float dist2 = d.length2();
        const float tangent2 = d1.length2();
        const float along = d1.dot(d);
        // Close enough, or the tangent within about 0.9 degrees of perpendicular to d.
        if (dist2 < 0.01f || std::fabs(along) < 0.015707317f * std::sqrt(tangent2 * dist2))
            break;
        float denom = tangent2 + d2.dot(d);
        if (std::fabs(denom) < 0.25f)
            denom = 1.0f;
        const float du = -along / denom;
        u = Clamp01(u + du);
        xSpline3_EvalSeg(spl, u, 0, &p);
        const float next = (p - *point).length2();
        if (next < best)
        {
            best = next;
            bestU = u;
        }
        if (du * du * tangent2 < 0.0001f)
            break;
    }
    if (o)
        xSpline3_EvalSeg(spl, bestU, 0, o);
    return bestU;
}
