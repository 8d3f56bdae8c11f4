// The animation NPC actions play, and the stuck factor.
#include "Game/NPC/zNPCBTActionAnim.h"

#include "Core/x/xStrHash.h"
#include "Game/NPC/zNPCEntity.h"

#include <algorithm>

// Turns a move type, a state name or a state id into the animation an action plays, and starts it
// on a body. SetAnimation and both Init forms only store the choice; the Start methods act on it,
// and both ask ShouldStart first, so an unforced repeat leaves a playing state alone. The stuck
// factor at the end is separate and depends only on speed and time.
void zNPCBTActionAnim::SetAnimation(Sext::eNPCMoveType moveType, const char* name)
{
    using T = Sext::eNPCMoveType;
    const char* state = "WALK";
    switch (moveType)
    {
    case T::eNPCMoveType_Mosey: state = "MOSEY"; break;
    case T::eNPCMoveType_Walk: state = "WALK"; break;
    case T::eNPCMoveType_Jog: state = "JOG"; break;
    case T::eNPCMoveType_Run: state = "RUN"; break;
    case T::eNPCMoveType_Sprint: state = "SPRINT"; break;
    case T::eNPCMoveType_Stalk: state = "STALK"; break;
    case T::eNPCMoveType_Charge: state = "CHARGE"; break;
    case T::eNPCMoveType_Custom: state = name && name[0] ? name : "WALK"; break;
    default: break;
    }
    Init(state, 0.2f, 0.0f);
}

void zNPCBTActionAnim::Init(const char* name, float blend, float startTime)
{
    // Only the pointer is kept, so the text must live as long as this object may use it.
    animationName = name;
    animStateID = xStrHash(name);
    blendTime = blend;
    animStartTime = startTime;
}

void zNPCBTActionAnim::Init(unsigned int stateID, float blend, float startTime)
{
    animationName = "UNKNOWN";
    animStateID = stateID;
    blendTime = blend;
    animStartTime = startTime;
}

bool zNPCBTActionAnim::ShouldStart(const zNPCEntity* entity, bool force) const
{
    // Force does not override this: a disabled animation is never started.
    if (!enabled || !entity)
        return false;
    // Unforced, a state that plays on (0: whatever plays) is left alone.
    return force || entity->IsAnimationStopped(0) || entity->GetCurAnimID() != animStateID;
}

void zNPCBTActionAnim::StartOnNPC(zNPCEntity* entity, bool force) const
{
    if (ShouldStart(entity, force))
        entity->SetAnimState(animStateID, blendTime, animStartTime, animationName);
}

void zNPCBTActionAnim::StartInstanceAnimOnNPC(zNPCEntity* entity, bool force) const
{
    if (ShouldStart(entity, force))
        entity->SetInstanceAnimState(animStateID, blendTime);
}

void zNPCBTStuckRangeMultiplier::Update(const xVec3& velocity, float dt)
{
    // With the default values the factor climbs from 1 to its limit of 20 in (20 - 1) / 2 = 9.5
    // seconds, and a single update at or above the threshold drops it straight back to 1.
    if (velocity.length2() < stuckVel2)
        curMultiplier = std::min(curMultiplier + multiplierRate * dt, maxMultiplier);
    else
        curMultiplier = 1.0f;
}
