// The lock-on NPC queries and their stand-in.
#include "Game/Services/zLockOnTargets.h"

#include "Game/Services/zServiceSeam.h"

namespace {

// Backs both functions below, so one install changes what every zLockOn caller gets.
zServiceSeam<const zLockOnTargets, zLockOnTargetsStandIn> s_targets{zSubsystems::enemies,
                                                                    "the living NPCs a camera may lock on to"};

} // namespace

const zLockOnTargets& zLockOn()
{
    // Resolved on each call; a reference kept across an install may be outdated.
    return *s_targets;
}

void zSetLockOnTargets(const zLockOnTargets* targets)
{
    s_targets.Install(targets);
}
