// A baked curve of the level editor (type Curve): a piecewise cubic path that
// curve cameras follow, that ledges, slopes and camera tweaks project points
// onto, that scripted movers advance along by distance, and whose bounds serve
// emitters as a volume. The curve parameter runs from 0 at the start of the
// path to 1 at its end.
#pragma once

#include "Engine/Math/CubicSpline.h"
#include "Engine/World/Entity.h"
#include "Schema/Sext/Render.h"

namespace World {

class CurveEntity : public Entity
{
public:
    // One sample of the parabolic minimisation: parameter, squared distance to
    // the target, and the curve point there.
    struct QuadMinCache
    {
        float s;
        float disSqr;
        Math::Vector3 point;
    };

    // Made by Sext::Curve::Create, which refuses (null, reported) a record
    // without segments or with fewer lengths or parameters than segments.
    CurveEntity(EntityHandleBase* handle, const Sext::Curve* asset, Math::CubicSpline* curve);

    void Deactivate() override;

    bool IsClosed() const { return curveAsset->ClosedCurve.get() != 0; }
    void GetOBB(Math::Vector3& lo, Math::Vector3& hi) const;

    // The curve point nearest to p, searched within [lo, hi] (a bound outside
    // [0, 1] means that end of the curve); its parameter goes to outU and its
    // distance from p to outDist when they are given. A guess strictly inside
    // the range starts the search there; any other guess samples the range.
    Math::Vector ProjectPoint(const Math::Vector3& p, float* outU, float* outDist, float guess, float lo,
                              float hi) const;

    // u moved by `distance` along the curve, forwards or backwards, into outU,
    // within [lo, hi] (bounds outside [0, 1] mean the ends). True when the result
    // stayed inside the range; false when it was clamped to an end, wrapped
    // round a closed curve (lo and hi both negative: no range), or the curve
    // does not move at u (outU then unchanged).
    bool AdvanceU(float u, float distance, bool forward, float& outU, float lo, float hi) const;

    // The parameter of least distance to p from three samples, by up to
    // `iterations` parabola vertices; cache holds four entries.
    float QuadraticMinimzation(float s0, float s1, float s2, Math::Vector3 p, int iterations,
                               QuadMinCache* cache) const;
    // u refined by up to `iterations` Newton steps on the squared distance to p;
    // a step that leaves [0, 1] gives back u.
    float NewtonMethod(float u, const Math::Vector3& p, int iterations) const;

    const Sext::Curve* curveAsset;
    // Views the record's arrays converted to host floats, in a block of its own.
    Math::CubicSpline* spline;
};

} // namespace World
