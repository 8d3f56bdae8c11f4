// A bounce pad for players (zBouncer): the object it belongs to, the normal
// players leave along and the range of bounce speeds. Trampolines and NPCs
// that can be bounced on own one; the bounce itself (BouncePlayer) is the
// world objects' (Game/WorldObjects/zBouncer.cpp).
#pragma once

#include "Core/x/xVec3.h"

class xBase;
class zPlayer;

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
    // Throws the player off along the normal: its fall reflected, its speed
    // kept within [minBounce, maxBounce] (minBounce wins when they cross) and
    // its direction within maxBounceAngle of the normal. The hero bounces
    // once a landing (until its trampoline action clears its link); the
    // contact normal is not used. True when the player was thrown.
    bool BouncePlayer(zPlayer* player, const xVec3& contactNormal);

    xBase* owner = nullptr;
    xVec3 normal{0, 1, 0};
    float minBounce = 0.0f;
    float maxBounce = 0.0f;
    float maxBounceAngle = 0.0f; // radians
};
