// The emit locator of an object system: the same volume kinds and point
// generators as the particle locator, with the volume data inside one packed
// table of 128 activity records (the active ones at its front), a float
// sphere radius, a bounding radius per volume, and a model volume over the
// first collision shape of a model alone.
#pragma once

#include "Core/x/xMath3.h"
#include "Game/Effects/zFXEmitVolume.h"

#include <cstdint>

namespace Math {
struct CubicSpline;
}
namespace Sext {
struct FXObjectSystem;
}

namespace FX::Objects {

struct emit_volume_data
{
    float radius; // the sphere's radius; for the other kinds a bounding radius
    union
    {
        FX::Locator::CircleShape circle;
        FX::Locator::LineShape line;
        FX::Locator::ModelShapes model_vert;
        struct
        {
            xVec3 dim;
            xVec3 halfDim;
        } box;
        struct
        {
            Math::CubicSpline* curve;
        } curve;
    };
};

class zFXObjectLocator
{
public:
    static constexpr int kMaxActivities = 128;

    struct activity_data
    {
        zFXObjectLocator* owner; // re-pointed when the record moves
        const Sext::FXObjectSystem* asset;
        void (*get_offset)(xVec3& out, const emit_volume_data& volume);
        emit_volume_data volume;
    };

    // The table of a scene (its memory level), all records free.
    static void scene_enter();
    // Every record dropped; the locators that held one are left inactive.
    static void scene_exit();
    static int ActiveCount();
    static activity_data* Record(int i);

    // True when active or made active now; false (inactive) when 128 records
    // are in use or the volume cannot be set up.
    bool activate(const Sext::FXObjectSystem& asset);
    void deactivate();
    // One record given back: the last active record moves into its place.
    static void free_activity(activity_data* record);

    // As the particle locator's: `count` points scaled, placed by `m`, written
    // as three floats at out + offset + i stride.
    void make_locations(void* out, int stride, int count, int offset, const xMat4x3* m, const xVec3* scale) const;

    activity_data* activity = nullptr;
};

} // namespace FX::Objects
