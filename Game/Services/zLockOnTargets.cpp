// The lock-on NPC queries and their stand-in.
#include "Game/Services/zLockOnTargets.h"

namespace {

const zLockOnTargets s_noTargets;
const zLockOnTargets* s_targets = &s_noTargets;

} // namespace

const zLockOnTargets& zLockOn()
{
    return *s_targets;
}

void zSetLockOnTargets(const zLockOnTargets* targets)
{
    s_targets = targets ? targets : &s_noTargets;
}
