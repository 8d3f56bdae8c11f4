// The NPCs a camera may lock on to: the scene's living NPCs, each by its uid
// and position. The NPC manager answers through its own set once it installs
// one; until then the stand-in knows no NPC, so no lock-on is found.
#pragma once

#include "Core/x/xVec3.h"

#include <cstdint>
#include <functional>

class zLockOnTargets
{
public:
    virtual ~zLockOnTargets() = default;
    // fn(uid, position) for each living NPC of the scene.
    virtual void ForEachLiving(const std::function<void(uint64_t, const xVec3&)>& /*fn*/) const = 0;
    // The position of NPC `uid` while it lives; false when it is gone or dead.
    virtual bool LivingPosition(uint64_t /*uid*/, xVec3& /*position*/) const = 0;
};

// The stand-in: no NPC to lock on to.
class zLockOnTargetsStandIn : public zLockOnTargets
{
public:
    void ForEachLiving(const std::function<void(uint64_t, const xVec3&)>& /*fn*/) const override {}
    bool LivingPosition(uint64_t /*uid*/, xVec3& /*position*/) const override { return false; }
};

// The installed answer.
const zLockOnTargets& zLockOn();
// Installs `targets` (null: the stand-in that knows no NPC).
void zSetLockOnTargets(const zLockOnTargets* targets);
