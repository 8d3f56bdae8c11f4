// What the pointer players' shaking of entities tells others: whether the
// villain shakes an entity now and the shared state of that shake, which the
// villain player updates every frame before the NPCs update. The player
// framework installs the villain's shake manager; until then the stand-in
// shakes nothing and says so once at start-up.
#pragma once

#include "Game/Services/zServiceSeam.h"

#include "Core/x/xMath2.h"
#include "Core/x/xVec3.h"

class xEnt;

// What the enemy being shaken reads.
struct zGrumwickShakeState
{
    xVec3 lookAtPoint{}; // where the villain player looks
    xVec2 swingPos{};
    xVec2 swingVel{};
    float x = 0.0f; // the sideways shake, -1 .. 1
    float y = 0.0f; // -1 .. 1
    int shakeCountX = 0; // sideways shakes counted so far
    int shakeCountY = 0;
    bool performSlam = false;
    bool performingAutoShake = false;
    float autoShakeDelay = 0.0f; // seconds
};

class zGrumwickShakeService
{
public:
    virtual ~zGrumwickShakeService() = default;
    // The villain shakes `ent` now.
    virtual bool IsBeingShaken(const xEnt* ent) const = 0;
    // The shared state of the shake.
    virtual const zGrumwickShakeState& GetShakeState(const xEnt* ent) const = 0;
};

// The stand-in: nothing is shaken; the state is at rest.
class zGrumwickShakeServiceStandIn : public zGrumwickShakeService
{
public:
    bool IsBeingShaken(const xEnt*) const override { return false; }
    const zGrumwickShakeState& GetShakeState(const xEnt*) const override { return idle_; }

private:
    zGrumwickShakeState idle_{};
};

// The installed villain's shake manager (the stand-in until one is installed).
inline zServiceSeam<zGrumwickShakeService, zGrumwickShakeServiceStandIn> g_grumwickShake{
    zSubsystems::players, "the villain's shaking of NPCs"};
