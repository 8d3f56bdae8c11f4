// The object emit locator: its packed activity table and each kind's set-up.
#include "Game/Effects/zFXObjectLocator.h"

#include "Core/x/xMemMgr.h"
#include "Engine/Entities/CurveEntity.h"
#include "Schema/Sext/Effects.h"

#include <cmath>
#include <cstring>

namespace FX::Objects {

namespace {

using Volume = Sext::EmitterParameters::VolumeType;
namespace L = FX::Locator;
using Activity = zFXObjectLocator::activity_data;

// Gives each active object emitter a record in one fixed table shared by all locators, and fills
// it with the volume's parameters and the function that draws points from it. scene_enter must
// allocate the table before activate can succeed; make_locations then calls the chosen function
// for each point, and deactivate hands the record back. Locator and record point at each other,
// and both links must be kept in step whenever a record moves. scene_exit cuts the links that
// remain.
Activity* s_records = nullptr;
// Records 0 to s_count - 1 are in use without gaps, so this is also the index of the next free
// one.
int s_count = 0;

void PointOffset(xVec3& out, const emit_volume_data&)
{
    out = {0, 0, 0};
}
void SphereOffset(xVec3& out, const emit_volume_data& v)
{
    // The cube favours the outer part of the sphere: u = 0.5 gives 0.875 of the radius.
    const float u = L::RandU();
    out = L::SpherePoint(v.radius * (1.0f - u * u * u));
}
void SphereOffsetEdge(xVec3& out, const emit_volume_data& v)
{
    out = L::SpherePoint(v.radius);
}
void CircleOffset(xVec3& out, const emit_volume_data& v)
{
    out = L::CircleDisc(v.circle);
}
void CircleOffsetEdge(xVec3& out, const emit_volume_data& v)
{
    out = L::CircleRing(v.circle);
}
void CircleOffsetCylinder(xVec3& out, const emit_volume_data& v)
{
    out = L::CircleCylinder(v.circle);
}
void LineOffset(xVec3& out, const emit_volume_data& v)
{
    out = L::LineSegment(v.line);
}
void LineOffsetCapsule(xVec3& out, const emit_volume_data& v)
{
    out = L::LineCapsule(v.line);
}
void LineOffsetCapsuleEdge(xVec3& out, const emit_volume_data& v)
{
    out = L::LineCapsuleEdge(v.line);
}
void LineOffsetCylinder(xVec3& out, const emit_volume_data& v)
{
    out = L::LineCylinder(v.line);
}
void LineOffsetCylinderEdge(xVec3& out, const emit_volume_data& v)
{
    out = L::LineCylinderEdge(v.line);
}
void BoxOffset(xVec3& out, const emit_volume_data& v)
{
    out = L::BoxInterior(v.box.halfDim);
}
void BoxOffsetEdge(xVec3& out, const emit_volume_data& v)
{
    out = L::BoxFace(v.box.halfDim);
}
void CurveOffset(xVec3& out, const emit_volume_data& v)
{
    out = L::CurvePoint(v.curve.curve);
}
void get_offset_vert(xVec3& out, const emit_volume_data& v)
{
    out = L::ModelPoint(v.model_vert, true, false);
}
void get_offset_vert_vol(xVec3& out, const emit_volume_data& v)
{
    out = L::ModelPoint(v.model_vert, true, true);
}
void get_offset_surface(xVec3& out, const emit_volume_data& v)
{
    out = L::ModelPoint(v.model_vert, false, false);
}
void get_offset_surface_vol(xVec3& out, const emit_volume_data& v)
{
    out = L::ModelPoint(v.model_vert, false, true);
}

// Picks the generator once, so that drawing points needs no further switch on the type. False
// means the volume cannot emit, and activate then gives the record back.
bool SetupVolume(Activity& a, const Sext::FXObjectSystem& asset)
{
    const auto& params = asset.ObjectEmitterParameters;
    const auto& v = params.volume_data;
    const bool edge = params.EdgeVolume.get();
    emit_volume_data& vol = a.volume;
    switch (v.type.get())
    {
    case Volume::Point: a.get_offset = PointOffset; return true;
    case Volume::Sphere:
        vol.radius = v.u._Sphere.radius.get();
        a.get_offset = edge ? SphereOffsetEdge : SphereOffset;
        return true;
    case Volume::Circle:
    {
        const auto& c = v.u._Circle;
        vol.circle = {c.xRadius.get(), c.yRadius.get(), L::CircleAngleScale(c.arc_length.get()), c.height.get()};
        vol.radius = std::max(vol.circle.xRadius, vol.circle.yRadius);
        if (vol.circle.height != 0.0f)
            a.get_offset = edge ? CircleOffset : CircleOffsetCylinder;
        else
            a.get_offset = edge ? CircleOffsetEdge : CircleOffset;
        return true;
    }
    case Volume::Line:
    {
        const auto& l = v.u._Line;
        vol.line = {l.xRadius.get(), l.yRadius.get(), l.length.get(), 0, std::max(l.xRadius.get(), l.yRadius.get())};
        vol.radius = vol.line.radius;
        // The larger radius decides, so a line with just one radius at zero still has width. Only
        // the capsule branch needs a cap threshold.
        if (!(vol.line.radius > 0.0f))
            a.get_offset = LineOffset;
        else if (l.cylindrical.get())
            a.get_offset = edge ? LineOffsetCylinderEdge : LineOffsetCylinder;
        else
        {
            vol.line.capThreshold = L::CapThreshold(vol.line.radius, vol.line.length, edge);
            a.get_offset = edge ? LineOffsetCapsuleEdge : LineOffsetCapsule;
        }
        return true;
    }
    case Volume::Box:
    {
        const auto& d = v.u._Box.dimensions;
        vol.box.dim = {d.x.get(), d.y.get(), d.z.get()};
        vol.box.halfDim = vol.box.dim * 0.5f;
        // Dimensions are full edge lengths and the radius is half the diagonal: a 2 x 4 x 4 box
        // has half extents 1, 2, 2 and a radius of 3.
        vol.radius = vol.box.halfDim.length();
        a.get_offset = edge ? BoxOffsetEdge : BoxOffset;
        return true;
    }
    case Volume::CurveUID:
    {
        World::CurveEntity* curve = L::FindCurve(v.u._CurveUID.curve.Get());
        if (!curve)
            return false;
        Math::Vector3 lo, hi;
        curve->GetOBB(lo, hi);
        const xVec3 extent = {hi.x() - lo.x(), hi.y() - lo.y(), hi.z() - lo.z()};
        vol.radius = extent.length() * 0.5f;
        // Only the spline pointer is kept, so the curve entity must stay loaded while the record
        // is active.
        vol.curve.curve = curve->spline;
        a.get_offset = CurveOffset;
        return true;
    }
    case Volume::Model:
    {
        const bool vertex = v.u._Model.VertexEmit.get();
        if (!L::SetupModelShapes(vol.model_vert, L::ModelCollisionShape(v.u._Model.ModelInstances),
                                 L::kObjectModelRules))
            return false;
        // A mesh of one or two vertices passes set-up but has no triangle, and surface emission
        // from it could only give the origin.
        if (!vertex && vol.model_vert.total_surfaces == 0)
            return false;
        // An edge volume keeps points on the vertex or surface; otherwise they are drawn toward
        // the centre of their shape.
        a.get_offset = vertex ? (edge ? get_offset_vert : get_offset_vert_vol)
                              : (edge ? get_offset_surface : get_offset_surface_vol);
        return true;
    }
    default: return false;
    }
}

} // namespace

void zFXObjectLocator::scene_enter()
{
    s_records = static_cast<Activity*>(
        xMemAlloc(Memory::GlobalHeap, kMaxActivities * sizeof(Activity), 0, eMemMgrTag_Particle));
    s_count = 0;
}

// Locators can outlive the table. Clearing their pointers makes a later deactivate or
// make_locations do nothing instead of touching old records.
void zFXObjectLocator::scene_exit()
{
    for (int i = 0; s_records && i < s_count; ++i)
    {
        if (s_records[i].owner)
            s_records[i].owner->activity = nullptr;
    }
    s_records = nullptr;
    s_count = 0;
}

int zFXObjectLocator::ActiveCount()
{
    return s_count;
}

// The index is checked against the capacity, not the active count, so callers after live records
// must stay below ActiveCount(). The pointer holds only until a deactivation moves records.
zFXObjectLocator::activity_data* zFXObjectLocator::Record(int i)
{
    return s_records && i >= 0 && i < kMaxActivities ? &s_records[i] : nullptr;
}

// A second call while active returns true and ignores its asset; deactivate first to change
// volumes. The asset is kept by pointer and must outlive the record, while the volume parameters
// are read just once, here.
bool zFXObjectLocator::activate(const Sext::FXObjectSystem& asset)
{
    if (activity)
        return true;
    if (!s_records || s_count >= kMaxActivities)
        return false;
    Activity* record = &s_records[s_count++];
    std::memset(static_cast<void*>(record), 0, sizeof(Activity));
    // The owner must be set before any other record is freed, since free_activity uses it to tell
    // a moved record's locator where it went.
    record->owner = this;
    record->asset = &asset;
    record->get_offset = PointOffset;
    activity = record;
    if (!SetupVolume(*record, asset))
    {
        deactivate();
        return false;
    }
    return true;
}

// The pointer is cleared after the record is freed, so repeated calls do nothing.
void zFXObjectLocator::deactivate()
{
    if (activity)
        free_activity(activity);
    activity = nullptr;
}

// Fills the gap with the last record instead of shifting the rest. With 5 active, freeing index 1
// moves record 4 there and leaves 4. The move copies raw bytes, so a record must hold no pointer
// into itself.
void zFXObjectLocator::free_activity(activity_data* record)
{
    if (!s_records || s_count <= 0 || record < s_records || record >= s_records + s_count)
        return;
    --s_count;
    Activity* last = &s_records[s_count];
    if (record != last)
    {
        std::memcpy(static_cast<void*>(record), last, sizeof(Activity));
        if (record->owner)
            record->owner->activity = record;
    }
}

// Writes one position per element into the caller's array, with stride and offset in bytes, and
// leaves the other bytes alone. An inactive locator writes nothing, so the old contents stay.
void zFXObjectLocator::make_locations(void* out, int stride, int count, int offset, const xMat4x3* m,
                                      const xVec3* scale) const
{
    if (!activity)
        return;
    auto* dest = static_cast<uint8_t*>(out) + offset;
    for (int i = 0; i < count; ++i, dest += stride)
    {
        xVec3 p;
        activity->get_offset(p, activity->volume);
        // Scale applies along the emitter's own axes, so it must come before the matrix.
        if (scale)
            p.ScaleComponents(*scale);
        if (m)
            xMat4x3Toworld(&p, m, &p);
        // A byte copy makes no demand on the alignment that stride and offset produce.
        std::memcpy(dest, &p, sizeof(p));
    }
}

} // namespace FX::Objects
