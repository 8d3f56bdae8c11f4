// Parameter records of the NPC behaviour leaves that deal and take damage,
// react to hits and shakes, serve as bounce pads, drive boss fights, and of
// the conditions on combat, perception, wall nets and projectiles: each the
// stored record a leaf node carries for its type, read in place.
#pragma once

#include "Schema/Sext/Events.h"
#include "Schema/Sext/Vectors.h"
#include "Shared/Assets/Fields.h"
#include "Shared/Assets/Uid.h"

#include <cstddef>

namespace Sext {

// --- Combat actions ------------------------------------------------------------------

// One switch: the defeated action's "kill at once", set invulnerable and
// undamageable, set shakable.
struct Action_NPC_Switch
{
    be<bool> on;
    be<uint8_t> pad[3];

    QX_FIELDS(on, pad)
};
static_assert(sizeof(Action_NPC_Switch) == 4);

struct Action_NPC_DamagePlayerOnContact
{
    be<float> damage;
    be<eHitSource> SourceType;

    QX_FIELDS(damage, SourceType)
};
static_assert(sizeof(Action_NPC_DamagePlayerOnContact) == 8);

struct Action_NPC_DamagePlayerInRange
{
    be<uint32_t> options; // bit 0: complete after the first update
    be<float> range;
    be<float> damage;
    be<eHitSource> SourceType;

    QX_FIELDS(options, range, damage, SourceType)
};
static_assert(sizeof(Action_NPC_DamagePlayerInRange) == 16);

// eShootTo: where a shot goes.
enum : uint32_t
{
    eShootTo_Direction = 0,
    eShootTo_Target = 1,
};

struct Action_NPC_Shoot
{
    struct Positive
    {
        be<bool> positive; // false: the row negated
        be<uint8_t> pad[3];

        QX_FIELDS(positive, pad)
    };
    struct Bone
    {
        be<uint8_t> dirBoneIndx;
        be<uint8_t> pad[3];

        QX_FIELDS(dirBoneIndx, pad)
    };

    be<int32_t> bone; // negative: the model's own matrix
    be<uint32_t> pad0;
    uid projectileAsset;
    be<float> unionLaunchSpeed;
    be<uint8_t> launchSpeedOption; // 1: unionLaunchSpeed, else the asset's launchSpeed
    be<uint8_t> pad1[3];
    vec3 launchPositionOffset; // along the launch matrix's left, up and at rows
    be<uint32_t> shootTo;      // not read
    be<uint32_t> type;         // eShootTo of shootToUnion
    union
    {
        Positive dirAt; // also dirUp and dirRight
        Bone dir;
        vec3 dirVecValue;
        vec3 targetPositionOffset;
    };
    be<uint8_t> shootDirection; // 0 at, 1 up, 2 left, 3 bone, 4 vector
    be<uint8_t> pad2[7];

    template <class V>
    void VisitFields(V& v)
    {
        v("bone", bone);
        v("pad0", pad0);
        v("projectileAsset", projectileAsset);
        v("unionLaunchSpeed", unionLaunchSpeed);
        v("launchSpeedOption", launchSpeedOption);
        v("pad1", pad1);
        v("launchPositionOffset", launchPositionOffset);
        v("shootTo", shootTo);
        v("type", type);
        v("shootDirection", shootDirection);
        if (type.get() == eShootTo_Target)
            v("targetPositionOffset", targetPositionOffset);
        else if (shootDirection.get() <= 2)
            v.Variant("positive", dirAt, sizeof(vec3));
        else if (shootDirection.get() == 3)
            v.Variant("dirBoneIndx", dir, sizeof(vec3));
        else
            v("dirVecValue", dirVecValue);
        v("pad2", pad2);
    }
};
static_assert(sizeof(Action_NPC_Shoot) == 64 && offsetof(Action_NPC_Shoot, projectileAsset) == 8 &&
              offsetof(Action_NPC_Shoot, launchPositionOffset) == 24 && offsetof(Action_NPC_Shoot, dirAt) == 44 &&
              offsetof(Action_NPC_Shoot, shootDirection) == 56);

struct Action_NPC_RequestAttack
{
    be<float> AttackTime;          // seconds the slot is held
    be<uint32_t> PlayerVariable;   // 0: NPC_VAR_CURRENT_PLAYER

    QX_FIELDS(AttackTime, PlayerVariable)
};
static_assert(sizeof(Action_NPC_RequestAttack) == 8);

struct Action_NPC_ReleaseAttack
{
    be<uint32_t> PlayerVariable; // 0: NPC_VAR_CURRENT_PLAYER
    be<float> Delay;             // seconds; 0 or less: at once

    QX_FIELDS(PlayerVariable, Delay)
};
static_assert(sizeof(Action_NPC_ReleaseAttack) == 8);

struct Action_NPC_Set_CombatCurHitPoints
{
    enum : uint8_t
    {
        ResetToMax = 0,
        SetToVal = 1,
        SetToVariable = 2,
    };
    struct Value
    {
        be<float> value;

        QX_FIELDS(value)
    };
    struct Variable
    {
        be<uint32_t> valueVariable; // key of an integer variable

        QX_FIELDS(valueVariable)
    };

    union
    {
        Value SetToValUnion;
        Variable SetToVariableUnion;
    };
    be<uint8_t> newCurHitPoints;
    be<uint8_t> pad[3];

    template <class V>
    void VisitFields(V& v)
    {
        v("newCurHitPoints", newCurHitPoints);
        switch (newCurHitPoints.get())
        {
        case SetToVal: v("SetToVal", SetToValUnion); break;
        case SetToVariable: v("SetToVariable", SetToVariableUnion); break;
        default: v.Unused(&SetToValUnion, sizeof(Value)); break;
        }
        v("pad", pad);
    }
};
static_assert(sizeof(Action_NPC_Set_CombatCurHitPoints) == 8);

struct Action_NPC_SetHitProfile
{
    be<uint8_t> HitProfile; // profile + 1; 0: none

    QX_FIELDS(HitProfile)
};
static_assert(sizeof(Action_NPC_SetHitProfile) == 1);

struct Action_NPC_BossMeterShow
{
    be<uint32_t> MeterParameter; // passed on to the HUD

    QX_FIELDS(MeterParameter)
};
static_assert(sizeof(Action_NPC_BossMeterShow) == 4);

// --- Reaction and boss actions ------------------------------------------------------------

struct Action_NPC_Bounce
{
    be<float> MinBounce;
    be<float> MaxBounce;
    Rotation3 Orientation; // turns the model's up vector into the bounce normal

    QX_FIELDS(MinBounce, MaxBounce, Orientation)
};
static_assert(sizeof(Action_NPC_Bounce) == 20);

struct Action_NPC_GenerateSpinVortex
{
    be<float> Radius;
    be<float> Acceleration;

    QX_FIELDS(Radius, Acceleration)
};
static_assert(sizeof(Action_NPC_GenerateSpinVortex) == 8);

struct Action_NPC_GrotbotFistFlash
{
    be<float> FlashDuration; // seconds

    QX_FIELDS(FlashDuration)
};
static_assert(sizeof(Action_NPC_GrotbotFistFlash) == 4);

struct Action_NPC_SetRPSAttackState
{
    be<uint8_t> State; // eRPSAttackTypes
    be<uint8_t> pad[3];
    be<float> Delay; // seconds

    QX_FIELDS(State, pad, Delay)
};
static_assert(sizeof(Action_NPC_SetRPSAttackState) == 8);

struct Action_NPC_WriteFennickBossBlockTime
{
    uid StageCounterUID;
    be<uint32_t> TimeVariable;
    be<uint32_t> IndexVariable;
    be<uint32_t> MultiplierVariable;
    be<bool> Block;
    be<uint8_t> pad[3];

    QX_FIELDS(StageCounterUID, TimeVariable, IndexVariable, MultiplierVariable, Block, pad)
};
static_assert(sizeof(Action_NPC_WriteFennickBossBlockTime) == 24);

// --- Conditions ------------------------------------------------------------------------

// One word: a hit source or a poke type.
struct Condition_NPC_Word
{
    be<uint32_t> value;

    QX_FIELDS(value)
};
static_assert(sizeof(Condition_NPC_Word) == 4);

// One byte: an attack state, "only hits that did damage", a target slot (1 to 4).
struct Condition_NPC_Byte
{
    be<uint8_t> value;
    be<uint8_t> pad[3];

    QX_FIELDS(value, pad)
};
static_assert(sizeof(Condition_NPC_Byte) == 4);

struct Condition_NPC_CheckPerception
{
    be<uint32_t> Targets; // slot mask, bit 0 the first slot
    be<uint8_t> PerceptionType;
    be<bool> Anded;
    be<uint8_t> pad[2];

    QX_FIELDS(Targets, PerceptionType, Anded, pad)
};
static_assert(sizeof(Condition_NPC_CheckPerception) == 8);

struct Condition_NPC_CheckPerceptionTargetStatus
{
    be<uint8_t> Target; // 1 to 4
    be<uint8_t> PerceptionTargetStatusType;

    QX_FIELDS(Target, PerceptionTargetStatusType)
};
static_assert(sizeof(Condition_NPC_CheckPerceptionTargetStatus) == 2);

struct Condition_NPC_FacingPerceptionTarget
{
    be<uint8_t> Target; // 1 to 4
    be<uint8_t> pad[3];
    be<float> Tolerance; // degrees

    QX_FIELDS(Target, pad, Tolerance)
};
static_assert(sizeof(Condition_NPC_FacingPerceptionTarget) == 8);

struct Condition_NPC_IsInWallnet
{
    be<uint32_t> Check; // 0 a perception target, 1 the NPC itself
    be<uint8_t> Target; // 1 to 4
    be<uint8_t> pad[3];

    QX_FIELDS(Check, Target, pad)
};
static_assert(sizeof(Condition_NPC_IsInWallnet) == 8);

struct Condition_NPC_NearbyProjectile
{
    be<uint32_t> projectileType;
    be<float> CollCylHeight;
    be<float> CollCylRadius;

    QX_FIELDS(projectileType, CollCylHeight, CollCylRadius)
};
static_assert(sizeof(Condition_NPC_NearbyProjectile) == 12);

} // namespace Sext
