// Records of the objects that throw players through the air: springboards and
// catapults.
#pragma once

#include "Schema/Sext/Base.h"
#include "Schema/Sext/Vectors.h"

#include <cstddef>

namespace Sext {

// A springboard (type Springboard). Angles in degrees.
struct Springboard
{
    xBaseEnt base;
    vec3 Location;
    Rotation3 Orientation;
    uid characterAssetsID;
    be<float> Adjustment;
    be<bool> Top;
    be<uint8_t> Type;
    be<float> Angle;
    be<float> AngleYaw;
    be<uint8_t> Size;
    be<bool> isWet;
    LinkAsset EventLinksNew;

    QX_FIELDS(base, Location, Orientation, characterAssetsID, Adjustment, Top, Type, Angle, AngleYaw, Size, isWet,
              EventLinksNew)
};
static_assert(offsetof(Springboard, characterAssetsID) == 40 && offsetof(Springboard, Top) == 52 &&
              offsetof(Springboard, Angle) == 56 && offsetof(Springboard, Size) == 64 &&
              offsetof(Springboard, EventLinksNew) == 68);

// A catapult that throws its driver at a target (type Catapult). Times in seconds.
struct Catapult
{
    xBaseScene base;
    uid DrivenBy;
    be<float> TargetDistance;
    be<float> TargetHeight;
    be<float> TargetDrift;
    be<float> ArcHeight;
    be<float> ThrowTime;
    LinkAsset EventLinksNew;

    QX_FIELDS(base, DrivenBy, TargetDistance, TargetHeight, TargetDrift, ArcHeight, ThrowTime, EventLinksNew)
};
static_assert(offsetof(Catapult, TargetDistance) == 24 && offsetof(Catapult, EventLinksNew) == 44);

} // namespace Sext
