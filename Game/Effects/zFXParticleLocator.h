// The emit locator of a particle system: where in the emitter's local space a
// new particle starts. A locator is set up once per scene from its asset's
// emit volume (point, sphere, circle, line, model, box or curve, with the
// edge flag) into an activity record that holds the chosen generator; shape
// parameters live in two scene tables (shape data and model data), each
// booked with a number pool.
#pragma once

#include "Core/x/xMath3.h"
#include "Game/Effects/NumberPool.h"
#include "Game/Effects/zFXEmitVolume.h"

#include <cstdint>

namespace Sext {
struct FXParticleSystem;
}

namespace FX {

// One active locator: its generator and the integer handed to it (a shape or
// model data id, or a sphere's radius in 1/256 units).
struct activity_data
{
    void (*get_offset)(xVec3& out, int volumeIdx);
    int volumeIdx;
};

// The model data of a model volume.
struct model_volume : Locator::ModelShapes
{
};

namespace Particles::Locator {

class zFXParticleLocator
{
public:
    static constexpr uint32_t kMaxActivities = 320;
    static constexpr uint32_t kMaxShapes = 288;
    static constexpr uint32_t kMaxModels = 32;

    // Five floats of one circle, line, box or curve volume.
    union ShapeData
    {
        float slots[5];
        FX::Locator::CircleShape circle;
        FX::Locator::LineShape line;
        xVec3 halfBox;
        Math::CubicSpline* spline;
    };

    // The three tables of a scene (its memory level) and their pools.
    static void scene_enter();
    static void scene_exit();

    // True when active or made active now; false (and inactive) when no
    // activity, shape or model record is left or the volume cannot be set up.
    bool activate(const Sext::FXParticleSystem& asset);
    void deactivate(const Sext::FXParticleSystem& asset);
    bool IsActive() const { return activityIdx != 0; }

    // `count` points of the volume, scaled component-wise by `scale`, placed
    // by `m`, written as three floats at out + offset + i stride.
    void make_locations(void* out, int stride, int count, int offset, const xMat4x3* m, const xVec3* scale) const;

    // Free records of each table (diagnostics and tests).
    static uint32_t FreeActivities();
    static uint32_t FreeShapes();
    static uint32_t FreeModels();
    // The shape or model record of an id (1-based), for the generators.
    static ShapeData& Shape(int id);
    static model_volume& Model(int id);

    uint32_t activityIdx = 0; // 1-based; 0 = not active
};

} // namespace Particles::Locator
} // namespace FX
