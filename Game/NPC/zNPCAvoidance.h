// Avoidance detection for the steering controls: a thin box swept ahead of a
// moving character through the physics world, reporting the first obstacle
// worth steering around and the side on which to pass it.
#pragma once

#include "Core/x/xVec3.h"
#include "Platform/Physics/hkpCollectors.h"

class xBase;
class xHavokCharacterController;

// Every cast point except those of the probing character itself, of a player's
// body, and floor-like ones (separating normal Y above 0.6).
class MyCollisionCollector : public hkpAllCdPointCollector
{
public:
    explicit MyCollisionCollector(const hkpCollidable* skip) : skipCollidable(skip) {}
    void addCdPoint(const hkpCdPoint& point) override;

    const hkpCollidable* skipCollidable; // may be null
};

// Sweeps a box of width x height (0.1 deep) from `start` along the unit `dir`
// over `length` in the game's world. True with the first obstacle's contact
// point, its owner and the horizontal unit direction from its centre towards
// the probe's line (zero when it sits on that line); false when nothing was
// hit, or the hit body has no owner, or belongs to the level or a player.
bool DetectAvoidance(const xHavokCharacterController* controller, const xVec3& start, const xVec3& dir, float width,
                     float height, float length, xVec3& hitPos, xVec3& avoidDir, xBase*& hitObject);
