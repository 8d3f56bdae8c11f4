// Records of the NPC behaviour actions that write the blackboard: where a
// position comes from (the NPC, a wall net, a player, a wander, a uid), which
// move point comes next, which player the NPC deals with and its combat
// status; and the height rule of the flying forms. None holds an offset.
#pragma once

#include "Schema/Sext/Vectors.h"
#include "Shared/Assets/DynamicFields.h"

#include <cstddef>

namespace Sext {

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"

QX_ENUM(eFlyingNPCHeightAdjustmentType, uint32_t, eFlyingNPCHeightAdjustmentType_None = 0,
        eFlyingNPCHeightAdjustmentType_Fixed = 1, eFlyingNPCHeightAdjustmentType_HeightFromWN = 2,
        eFlyingNPCHeightAdjustmentType_SpawnHeight = 3)

// The height a flying NPC holds at a position: its own y (None), plus YOffset
// (Fixed), the wall-net surface under it plus Height (HeightFromWN), or the
// NPC's placed height (SpawnHeight). The value lies before its selector.
struct FlyingNPCHeightAdjustment
{
    struct NoData
    {
        QX_FIELDS()
    };
    struct FixedStruct
    {
        be<float> YOffset;

        QX_FIELDS(YOffset)
    };
    struct HeightFromWNStruct
    {
        be<float> Height;

        QX_FIELDS(Height)
    };

    static constexpr size_t kValueBytes = 4;

    union
    {
        NoData None;
        FixedStruct Fixed;
        HeightFromWNStruct HeightFromWN;
        NoData SpawnHeight;
    };
    be<eFlyingNPCHeightAdjustmentType> HeightAdjustmentType;

    template <class V>
    void VisitFields(V& v)
    {
        using T = eFlyingNPCHeightAdjustmentType;
        v("HeightAdjustmentType", HeightAdjustmentType);
        switch (HeightAdjustmentType.get())
        {
        case T::eFlyingNPCHeightAdjustmentType_None: v.Variant("None", None, kValueBytes); break;
        case T::eFlyingNPCHeightAdjustmentType_Fixed: v("Fixed", Fixed); break;
        case T::eFlyingNPCHeightAdjustmentType_HeightFromWN: v("HeightFromWN", HeightFromWN); break;
        case T::eFlyingNPCHeightAdjustmentType_SpawnHeight: v.Variant("SpawnHeight", SpawnHeight, kValueBytes); break;
        default: v.Unused(&Fixed, kValueBytes); break;
        }
    }
};
static_assert(sizeof(FlyingNPCHeightAdjustment) == 8 && offsetof(FlyingNPCHeightAdjustment, HeightAdjustmentType) == 4);

// The NPC's position plus Offset in its own frame; with ConstrainToWallnet at
// the height of the wall net under that point.
struct Action_NPC_Write_CurrentPosition
{
    be<bool> ConstrainToWallnet;
    be<uint8_t> pad[3];
    vec3 Offset;

    QX_FIELDS(ConstrainToWallnet, pad, Offset)
};
static_assert(sizeof(Action_NPC_Write_CurrentPosition) == 16);

struct Action_NPC_Flying_Write_CurrentPosition : Action_NPC_Write_CurrentPosition
{
    FlyingNPCHeightAdjustment HeightAdjustment;

    QX_FIELDS_BASE(Action_NPC_Write_CurrentPosition, HeightAdjustment)
};
static_assert(sizeof(Action_NPC_Flying_Write_CurrentPosition) == 24);

// The vector variable VariableName moved inside the NPC's wall net, at least
// DistanceFromEdge past the NPC's radius from the edge.
struct Action_NPC_Write_InsideWallnet
{
    be<uint32_t> VariableName;
    be<float> DistanceFromEdge;

    QX_FIELDS(VariableName, DistanceFromEdge)
};
static_assert(sizeof(Action_NPC_Write_InsideWallnet) == 8);

struct Action_NPC_Flying_Write_InsideWallnet : Action_NPC_Write_InsideWallnet
{
    FlyingNPCHeightAdjustment HeightAdjustment;

    QX_FIELDS_BASE(Action_NPC_Write_InsideWallnet, HeightAdjustment)
};
static_assert(sizeof(Action_NPC_Flying_Write_InsideWallnet) == 16);

QX_ENUM(OffsetTypes, uint32_t, eOffsetType_None = 0, eOffsetType_Absolute = 1, eOffsetType_NPCFrame = 2,
        eOffsetType_PlayerFrame = 3)

// A player's position (the player variable PlayerVariable, or with 0 the
// closest player on the NPC's net) plus Offset as OffsetType says.
struct Action_NPC_Write_PlayerPosition
{
    be<OffsetTypes> OffsetType;
    vec3 Offset;
    be<bool> IgnoreHeight;
    be<uint8_t> pad[3];
    be<uint32_t> PlayerVariable;

    QX_FIELDS(OffsetType, Offset, IgnoreHeight, pad, PlayerVariable)
};
static_assert(sizeof(Action_NPC_Write_PlayerPosition) == 24 && offsetof(Action_NPC_Write_PlayerPosition, PlayerVariable) == 20);

struct Action_NPC_Flying_Write_PlayerPosition : Action_NPC_Write_PlayerPosition
{
    FlyingNPCHeightAdjustment HeightAdjustment;

    QX_FIELDS_BASE(Action_NPC_Write_PlayerPosition, HeightAdjustment)
};
static_assert(sizeof(Action_NPC_Flying_Write_PlayerPosition) == 32);

// A random point within Radius (units) of the NPC's move point or position;
// anywhere on its net for 0.
struct Action_NPC_Write_WanderPosition
{
    be<float> Radius;

    QX_FIELDS(Radius)
};
static_assert(sizeof(Action_NPC_Write_WanderPosition) == 4);

struct Action_NPC_Flying_Write_WanderPosition : Action_NPC_Write_WanderPosition
{
    FlyingNPCHeightAdjustment HeightAdjustment;

    QX_FIELDS_BASE(Action_NPC_Write_WanderPosition, HeightAdjustment)
};
static_assert(sizeof(Action_NPC_Flying_Write_WanderPosition) == 12);

// The key of a variable: the uid variable of the move point to go to
// (BlackboardUidPosition), the integer that gets the network's move-point count
// (NumberOfMovepoints), the float that gets a hit-point value (the hit-point
// writers).
struct NPC_Action_VariableName
{
    be<uint32_t> VariableName;

    QX_FIELDS(VariableName)
};
static_assert(sizeof(NPC_Action_VariableName) == 4);

// The number of parallel lanes a shifted patrol spreads its NPCs over.
struct Action_NPC_Write_PatrolMovePointShifted
{
    be<uint32_t> NumberOfLanes;

    QX_FIELDS(NumberOfLanes)
};
static_assert(sizeof(Action_NPC_Write_PatrolMovePointShifted) == 4);

QX_ENUM(MovePointType, uint32_t, eMovePointType_Closest = 0, eMovePointType_Farthest = 1, eMovePointType_Random = 2,
        eMovePointType_ClosestToMe = 3, eMovePointType_FarthestToMe = 4)

// Which point of the NPC's move-point network comes next.
struct Action_NPC_Write_NetworkMovePoint
{
    be<MovePointType> Choice;

    QX_FIELDS(Choice)
};
static_assert(sizeof(Action_NPC_Write_NetworkMovePoint) == 4);

// A child of the NPC's move point: kept once chosen with StopOnFirst; none
// within ExcludeRadius (units) of the player.
struct Action_NPC_Write_ChildMovePoint
{
    be<bool> StopOnFirst;
    be<uint8_t> pad[3];
    be<float> ExcludeRadius;

    QX_FIELDS(StopOnFirst, pad, ExcludeRadius)
};
static_assert(sizeof(Action_NPC_Write_ChildMovePoint) == 8);

// How the target player is scored: by distance, the enemies on it (weights no
// code reads) and whether it is human.
struct Action_NPC_Write_TargetPlayer
{
    struct DistanceStruct
    {
        be<float> Weight;
        be<float> MaxDistance;
        be<bool> ExcludeBeyondMaxDist;
        be<uint8_t> pad[3];

        QX_FIELDS(Weight, MaxDistance, ExcludeBeyondMaxDist, pad)
    };
    struct EnemyStruct
    {
        be<float> Weight;
        be<uint32_t> MaxEnemy;

        QX_FIELDS(Weight, MaxEnemy)
    };
    struct HumanAIStruct
    {
        be<float> Weight;
        be<bool> ExcludeIfAI;
        be<uint8_t> pad[3];

        QX_FIELDS(Weight, ExcludeIfAI, pad)
    };

    be<float> UpdatePeriod; // seconds; negative: choose once
    be<bool> CheckInWallNet;
    be<bool> CheckSwitch;
    be<bool> NotifyPlayer;
    be<uint8_t> pad;
    DistanceStruct Distance;
    EnemyStruct AttackingEnemy;
    EnemyStruct TargetingEnemy;
    HumanAIStruct HumanAI;

    QX_FIELDS(UpdatePeriod, CheckInWallNet, CheckSwitch, NotifyPlayer, pad, Distance, AttackingEnemy, TargetingEnemy,
              HumanAI)
};
static_assert(sizeof(Action_NPC_Write_TargetPlayer) == 44 && offsetof(Action_NPC_Write_TargetPlayer, HumanAI) == 36);

// The value a clean-up flag is set to.
struct NPC_Action_IntValue
{
    be<int32_t> Value;

    QX_FIELDS(Value)
};
static_assert(sizeof(NPC_Action_IntValue) == 4);

#pragma GCC diagnostic pop

} // namespace Sext
