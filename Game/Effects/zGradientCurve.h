// Gradient curves: a scalar function of a parameter in [0, 1], made from a
// "Gradient Curve" record and sampled once into a 512-entry table that effects
// read at run time; and the mini curve, a table of at most 128 entries that an
// effect builds from a curve and a value range (or from a straight line).
#pragma once

#include "Core/x/xBase.h"

#include <cstdint>

namespace Sext {
struct GradientCurve;
}

namespace GradientCurve {

// A point of a curve in host order: the segment that ends at it is linear,
// exponential or smooth by its type (Sext::eInterpolationType).
struct CurvePoint
{
    float time;
    float val;
    uint32_t type;
};

class zGradientCurve : public World::xOGEntity
{
public:
    static constexpr uint32_t kType = 113;
    static constexpr int kTableSize = 512;

    // The curve of a record: the object, its points (start, the record's inner
    // points sorted by time, end) and its table in one block of the global heap
    // (tag eMemMgrTag_EntityMisc); null when the block cannot be had.
    static World::Entity* Create(World::EntityHandleBase* handle, Sext::GradientCurve* asset);
    // The live curve registered under `uid`; null for 0, an unknown uid, one
    // whose object is not live, or an object that is no gradient curve.
    static zGradientCurve* Find(uint64_t uid);

    // The exact value at t (clamped to [0, 1]).
    float EvaluateFull(float t) const;
    // The table's entry at int(511 t), the index held within the table (t
    // outside [0, 1], as particle ages pushed past their end can be, reads an
    // end of it).
    float Evaluate(float t) const;
    // lo + Evaluate(t) (hi - lo).
    float Evaluate(float t, float lo, float hi) const { return lo + Evaluate(t) * (hi - lo); }

    uint32_t numPoints = 0; // the inner points + 2
    CurvePoint* points = nullptr; // sorted by time, in the object's block
    float* lookupTable = nullptr; // kTableSize entries: entry j is the value at j / 512

private:
    explicit zGradientCurve(World::EntityHandleBase* handle) : xOGEntity(handle) {}
};

// A small table of a curve scaled into a range, owned (global heap, tag
// eMemMgrTag_Particle).
class MiniCurve
{
public:
    static constexpr int kMaxEntries = 128;

    MiniCurve() = default;
    ~MiniCurve();
    MiniCurve(const MiniCurve&) = delete;
    MiniCurve& operator=(const MiniCurve&) = delete;

    // n entries (clamped to 1 to 128): entry i = lo + (hi - lo) curve(i / n).
    void Setup(const zGradientCurve& curve, float lo, float hi, int n);
    // A straight line: entry i = lo + (i / n)(hi - lo).
    void Setup(float lo, float hi, int n);
    // The entry at int(t (entries - 1)), held within the table; 0 without one.
    float Evaluate(float t) const;

    int Entries() const { return mLookupTable ? static_cast<int>(mNumPointsMinus1) + 1 : 0; }

    float mNumPointsMinus1 = 0.0f; // entries - 1
    float* mLookupTable = nullptr;

private:
    // A fresh table of n entries (clamped) for the set-ups; null when memory is short.
    float* Allocate(int& n);
};

} // namespace GradientCurve
