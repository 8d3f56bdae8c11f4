// Gradient curves and mini curves.
#include "Game/Effects/zGradientCurve.h"

#include "Engine/Memory/GlobalHeap.h"
#include "Engine/Util/RTTID.h"
#include "Engine/World/EntityManager.h"
#include "Schema/Sext/Effects.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

namespace GradientCurve {

namespace {

Util::RTTID_CreateRegistration s_curveCreate("GradientCurve",
                                             &xBaseCreateEntry<Sext::GradientCurve, &zGradientCurve::Create>);

// The block: the object, then its points, then its table, each on its alignment.
constexpr size_t kPointsAt = (sizeof(zGradientCurve) + alignof(CurvePoint) - 1) / alignof(CurvePoint) *
                             alignof(CurvePoint);

// t held in [0, 1]; a value that is not a number counts as 0.
float Clamp01(float t)
{
    return t > 0.0f ? (t < 1.0f ? t : 1.0f) : 0.0f;
}

// The index of a table of `count` entries read at `scaled` (t times the last
// index), held within the table.
int TableIndex(float scaled, int count)
{
    if (!(scaled > 0.0f))
        return 0;
    return scaled >= static_cast<float>(count - 1) ? count - 1 : static_cast<int>(scaled);
}

// Orders points by time, points whose time is not a number last (so that damaged
// records still sort by a strict order).
bool EarlierPoint(const CurvePoint& a, const CurvePoint& b)
{
    if (std::isnan(a.time))
        return false;
    return std::isnan(b.time) || a.time < b.time;
}

} // namespace

World::Entity* zGradientCurve::Create(World::EntityHandleBase* handle, Sext::GradientCurve* asset)
{
    const uint32_t inner = asset->points.size();
    const size_t pointCount = size_t{inner} + 2;
    const size_t tableAt = kPointsAt + pointCount * sizeof(CurvePoint);
    const size_t bytes = tableAt + kTableSize * sizeof(float);
    void* block = Memory::AllocGlobalHeap(bytes, Memory::GlobalHeap, 16, eMemMgrTag_EntityMisc, false);
    if (!block)
        return nullptr;
    std::memset(block, 0, bytes);
    auto* curve = new (block) zGradientCurve(handle);
    xBaseInit(curve, &asset->base);
    curve->numPoints = static_cast<uint32_t>(pointCount);
    curve->points = reinterpret_cast<CurvePoint*>(static_cast<char*>(block) + kPointsAt);
    curve->lookupTable = reinterpret_cast<float*>(static_cast<char*>(block) + tableAt);

    CurvePoint* points = curve->points;
    points[0] = {0.0f, asset->startVal.get(), static_cast<uint32_t>(Sext::eInterpolationType::LINEAR)};
    for (uint32_t i = 0; i < inner; ++i)
    {
        const Sext::sCurvePoint& p = asset->points[i];
        points[i + 1] = {p.time.get(), p.val.get(), static_cast<uint32_t>(p.type.get())};
    }
    points[pointCount - 1] = {1.0f, asset->endVal.get(), asset->endInterpType.get()};
    if (inner >= 2)
        std::sort(points + 1, points + 1 + inner, EarlierPoint);

    for (int j = 0; j < kTableSize; ++j)
        curve->lookupTable[j] = curve->EvaluateFull(static_cast<float>(j) / kTableSize);
    return curve;
}

zGradientCurve* zGradientCurve::Find(uint64_t uid)
{
    World::EntityManager* manager = World::GetEntityManager();
    World::EntityHandleBase* handle = uid && manager ? manager->FindHandle(uid) : nullptr;
    if (!handle || handle->typeID != kType)
        return nullptr;
    return xBaseCast<zGradientCurve>(xBaseFromEntity(handle->entity));
}

float zGradientCurve::EvaluateFull(float t) const
{
    const float x = Clamp01(t);
    // The last point's time is 1, so a segment is always found (one whose end's
    // time is not a number is passed over).
    uint32_t i = 1;
    while (i + 1 < numPoints && !(points[i].time >= x))
        ++i;
    const CurvePoint& prev = points[i - 1];
    const CurvePoint& point = points[i];
    const float length = point.time - prev.time;
    // A segment of no length (two points at one time) gives its later point.
    if (!(length > 0.0f))
        return point.val;
    const float u = (x - prev.time) / length;
    const float d = point.val - prev.val;
    switch (static_cast<Sext::eInterpolationType>(point.type))
    {
    case Sext::eInterpolationType::LINEAR: return prev.val + d * u;
    case Sext::eInterpolationType::EXPONENTIAL: return prev.val + d * u * u;
    case Sext::eInterpolationType::SMOOTH:
    {
        const float s = 2.0f * u - 1.0f;
        return prev.val + 0.5f * d * (s * s * s + 1.0f);
    }
    }
    return prev.val;
}

float zGradientCurve::Evaluate(float t) const
{
    return lookupTable[TableIndex(511.0f * t, kTableSize)];
}

// --- Mini curves --------------------------------------------------------------------

MiniCurve::~MiniCurve()
{
    if (mLookupTable)
        Memory::FreeGlobalHeap(mLookupTable, Memory::GlobalHeap);
}

float* MiniCurve::Allocate(int& n)
{
    if (mLookupTable)
        Memory::FreeGlobalHeap(mLookupTable, Memory::GlobalHeap);
    mLookupTable = nullptr;
    n = std::clamp(n, 1, kMaxEntries);
    mNumPointsMinus1 = static_cast<float>(n - 1);
    mLookupTable = static_cast<float*>(
        Memory::AllocGlobalHeap(static_cast<unsigned long>(n) * sizeof(float), Memory::GlobalHeap, eMemMgrTag_Particle));
    return mLookupTable;
}

void MiniCurve::Setup(const zGradientCurve& curve, float lo, float hi, int n)
{
    if (float* table = Allocate(n))
    {
        for (int i = 0; i < n; ++i)
            table[i] = lo + (hi - lo) * curve.EvaluateFull(static_cast<float>(i) / static_cast<float>(n));
    }
}

void MiniCurve::Setup(float lo, float hi, int n)
{
    if (float* table = Allocate(n))
    {
        for (int i = 0; i < n; ++i)
            table[i] = lo + (static_cast<float>(i) / static_cast<float>(n)) * (hi - lo);
    }
}

float MiniCurve::Evaluate(float t) const
{
    if (!mLookupTable)
        return 0.0f;
    return mLookupTable[TableIndex(t * mNumPointsMinus1, static_cast<int>(mNumPointsMinus1) + 1)];
}

} // namespace GradientCurve
