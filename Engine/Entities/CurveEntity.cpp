// Curve entities: creation over the record, projection of a point (coarse
// samples, parabolic minimisation of the squared distance, Newton steps) and
// advancing a parameter by a distance with wrap-around on closed curves.
#include "Engine/Entities/CurveEntity.h"

#include "Engine/Entities/EntityRef.h"
#include "Platform/OS/OS.h"

#include <cmath>
#include <cstring>
#include <utility>

namespace World {

namespace {

Math::Vector3 ToVector3(const Math::Vector& v)
{
    return {{v.data[0], v.data[1], v.data[2]}};
}

Math::Vector3 LoadVector3(const Sext::vec3& v)
{
    return {{v.x.get(), v.y.get(), v.z.get()}};
}

float DistanceSquared(const Math::Vector& a, const Math::Vector& b)
{
    Math::Vector d;
    Math::Sub(d, a, b);
    return Math::Dot3(d, d);
}

// v within [lo, hi]; NaN goes to lo.
float ClampTo(float v, float lo, float hi)
{
    return v >= lo ? (v <= hi ? v : hi) : lo;
}

// The spline and the record's arrays in host floats, one block: the stored
// arrays are big-endian, the spline reads native floats.
Math::CubicSpline* MakeSpline(const Sext::Curve& curve)
{
    const uint32_t segments = curve.Coefficients.size();
    const uint32_t lengths = curve.SegmentLengths.size();
    const uint32_t params = curve.ParamValues.size();
    const size_t coefBytes = sizeof(Math::Vector3) * 4 * segments;
    const size_t size = sizeof(Math::CubicSpline) + coefBytes + sizeof(float) * (lengths + size_t(params));
    auto* block = static_cast<char*>(AllocEntityBlock(size, 16, eMemMgrTag_Curve));
    if (!block)
        return nullptr;
    auto* coefficients = reinterpret_cast<Math::Vector3*>(block + sizeof(Math::CubicSpline));
    auto* segmentLengths = reinterpret_cast<float*>(block + sizeof(Math::CubicSpline) + coefBytes);
    float* paramValues = segmentLengths + lengths;
    for (uint32_t i = 0; i < segments; ++i)
        for (int c = 0; c < 4; ++c)
            coefficients[4 * i + c] = LoadVector3(curve.Coefficients[i].c[c]);
    for (uint32_t i = 0; i < lengths; ++i)
        segmentLengths[i] = curve.SegmentLengths[i].get();
    for (uint32_t i = 0; i < params; ++i)
        paramValues[i] = curve.ParamValues[i].get();
    // The evaluation cache starts empty (-1).
    return new (block) Math::CubicSpline{coefficients, segmentLengths, paramValues, static_cast<int>(segments),
                                         -1.0f, -1, -1.0f};
}

Util::RTTID_CreateRegistration s_curveCreate("Curve", &CreateEntry<Sext::Curve, &Sext::Curve::Create>);

} // namespace

CurveEntity::CurveEntity(EntityHandleBase* handle, const Sext::Curve* asset, Math::CubicSpline* curve)
    : Entity(handle), curveAsset(asset), spline(curve)
{
    typeID = handle->typeID;
}

void CurveEntity::Deactivate()
{
    FreeEntityBlock(spline);
    DestroyEntityBlock(this);
}

void CurveEntity::GetOBB(Math::Vector3& lo, Math::Vector3& hi) const
{
    lo = LoadVector3(curveAsset->LowBounds);
    hi = LoadVector3(curveAsset->HighBounds);
}

Math::Vector CurveEntity::ProjectPoint(const Math::Vector3& p, float* outU, float* outDist, float guess, float lo,
                                       float hi) const
{
    lo = lo > 0.0f && lo <= 1.0f ? lo : 0.0f;
    hi = hi >= lo && hi < 1.0f ? hi : 1.0f;
    const Math::Vector target = Math::ToVector(p);

    // The bracket a < b < c; NaN for not yet set.
    float a = NAN, b, c = NAN;
    if (guess > lo && guess < hi)
        b = guess;
    else
    {
        // Samples every 1/16 from lo, the last at exactly hi: b the nearest
        // (the first on ties), a the one before, c the one after.
        float best = INFINITY;
        float previous = lo;
        b = lo;
        a = lo;
        bool last = true;
        for (int i = 0;; ++i)
        {
            const float s = lo + static_cast<float>(i) / 16.0f;
            const float at = s < hi ? s : hi;
            const float d = DistanceSquared(spline->GetPoint(at), target);
            if (d < best)
            {
                best = d;
                b = at;
                a = i > 0 ? previous : at;
                last = true;
            }
            else if (last)
            {
                c = at;
                last = false;
            }
            previous = at;
            if (at >= hi)
                break;
        }
        if (last)
            c = NAN;
    }
    if (std::isnan(a))
        a = b - 0.25f > lo ? b - 0.25f : lo;
    if (std::isnan(c))
    {
        const float from = (guess >= 0.0f ? guess : b) + 0.25f;
        c = from < hi ? from : hi;
    }
    // A bracket too narrow to fit a parabola: widen to the whole curve when all
    // three meet, and take the middle.
    if (std::fabs(b - a) <= 0.001f || std::fabs(b - c) <= 0.001f)
    {
        if (std::fabs(c - a) < 0.003f)
        {
            a = 0.0f;
            c = 1.0f;
        }
        b = 0.5f * (a + c);
    }

    QuadMinCache cache[4];
    float u = QuadraticMinimzation(a, b, c, p, 4, cache);
    u = NewtonMethod(u, p, 4);
    const Math::Vector result = spline->GetPoint(u);
    if (outU)
        *outU = u;
    if (outDist)
        *outDist = std::sqrt(DistanceSquared(result, target));
    return result;
}

float CurveEntity::QuadraticMinimzation(float s0, float s1, float s2, Math::Vector3 p, int iterations,
                                        QuadMinCache* cache) const
{
    const Math::Vector target = Math::ToVector(p);
    auto sample = [&](QuadMinCache& entry, float s) {
        const Math::Vector point = spline->GetPoint(s);
        entry = {s, DistanceSquared(point, target), ToVector3(point)};
    };
    // Ascending by distance; an insertion sort keeps its order whatever the
    // distances compare as.
    auto sortEntries = [&](int count) {
        for (int i = 1; i < count; ++i)
            for (int j = i; j > 0 && cache[j].disSqr < cache[j - 1].disSqr; --j)
                std::swap(cache[j], cache[j - 1]);
    };
    auto snap = [](float s) { return s < 0.001f ? 0.0f : (s > 0.999f ? 1.0f : s); };

    sample(cache[0], s0);
    sample(cache[1], s1);
    sample(cache[2], s2);
    float answer = s1;
    for (int i = 0; i < iterations; ++i)
    {
        const float x0 = cache[0].s, x1 = cache[1].s, x2 = cache[2].s;
        const float d0 = cache[0].disSqr, d1 = cache[1].disSqr, d2 = cache[2].disSqr;
        const float num = (x1 * x1 - x2 * x2) * d0 + (x2 * x2 - x0 * x0) * d1 + (x0 * x0 - x1 * x1) * d2;
        const float den = (x1 - x2) * d0 + (x2 - x0) * d1 + (x0 - x1) * d2;
        const float vertex = 0.5f * num / den;
        if (!std::isfinite(vertex))
        {
            // Samples on a line (or at one place) have no vertex: keep the best.
            sortEntries(3);
            answer = cache[0].s;
            break;
        }
        sample(cache[3], snap(vertex));
        sortEntries(4);
        answer = cache[0].s;
        const float b0 = cache[0].s, b1 = cache[1].s, b2 = cache[2].s;
        if (std::fabs(b0 - b1) <= 0.001f || std::fabs(b0 - b2) <= 0.001f || std::fabs(b1 - b2) <= 0.001f)
            break;
    }
    return snap(answer);
}

float CurveEntity::NewtonMethod(float u0, const Math::Vector3& p, int iterations) const
{
    const Math::Vector target = Math::ToVector(p);
    float u = u0;
    for (int i = 0; i < iterations; ++i)
    {
        const float correction = spline->GetSquareDistanceNewtonCorrection(u, target);
        if (std::fabs(correction) < 0.001f)
            break;
        u -= correction;
        if (!(u >= 0.0f && u <= 1.0f))
        {
            u = u0;
            break;
        }
    }
    return u < 1.0f ? u : 1.0f;
}

bool CurveEntity::AdvanceU(float u, float distance, bool forward, float& outU, float lo, float hi) const
{
    const bool noRange = lo < 0.0f && hi < 0.0f;
    lo = lo >= 0.0f && lo <= 1.0f ? lo : 0.0f;
    hi = hi >= 0.0f && hi <= 1.0f ? hi : 1.0f;
    u = ClampTo(u, lo, hi);

    // The speed with respect to u itself: the segment's velocity is taken with
    // respect to its own parameter, which runs over only its part of u, so
    // dividing by it would move a curve of n like segments n times as far.
    const float speed = spline->GetSpeed(u);
    const float step = distance / speed;
    // No motion at u, or a distance that is no number.
    if (!(speed > 0.0f) || !std::isfinite(step))
        return false;
    float next = forward ? u + step : u - step;
    const bool wrap = noRange && IsClosed();
    const float span = hi - lo;
    if (next > hi)
    {
        // Whole turns off at once (a long distance is no long loop); the result
        // is not above hi.
        if (wrap && forward)
            next = ClampTo(next - std::ceil((next - hi) / span) * span, lo, hi);
        else
            next = hi;
        outU = next;
        return false;
    }
    if (next < lo)
    {
        if (wrap && !forward)
            next = ClampTo(next + std::ceil((lo - next) / span) * span, lo, hi);
        else
            next = lo;
        outU = next;
        return false;
    }
    outU = next;
    return true;
}

} // namespace World

World::Entity* Sext::Curve::Create(World::EntityHandleBase* handle, Curve* asset)
{
    const uint32_t segments = asset->Coefficients.size();
    const uint32_t lengths = asset->SegmentLengths.size();
    const uint32_t params = asset->ParamValues.size();
    if (segments == 0 || lengths < segments || params < segments)
    {
        OSReport("Curve 0x%016llX refused: %u segments, %u lengths, %u parameters (a segment needs one of each)\n",
                 World::UidOf(handle), segments, lengths, params);
        return nullptr;
    }
    Math::CubicSpline* spline = World::MakeSpline(*asset);
    if (!spline)
        return nullptr;
    auto* entity = World::NewEntityInBlock<World::CurveEntity>(sizeof(World::CurveEntity), 16, eMemMgrTag_Curve,
                                                               handle, asset, spline);
    if (!entity)
        World::FreeEntityBlock(spline);
    return entity;
}
