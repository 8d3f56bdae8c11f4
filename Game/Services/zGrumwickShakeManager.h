// What the villain player's shaking of entities tells others
// (zGrumwickShakeManager): whether it shakes an entity now and the shared
// state of that shake, which the villain player updates every frame before
// the NPCs update. The villain player installs its own; until then the
// stand-in shakes nothing and says so once at start-up.
#pragma once

#include "Game/Services/zServiceSeam.h"

#include "Core/x/xVec3.h"

class xEnt;

// The state of one shake.
struct zGrumwickShakeState
{
    xVec3 lookAtPoint{}; // where the villain player looks
    float x = 0.0f;      // the sideways shake, -1 to 1
    int shakeCountX = 0; // sideways shakes counted so far
    bool performSlam = false;
};

class zGrumwickShakeManager
{
public:
    virtual ~zGrumwickShakeManager() = default;
    // IsBeingShaken: the villain player shakes `ent` now.
    virtual bool IsBeingShaken(const xEnt* /*ent*/) { return false; }
    // GetShakeState: the shared state of the shake.
    virtual const zGrumwickShakeState& GetShakeState(const xEnt* /*ent*/) { return idle_; }

private:
    zGrumwickShakeState idle_{};
};

// The installed zGrumwickShakeManager (the stand-in until one is installed).
inline zServiceSeam<zGrumwickShakeManager> g_grumwickShake;
