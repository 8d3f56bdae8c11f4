// Parameter records of the NPC behaviour leaves that play animations, effects
// and body changes, and of the common NPC conditions: each the stored record a
// leaf node carries for its type, read in place by the leaf's Setup or
// Evaluate.
#pragma once

#include "Schema/Sext/BehaviorTree.h"
#include "Schema/Sext/Events.h"
#include "Schema/Sext/Vectors.h"
#include "Shared/Assets/DynamicFields.h"
#include "Shared/Assets/Uid.h"

#include <cstddef>

namespace Sext {

// --- Animation and facing actions ----------------------------------------------

struct Action_NPC_Idle
{
    be<bool> fidget; // mix fidget animations into the idle
    be<uint8_t> pad[3];

    QX_FIELDS(fidget, pad)
};
static_assert(sizeof(Action_NPC_Idle) == 4);

struct Action_NPC_PlayAnimation
{
    uid Animation; // an animation asset

    QX_FIELDS(Animation)
};
static_assert(sizeof(Action_NPC_PlayAnimation) == 8);

struct Action_NPC_PlayAnimationType
{
    be<uint32_t> Animation; // the state's id (xStrHash of its name)
    be<bool> ForceRestart;
    be<uint8_t> pad[3];
    be<uint32_t> EventData; // key of an event-data variable; 0: none
    be<float> Acceleration; // the stop control's deceleration limit
    be<eHeadingCalcType> Heading;

    QX_FIELDS(Animation, ForceRestart, pad, EventData, Acceleration, Heading)
};
static_assert(sizeof(Action_NPC_PlayAnimationType) == 20 && offsetof(Action_NPC_PlayAnimationType, EventData) == 8);

struct Action_NPC_Rotate_To_Face
{
    be<uint32_t> faceWhat; // 0 player, 1 closest player on the wall net, 2 the player attacked,
                           // 3 NPC_VAR_ROTATE_TO_FACE_POS, 4 NPC_VAR_CURRENT_DESTINATION
    be<bool> completeWhenFacing;
    be<uint8_t> pad[3];
    be<float> turnSpeed;            // radians a second
    be<float> accuracyAngleDegrees; // facing within this angle counts as facing

    QX_FIELDS(faceWhat, completeWhenFacing, pad, turnSpeed, accuracyAngleDegrees)
};
static_assert(sizeof(Action_NPC_Rotate_To_Face) == 16);

// --- Effect, visibility and body actions -------------------------------------------

struct Action_NPC_PlayFX
{
    uid fx;            // an effect-script object
    be<int32_t> bone;  // -1: at the offset from the NPC
    vec3 offset;       // in the NPC's frame
    be<bool> kill;     // an effect still playing when the action ends stops at once
    be<uint8_t> pad[7];

    QX_FIELDS(fx, bone, offset, kill, pad)
};
static_assert(sizeof(Action_NPC_PlayFX) == 32 && offsetof(Action_NPC_PlayFX, kill) == 24);

struct Action_NPC_PlayNPCFX
{
    be<uint32_t> FXName; // xStrHash of an effect name of the NPC's effect set

    QX_FIELDS(FXName)
};
static_assert(sizeof(Action_NPC_PlayNPCFX) == 4);

// The fade actions' record.
struct Action_NPC_Fade
{
    be<float> fadeTime; // seconds

    QX_FIELDS(fadeTime)
};
static_assert(sizeof(Action_NPC_Fade) == 4);

struct Action_NPC_SetCollides
{
    be<bool> collides;
    be<uint8_t> pad[3];

    QX_FIELDS(collides, pad)
};
static_assert(sizeof(Action_NPC_SetCollides) == 4);

struct Action_NPC_Extra_Collision
{
    be<int32_t> bone; // -1: none
    be<float> radius; // before the bone's scale
    vec3 offset;      // in the bone's (scaled) frame

    QX_FIELDS(bone, radius, offset)
};
static_assert(sizeof(Action_NPC_Extra_Collision) == 20);

struct Action_NPC_PositionEntAtBone
{
    uid EntityUID;
    be<uint32_t> BoneIndex;
    vec3 Offset; // in the bone's frame
    be<bool> StopWhenSet;
    be<uint8_t> pad[7];

    QX_FIELDS(EntityUID, BoneIndex, Offset, StopWhenSet, pad)
};
static_assert(sizeof(Action_NPC_PositionEntAtBone) == 32 && offsetof(Action_NPC_PositionEntAtBone, StopWhenSet) == 24);

struct Action_NPC_TextureSwap
{
    uid Texture; // a texture asset; 0: none

    QX_FIELDS(Texture)
};
static_assert(sizeof(Action_NPC_TextureSwap) == 8);

struct Action_NPC_StartHeadTracking
{
    struct PlayerTarget
    {
        be<uint8_t> Player; // a player code
        be<uint8_t> pad[3];

        QX_FIELDS(Player, pad)
    };
    struct VariableTarget
    {
        be<uint32_t> Variable; // key of a player variable

        QX_FIELDS(Variable)
    };

    union
    {
        PlayerTarget Player;
        VariableTarget Variable;
    };
    be<uint32_t> TargetType; // 0 player, 1 variable

    template <class V>
    void VisitFields(V& v)
    {
        v("TargetType", TargetType);
        switch (TargetType.get())
        {
        case 0: v("Player", Player); break;
        case 1: v("Variable", Variable); break;
        default: v.Unused(&Variable, sizeof(Variable)); break;
        }
    }
};
static_assert(sizeof(Action_NPC_StartHeadTracking) == 8);

// --- Conditions ------------------------------------------------------------------------

// A player variable's key; 0: NPC_VAR_CURRENT_PLAYER.
struct Condition_NPC_PlayerVariable
{
    be<uint32_t> VariableName;

    QX_FIELDS(VariableName)
};
static_assert(sizeof(Condition_NPC_PlayerVariable) == 4);

struct Condition_NPC_CurrPlayerIsPlayer
{
    be<uint8_t> Player; // a player code: 0 to 3; any other none
    be<uint8_t> pad[3];

    QX_FIELDS(Player, pad)
};
static_assert(sizeof(Condition_NPC_CurrPlayerIsPlayer) == 4);

struct Condition_NPC_PlayerIsPlayer
{
    be<uint8_t> Player;
    be<uint8_t> pad[3];
    be<uint32_t> VariableName; // a player variable

    QX_FIELDS(Player, pad, VariableName)
};
static_assert(sizeof(Condition_NPC_PlayerIsPlayer) == 8);

struct Condition_NPC_IsToLockedPlayerSide
{
    be<uint32_t> side; // 0 front, 1 behind, 2 left row, 3 opposite, 4 above, 5 below

    QX_FIELDS(side)
};
static_assert(sizeof(Condition_NPC_IsToLockedPlayerSide) == 4);

struct Condition_NPC_Moving
{
    be<float> speed; // units a second

    QX_FIELDS(speed)
};
static_assert(sizeof(Condition_NPC_Moving) == 4);

struct Condition_NPC_HitPointCount
{
    be<int32_t> value;         // the value, or with hitCount the key of an integer variable
    be<uint32_t> hitCount;     // 0: value is a number; otherwise a variable's key
    be<uint32_t> compOperator; // 0 ==, 1 >, 2 <, 3 >=, 4 <=, 5 !=

    QX_FIELDS(value, hitCount, compOperator)
};
static_assert(sizeof(Condition_NPC_HitPointCount) == 12);

struct Condition_NPC_CheckPlayerType
{
    be<uint32_t> playerType;
    be<uint32_t> varID; // a player variable

    QX_FIELDS(playerType, varID)
};
static_assert(sizeof(Condition_NPC_CheckPlayerType) == 8);

struct Condition_NPC_SpecialAbilityOn
{
    be<uint32_t> type;

    QX_FIELDS(type)
};
static_assert(sizeof(Condition_NPC_SpecialAbilityOn) == 4);

struct Condition_NPC_Swarm_KilledByPlayer
{
    be<int32_t> checkPlayer;

    QX_FIELDS(checkPlayer)
};
static_assert(sizeof(Condition_NPC_Swarm_KilledByPlayer) == 4);

} // namespace Sext
