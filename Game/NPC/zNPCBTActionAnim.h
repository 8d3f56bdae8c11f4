// What NPC actions embed: which animation an action plays and starting it on
// the NPC's body (zNPCBTActionAnim), and a factor that grows while the NPC
// stands still, to widen an arrival tolerance (zNPCBTStuckRangeMultiplier).
#pragma once

#include "Core/x/xVec3.h"
#include "Schema/Sext/Events.h"

#include <cstdint>

class zNPCEntity;

class zNPCBTActionAnim
{
public:
    // The state's name by move type (Init(name, 0.2, 0)): MOSEY, WALK, JOG,
    // RUN, SPRINT, STALK, CHARGE; Custom takes `name` unless it is null or
    // empty; Custom without a name and any other value take WALK.
    void SetAnimation(Sext::eNPCMoveType moveType, const char* name);
    // The state by name: its id is the name's xStrHash.
    void Init(const char* name, float blend, float startTime);
    // The state by id; the name only travels along ("UNKNOWN").
    void Init(unsigned int stateID, float blend, float startTime);
    // Starts the state on the body (from the shared table), unless disabled or,
    // without force, the body plays that state and it has not stopped.
    void StartOnNPC(zNPCEntity* entity, bool force) const;
    // The same with the state of the body's own instance table.
    void StartInstanceAnimOnNPC(zNPCEntity* entity, bool force) const;

    // The blend into a state the actions start, unless they name their own.
    static constexpr float kDefaultBlendTime = 0.2f; // seconds

    const char* animationName = nullptr;
    uint32_t animStateID = 0;
    float blendTime = kDefaultBlendTime; // seconds
    float animStartTime = 0.0f;          // seconds into the state
    bool enabled = true;

private:
    // False when disabled, or unforced while the body plays the state still.
    bool ShouldStart(const zNPCEntity* entity, bool force) const;
};

class zNPCBTStuckRangeMultiplier
{
public:
    // Below stuckVel2 the factor grows by multiplierRate per second up to
    // maxMultiplier; a faster NPC puts it back to 1.
    void Update(const xVec3& velocity, float dt);

    float stuckVel2 = 0.1f;      // squared speed, (units/s)^2
    float multiplierRate = 2.0f; // per second
    float maxMultiplier = 20.0f;
    float curMultiplier = 1.0f;
};
