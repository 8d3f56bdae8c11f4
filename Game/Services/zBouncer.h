// A bounce pad for players (zBouncer): the object it belongs to, the normal
// players leave along and the range of bounce speeds. The world objects that
// bounce players own the launch (BouncePlayer); what sets a bouncer up is here.
#pragma once

#include "Core/x/xVec3.h"

class xBase;

class zBouncer
{
public:
    // Owner, normal and bounce speeds; the largest bounce angle is pi / 4.
    void Setup(xBase* bouncerOwner, const xVec3& bounceNormal, float minSpeed, float maxSpeed)
    {
        owner = bouncerOwner;
        normal = bounceNormal;
        minBounce = minSpeed;
        maxBounce = maxSpeed;
        maxBounceAngle = 0.78539816f;
    }

    xBase* owner = nullptr;
    xVec3 normal{0, 1, 0};
    float minBounce = 0.0f;
    float maxBounce = 0.0f;
    float maxBounceAngle = 0.0f; // radians
};
