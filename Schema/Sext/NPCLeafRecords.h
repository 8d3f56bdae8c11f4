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

// --- Collectible and spawner actions -----------------------------------------------

QX_ENUM(eNPCCollectibleType, uint32_t, OnDeath = 0, ShakeVertical = 1, ShakeHorizontal = 2, OnGrumwickDeath = 3,
        OnSpinAttackDeath = 4, OnHammerAttackDeath = 5, OnPuckAttackDeath = 6)

struct Action_NPC_GenerateCollectibles
{
    be<uint32_t> BoneIndex;
    vec3 Offset; // world axes, from the bone
    be<eNPCCollectibleType> Type;

    QX_FIELDS(BoneIndex, Offset, Type)
};
static_assert(sizeof(Action_NPC_GenerateCollectibles) == 20);

struct Action_NPC_SetCollectible
{
    be<bool> collectible;
    be<uint8_t> pad[3];

    QX_FIELDS(collectible, pad)
};
static_assert(sizeof(Action_NPC_SetCollectible) == 4);

struct Action_NPC_GenericSpawnerInit
{
    be<uint32_t> spawnDelayVar;    // key of a float variable
    be<float> spawnDelayDefault; // seconds, when the spawner's own delay is 0

    QX_FIELDS(spawnDelayVar, spawnDelayDefault)
};
static_assert(sizeof(Action_NPC_GenericSpawnerInit) == 8);

struct Action_NPC_InstantSpawnNPC
{
    be<uint32_t> MPVariableName; // key of a uid variable naming a move point
    be<bool> SetMovePoint;       // the spawned NPC takes the move point as its own
    be<uint8_t> pad[3];

    QX_FIELDS(MPVariableName, SetMovePoint, pad)
};
static_assert(sizeof(Action_NPC_InstantSpawnNPC) == 8);

struct Action_NPC_SpawnNPC_ThrowToLocation
{
    be<float> atDistance;   // ahead of the spawner when no bone is used
    be<int32_t> spawnBone;  // -1: none
    vec3 spawnBoneOffset;   // in the bone's axes
    be<float> gravity;      // downward acceleration of the flight
    be<float> h0;           // apex height of a level throw
    be<float> hMax;         // rise over which the apex blends into the target's height
    be<uint32_t> spawnedNPCAnimID; // state id played during the flight; 0: none

    QX_FIELDS(atDistance, spawnBone, spawnBoneOffset, gravity, h0, hMax, spawnedNPCAnimID)
};
static_assert(sizeof(Action_NPC_SpawnNPC_ThrowToLocation) == 36);

// --- Swarm actions -----------------------------------------------------------------

// Also the record of the swarm's wander and flock.
struct Action_NPC_SwarmMoveTo
{
    be<bool> allArrive; // end only when every member has arrived
    be<uint8_t> pad[3];
    be<float> MaxSpeed; // horizontal speed limit of each member

    QX_FIELDS(allArrive, pad, MaxSpeed)
};
static_assert(sizeof(Action_NPC_SwarmMoveTo) == 8);

struct Action_NPC_SwarmFlutter
{
    be<bool> allArrive;
    be<uint8_t> pad[3];
    be<float> MaxSpeed;
    be<float> MinYOffset; // height offsets of a flutter point
    be<float> MaxYOffset;
    be<float> GlideProbability; // 0 to 1

    QX_FIELDS(allArrive, pad, MaxSpeed, MinYOffset, MaxYOffset, GlideProbability)
};
static_assert(sizeof(Action_NPC_SwarmFlutter) == 20);

struct Action_NPC_SwarmPathFollowMP
{
    be<float> PathWidth;
    be<float> MaxSpeed;

    QX_FIELDS(PathWidth, MaxSpeed)
};
static_assert(sizeof(Action_NPC_SwarmPathFollowMP) == 8);

struct Action_NPC_SwarmPathFollowCircle
{
    vec3 offset; // circle centre from member 0
    be<float> radius;
    be<float> PathWidth;
    be<float> MaxSpeed;

    QX_FIELDS(offset, radius, PathWidth, MaxSpeed)
};
static_assert(sizeof(Action_NPC_SwarmPathFollowCircle) == 24);

struct Action_NPC_Swarm_BugCollected
{
    be<uint8_t> BugType;
    be<uint8_t> BugColor;

    QX_FIELDS(BugType, BugColor)
};
static_assert(sizeof(Action_NPC_Swarm_BugCollected) == 2);

struct Action_NPC_Write_SwarmPosKilledByPlayerAsBadgePos
{
    be<uint32_t> playerIndex;

    QX_FIELDS(playerIndex)
};
static_assert(sizeof(Action_NPC_Write_SwarmPosKilledByPlayerAsBadgePos) == 4);

} // namespace Sext
