// Physics data that placed objects embed: the body's material with its contact
// sounds, and a rendered physics model.
#pragma once

#include "Schema/Sext/Sound.h"
#include "Schema/Sext/Vectors.h"
#include "Schema/World/ModelInstanceAsset.h"

namespace Sext {

struct PhysicsDataStruct
{
    be<float> mass;
    be<float> friction;
    be<float> elasticity;
    be<float> linearDamping;
    be<float> angularDamping;
    be<float> settleTimer; // seconds
    be<uint8_t> magnetic_Charge;
    be<uint8_t> pad1;
    be<uint8_t> pad2;
    be<uint8_t> pad3;
    SoundSourcesPhysics SoundsPhysics;

    QX_FIELDS(mass, friction, elasticity, linearDamping, angularDamping, settleTimer, magnetic_Charge, pad1, pad2,
              pad3, SoundsPhysics)
};
static_assert(sizeof(PhysicsDataStruct) == 84);

struct RenderedPhysicsModelAsset
{
    Rotation3 orientation;
    vec3 pos;
    be<uint32_t> unread24[2];
    World::ModelInstanceAsset modelInstance;
    uid animList;
    be<float> mass;
    be<uint32_t> unread108;

    QX_FIELDS(orientation, pos, unread24, modelInstance, animList, mass, unread108)
};
static_assert(sizeof(RenderedPhysicsModelAsset) == 112);

} // namespace Sext
