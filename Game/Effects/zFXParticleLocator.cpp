// The particle emit locator: set-up of each volume kind and its generators.
#include "Game/Effects/zFXParticleLocator.h"

#include "Core/x/xMemMgr.h"
#include "Engine/Entities/CurveEntity.h"
#include "Schema/Sext/Effects.h"

#include <cstring>

namespace FX::Particles::Locator {

namespace {

using Volume = Sext::EmitterParameters::VolumeType;
using ShapeData = zFXParticleLocator::ShapeData;
namespace L = FX::Locator;

// Picks random emit positions inside or on the volume that a particle system's record describes.
// activate takes an activity and lets SetupVolume choose a generator function and store what it
// needs; make_locations then calls that generator for each point, and deactivate gives everything
// back. An activity's volumeIdx depends on the volume kind: an id into the shape or model table,
// or for a sphere the radius itself. The tables belong to the scene, so scene_enter must run
// before an activate can succeed.
activity_data* s_activities = nullptr;
ShapeData* s_shapes = nullptr;
model_volume* s_models = nullptr;
// Ids from these pools start at 1, with 0 for none left, so a table entry sits at id - 1.
NumberPool s_activityPool;
NumberPool s_shapePool;
NumberPool s_modelPool;

// --- Generators ------------------------------------------------------------------

void PointOffset(xVec3& out, int)
{
    out = {0, 0, 0};
}
// idx is the radius in 1/256 units, not a table id. The factor 1 - u^6 crowds points toward the
// surface: radius 2 arrives as 512, and u = 0.5 gives 2 * 0.984 = 1.97.
void SphereOffset(xVec3& out, int idx)
{
    const float u = L::RandU();
    const float u3 = u * u * u;
    out = L::SpherePoint(static_cast<float>(idx) * (1.0f / 256.0f) * (1.0f - u3 * u3));
}
void SphereOffsetEdge(xVec3& out, int idx)
{
    out = L::SpherePoint(static_cast<float>(idx) * (1.0f / 256.0f));
}
void CircleOffset(xVec3& out, int idx)
{
    out = L::CircleDisc(s_shapes[idx - 1].circle);
}
void CircleOffsetEdge(xVec3& out, int idx)
{
    out = L::CircleRing(s_shapes[idx - 1].circle);
}
void CircleOffsetCylinder(xVec3& out, int idx)
{
    out = L::CircleCylinder(s_shapes[idx - 1].circle);
}
void LineOffset(xVec3& out, int idx)
{
    out = L::LineSegment(s_shapes[idx - 1].line);
}
void LineOffsetCapsule(xVec3& out, int idx)
{
    out = L::LineCapsule(s_shapes[idx - 1].line);
}
void LineOffsetCapsuleEdge(xVec3& out, int idx)
{
    out = L::LineCapsuleEdge(s_shapes[idx - 1].line);
}
void LineOffsetCylinder(xVec3& out, int idx)
{
    out = L::LineCylinder(s_shapes[idx - 1].line);
}
void LineOffsetCylinderEdge(xVec3& out, int idx)
{
    out = L::LineCylinderEdge(s_shapes[idx - 1].line);
}
void BoxOffset(xVec3& out, int idx)
{
    out = L::BoxInterior(s_shapes[idx - 1].halfBox);
}
void BoxOffsetEdge(xVec3& out, int idx)
{
    out = L::BoxFace(s_shapes[idx - 1].halfBox);
}
void CurveOffset(xVec3& out, int idx)
{
    out = L::CurvePoint(s_shapes[idx - 1].spline);
}
void ModelVert(xVec3& out, int idx)
{
    out = L::ModelPoint(s_models[idx - 1], true, false);
}
void ModelVertVol(xVec3& out, int idx)
{
    out = L::ModelPoint(s_models[idx - 1], true, true);
}
void ModelSurface(xVec3& out, int idx)
{
    out = L::ModelPoint(s_models[idx - 1], false, false);
}
void ModelSurfaceVol(xVec3& out, int idx)
{
    out = L::ModelPoint(s_models[idx - 1], false, true);
}

// --- Set-up ----------------------------------------------------------------------

// A shape-data id for the activity; false when none is left.
bool TakeShape(activity_data& a)
{
    // The id is stored in the activity before the rest of the set-up, so a later failure can still
    // give it back through ReleaseVolume.
    const uint32_t id = s_shapes ? s_shapePool.Get() : 0;
    if (id == 0)
        return false;
    a.volumeIdx = static_cast<int>(id);
    // Entries are reused by different volume kinds, so the last holder's values are wiped first.
    std::memset(&s_shapes[id - 1], 0, sizeof(ShapeData));
    return true;
}

// May return false while the activity already holds a shape or model id; activate answers that by
// calling deactivate.
bool SetupVolume(activity_data& a, const Sext::FXParticleSystem& asset)
{
    const auto& params = asset.ParticleEmitterParameters;
    const auto& v = params.volume_data;
    const bool edge = params.EdgeVolume.get();
    switch (v.type.get())
    {
    case Volume::Point: a.get_offset = PointOffset; return true;
    case Volume::Sphere:
    {
        // Kept in 1/256 units; radii out of the integer range emit at the centre.
        const float r = v.u._Sphere.radius.get() * 256.0f;
        // Radius 1.5 is kept as 384, while 0.003 becomes 0.768 and truncates to 0. The limit is
        // the largest float below 2^31, so the cast to int stays in range, and a NaN fails the
        // comparisons and gives 0.
        a.volumeIdx = r > 0.0f && r < 2147483520.0f ? static_cast<int>(r) : 0;
        a.get_offset = edge ? SphereOffsetEdge : SphereOffset;
        return true;
    }
    case Volume::Circle:
    {
        if (!TakeShape(a))
            return false;
        const auto& c = v.u._Circle;
        L::CircleShape& shape = s_shapes[a.volumeIdx - 1].circle;
        shape = {c.xRadius.get(), c.yRadius.get(), L::CircleAngleScale(c.arc_length.get()), c.height.get()};
        if (shape.height != 0.0f)
            a.get_offset = edge ? CircleOffset : CircleOffsetCylinder;
        else
            a.get_offset = edge ? CircleOffsetEdge : CircleOffset;
        return true;
    }
    case Volume::Line:
    {
        if (!TakeShape(a))
            return false;
        const auto& l = v.u._Line;
        L::LineShape& shape = s_shapes[a.volumeIdx - 1].line;
        shape = {l.xRadius.get(), l.yRadius.get(), l.length.get(), 0, std::max(l.xRadius.get(), l.yRadius.get())};
        // Written as a negation so that a NaN radius also falls back to the plain segment, as zero
        // and negative ones do.
        if (!(shape.radius > 0.0f))
            a.get_offset = LineOffset;
        else if (l.cylindrical.get())
            a.get_offset = edge ? LineOffsetCylinderEdge : LineOffsetCylinder;
        else
        {
            // Needs the radius and length stored above, and is set for capsules alone; the other
            // line generators leave it at 0.
            shape.capThreshold = L::CapThreshold(shape.radius, shape.length, edge);
            a.get_offset = edge ? LineOffsetCapsuleEdge : LineOffsetCapsule;
        }
        return true;
    }
    case Volume::Box:
    {
        if (!TakeShape(a))
            return false;
        const auto& d = v.u._Box.dimensions;
        // The record gives full dimensions and the generators take half of them: a box 4 wide is
        // stored as 2.
        s_shapes[a.volumeIdx - 1].halfBox = {d.x.get() * 0.5f, d.y.get() * 0.5f, d.z.get() * 0.5f};
        a.get_offset = edge ? BoxOffsetEdge : BoxOffset;
        return true;
    }
    case Volume::CurveUID:
    {
        if (!TakeShape(a))
            return false;
        World::CurveEntity* curve = L::FindCurve(v.u._CurveUID.curve.Get());
        // The shape id is already taken here; activate's clean-up returns it when the curve cannot
        // be found.
        if (!curve)
            return false;
        s_shapes[a.volumeIdx - 1].spline = curve->spline;
        a.get_offset = CurveOffset;
        return true;
    }
    case Volume::Model:
    {
        const uint32_t id = s_models ? s_modelPool.Get() : 0;
        if (id == 0)
            return false;
        // Stored before the shapes are set up, so that the model id is released if that set-up
        // fails.
        a.volumeIdx = static_cast<int>(id);
        model_volume& m = s_models[id - 1];
        const bool vertex = v.u._Model.VertexEmit.get();
        if (!L::SetupModelShapes(m, L::ModelCollisionShape(v.u._Model.ModelInstances), L::kParticleModelRules))
            return false;
        // A surface pick over shapes without surfaces (a mesh of two
        // vertices) has nothing to pick from.
        if (!vertex && m.total_surfaces == 0)
            return false;
        // The edge flag turns off the volume variant, for vertex and surface picks alike.
        a.get_offset = vertex ? (edge ? ModelVert : ModelVertVol) : (edge ? ModelSurface : ModelSurfaceVol);
        return true;
    }
    default: return false;
    }
}

// Gives back what the activity holds by its kind.
void ReleaseVolume(activity_data& a, const Sext::FXParticleSystem& asset)
{
    // The record must name the same volume kind as at activation, since the kind decides which
    // pool gets the id. A sphere must not reach a pool: its volumeIdx is a radius, and releasing
    // it could free an id that another activity holds.
    switch (asset.ParticleEmitterParameters.volume_data.type.get())
    {
    case Volume::Circle:
    case Volume::Line:
    case Volume::Box:
    case Volume::CurveUID: s_shapePool.Release(static_cast<uint32_t>(a.volumeIdx)); break;
    case Volume::Model: s_modelPool.Release(static_cast<uint32_t>(a.volumeIdx)); break;
    default: break;
    }
    a.volumeIdx = 0;
}

template <class T>
T* Table(uint32_t count)
{
    // Raw memory with no constructors run; entries are filled in when an id is taken.
    return static_cast<T*>(xMemAlloc(Memory::GlobalHeap, count * sizeof(T), 0, eMemMgrTag_Particle));
}

} // namespace

// A table that could not be allocated stays null, and the code that takes ids checks for that
// before asking the pool.
void zFXParticleLocator::scene_enter()
{
    s_activities = Table<activity_data>(kMaxActivities);
    s_shapes = Table<ShapeData>(kMaxShapes);
    s_models = Table<model_volume>(kMaxModels);
    s_activityPool.SetSize(kMaxActivities);
    s_shapePool.SetSize(kMaxShapes);
    s_modelPool.SetSize(kMaxModels);
}

void zFXParticleLocator::scene_exit()
{
    // The tables go with the scene's memory level.
    s_activities = nullptr;
    s_shapes = nullptr;
    s_models = nullptr;
    s_activityPool.Clear();
    s_shapePool.Clear();
    s_modelPool.Clear();
}

// An active locator returns true without looking at the record, so a changed volume takes effect
// after deactivate and a new activate.
bool zFXParticleLocator::activate(const Sext::FXParticleSystem& asset)
{
    if (activityIdx != 0)
        return true;
    const uint32_t id = s_activities ? s_activityPool.Get() : 0;
    if (id == 0)
        return false;
    activityIdx = id;
    activity_data& a = s_activities[id - 1];
    // A valid generator and a zero volumeIdx go in first, because the entry may still hold an
    // earlier activity's id, which a failed set-up would then release.
    a = {PointOffset, 0};
    if (!SetupVolume(a, asset))
    {
        deactivate(asset);
        return false;
    }
    return true;
}

// Does nothing when inactive, so repeated calls are harmless. After scene_exit the tables and
// pools are already gone, and just the locator's own index is reset.
void zFXParticleLocator::deactivate(const Sext::FXParticleSystem& asset)
{
    if (activityIdx == 0)
        return;
    if (s_activities)
    {
        ReleaseVolume(s_activities[activityIdx - 1], asset);
        s_activityPool.Release(activityIdx);
    }
    activityIdx = 0;
}

// Writes one xVec3 per record, at offset within every stride bytes. With stride 56 and offset 0 it
// fills loc of consecutive particle_instance records, the third at byte 112. An inactive locator
// leaves the output untouched.
void zFXParticleLocator::make_locations(void* out, int stride, int count, int offset, const xMat4x3* m,
                                        const xVec3* scale) const
{
    if (activityIdx == 0 || !s_activities)
        return;
    const activity_data& a = s_activities[activityIdx - 1];
    auto* dest = static_cast<uint8_t*>(out) + offset;
    for (int i = 0; i < count; ++i, dest += stride)
    {
        xVec3 p;
        a.get_offset(p, a.volumeIdx);
        // Scaling comes before the transform, so it acts along the volume's own axes and does not
        // stretch the position in m.
        if (scale)
            p.ScaleComponents(*scale);
        if (m)
            xMat4x3Toworld(&p, m, &p);
        // Copied as bytes, so the caller's offset and stride need not suit the alignment of xVec3.
        std::memcpy(dest, &p, sizeof(p));
    }
}

uint32_t zFXParticleLocator::FreeActivities()
{
    return s_activityPool.FreeCount();
}

uint32_t zFXParticleLocator::FreeShapes()
{
    return s_shapePool.FreeCount();
}

uint32_t zFXParticleLocator::FreeModels()
{
    return s_modelPool.FreeCount();
}

// Takes a 1-based id from the shape pool and does not check it; 0 or an id used outside a scene
// would index a wrong or absent entry.
zFXParticleLocator::ShapeData& zFXParticleLocator::Shape(int id)
{
    return s_shapes[id - 1];
}

model_volume& zFXParticleLocator::Model(int id)
{
    return s_models[id - 1];
}

} // namespace FX::Particles::Locator
