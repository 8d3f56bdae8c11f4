// Records of projectiles and of what fires them: projectile assets with their
// per-kind parameters, lifetimes and explosions, projectile spawners, laser
// assets and laser turrets.
#pragma once

#include "Schema/Sext/AnyType.h"
#include "Schema/Sext/Base.h"
#include "Schema/Sext/Entities.h"
#include "Schema/Sext/Physics.h"
#include "Schema/Sext/Vectors.h"
#include "Shared/Assets/DynamicFields.h"

#include <cstddef>

namespace Sext {

// Records built on a base record (single, non-virtual inheritance, which lays the
// base out first as the stored layout does) are not standard-layout, so their
// offset checks use offsetof where the language makes it conditionally
// supported; GCC and Clang support it.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"

// The kind of a projectile asset; kind 9 (a homing projectile) has no member name.
QX_ENUM(eProjectileType, int32_t, eProjectileType_Default = 0, eProjectileType_QX_BombNPC = 1,
        eProjectileType_QX_Puck = 2, eProjectileType_QX_Clarinet = 3, eProjectileType_WQ_Grenade = 4,
        eProjectileType_WQ_Missile = 5, eProjectileType_Qv_Playground_Launchable = 6,
        eProjectileType_Qv_Playground_Rollable = 7, eProjectileType_Qv_Player_Throwable = 8,
        END_eProjectileType_ENUM = 10)
QX_ENUM(eLifetimeType, int32_t, e_Lifetime_Finite = 0, e_Lifetime_Infinite = 1, END_e_Lifetime_ENUM = 2)
QX_ENUM(eExplosionType, int32_t, e_Explosion_Explodes = 0, e_Explosion_NeverExplodes = 1, END_e_Explosion_ENUM = 2)
QX_ENUM(ePuckType, int32_t, Player_Basic = 0, Player_Tumbelbuff = 1, Player_Powerup = 2, Turret = 3,
        END_ePuckTypeENUM = 4)
QX_ENUM(eWQ_Missile_TargetingMode, int32_t, e_WQ_Missile_TargetingMode_DumbFire = 0,
        e_WQ_Missile_TargetingMode_Homing = 1, e_WQ_Missile_TargetingMode_PredictiveHoming = 2,
        END_e_WQ_Missile_TargetingMode_ENUM = 3)
QX_ENUM(eWQ_Missile_ThrusterActivation, int32_t, e_WQ_Missile_ThrusterActivation_On = 0,
        e_WQ_Missile_ThrusterActivation_Off = 1, e_WQ_Missile_ThrusterActivation_Timed = 2,
        END_e_WQ_Missile_ThrusterActivation_ENUM = 3)
QX_ENUM(eWQ_Missile_ThrusterDuration, int32_t, e_WQ_Missile_ThrusterDuration_Unlimited = 0,
        e_WQ_Missile_ThrusterDuration_Timed = 1, END_e_WQ_Missile_ThrusterDuration_ENUM = 2)
QX_ENUM(eWQ_Missile_DeflectionMode, int32_t, e_WQ_Missile_DeflectionMode_Enabled = 0,
        e_WQ_Missile_DeflectionMode_Disabled = 1, END_e_WQ_Missile_DeflectionMode_ENUM = 2)

// Per-kind parameters of a projectile. Times in seconds.
struct Default_Custom_Params
{
    // Keeps the base four bytes long. QX_BombNPC_Custom_Params derives from it, and its first uid
    // then lands on the next 8-byte boundary, offset 8. Without this word the base would be empty
    // and the uid would move to 0.
    be<int32_t> pad;

    QX_FIELDS(pad)
};

// The rolling bomb: its fuse effects (green, yellow, red) and when the fuse turns.
struct QX_BombNPC_Custom_Params : Default_Custom_Params
{
    uid activeFXSpawnID_1;
    uid activeFXSpawnID_2;
    uid activeFXSpawnID_3;
    // The durations are stored with red before yellow, while the effects above run green, yellow,
    // red. Both are floats, so swapping them would pass the size and offset checks and still
    // exchange their values.
    be<float> fuseDuration;
    be<float> redStateDuration;
    be<float> yellowStateDuration;

    // Lists just the fields added here. The inherited word is covered by naming the base as the
    // first argument.
    QX_FIELDS_BASE(Default_Custom_Params, activeFXSpawnID_1, activeFXSpawnID_2, activeFXSpawnID_3, fuseDuration,
                   redStateDuration, yellowStateDuration)
};
// The three 8-byte uids take 8 to 31 and the three floats 32 to 43. The uids' alignment then
// rounds the size from 44 up to 48.
static_assert(sizeof(QX_BombNPC_Custom_Params) == 48 && offsetof(QX_BombNPC_Custom_Params, activeFXSpawnID_1) == 8 &&
              offsetof(QX_BombNPC_Custom_Params, fuseDuration) == 32);

// Has no base record, unlike the bomb: the puck type itself is the first word.
struct QX_Puck_Custom_Params
{
    be<ePuckType> puckType;
    // One byte at offset 4. Three bytes of alignment filler follow, which puts hitDamage at 8,
    // inertiaTensorMassMult at 12 and the uid at 16.
    be<bool> homing;
    be<float> hitDamage;
    be<float> inertiaTensorMassMult;
    uid activeFXSpawnID;

    QX_FIELDS(puckType, homing, hitDamage, inertiaTensorMassMult, activeFXSpawnID)
};
static_assert(sizeof(QX_Puck_Custom_Params) == 24 && offsetof(QX_Puck_Custom_Params, activeFXSpawnID) == 16);

// The flight effect of a note (QX_Clarinet_Custom_Params) or of a grenade
// (WQ_Grenade_Custom_Params).
struct ActiveFX_Custom_Params
{
    // Both aliases below name this same type, so an overload or specialisation can't tell a note
    // from a grenade. The kind in ProjectileUnion does that, by the variant name it passes. A
    // field added here would reach both kinds.
    uid activeFXSpawnID;

    QX_FIELDS(activeFXSpawnID)
};
using QX_Clarinet_Custom_Params = ActiveFX_Custom_Params;
using WQ_Grenade_Custom_Params = ActiveFX_Custom_Params;

// A missile: its thruster, targeting and deflection, each mode with its own
// parameter (angles in degrees).
struct WQ_Missile_Custom_Params
{
    // Stands in the unions for the modes that carry no parameter: DumbFire, On, Off, Unlimited and
    // Disabled. It has the same four bytes as the parameter structs, so the offsets after a union
    // don't depend on the mode.
    struct WQ_Missile_Pad_Struct
    {
        be<int32_t> pad;

        QX_FIELDS(pad)
    };
    struct WQ_Missile_TargetingMode_Homing_Struct
    {
        be<float> homing_TurnSpeed;

        QX_FIELDS(homing_TurnSpeed)
    };
    struct WQ_Missile_ThrusterActivation_Timed_Struct
    {
        be<float> thrusterActivation_Time;

        QX_FIELDS(thrusterActivation_Time)
    };
    struct WQ_Missile_ThrusterDuration_Timed_Struct
    {
        be<float> thrusterDuration_Time;

        QX_FIELDS(thrusterDuration_Time)
    };
    struct WQ_Missile_DeflectionMode_Enabled_Struct
    {
        be<float> deflectionMode_Angle;

        QX_FIELDS(deflectionMode_Angle)
    };

    // The size of each mode union below, as their members are all one 4-byte word. A mode that
    // needs a larger parameter would have to raise this constant and would move the fields behind
    // its union.
    static constexpr size_t kModeBytes = 4;

    uid activeFXSpawnID;
    be<bool> onlyDisplayActiveFXWhileThrusting;
    be<float> thrusterAccel;
    be<float> thrusterMaxSpeed;
    // Each mode word is directly followed by its union: targeting at 20 and 24, activation at 28
    // and 32, duration at 36 and 40, deflection at 44 and 48. Read a union only after checking its
    // own mode, since the same bytes are a float in one mode and a filler word in another.
    be<eWQ_Missile_TargetingMode> targetingMode;
    union
    {
        WQ_Missile_Pad_Struct DumbFire;
        WQ_Missile_TargetingMode_Homing_Struct Homing;
        // Shares the struct of plain homing, so both homing modes keep their turn speed in the
        // same place and differ just in the mode word.
        WQ_Missile_TargetingMode_Homing_Struct PredictiveHoming;
    } targetingModeUnion;
    be<eWQ_Missile_ThrusterActivation> thrusterActivation;
    union
    {
        WQ_Missile_Pad_Struct On;
        WQ_Missile_Pad_Struct Off;
        WQ_Missile_ThrusterActivation_Timed_Struct Timed;
    } thrusterActivationUnion;
    be<eWQ_Missile_ThrusterDuration> thrusterDuration;
    union
    {
        WQ_Missile_Pad_Struct Unlimited;
        WQ_Missile_ThrusterDuration_Timed_Struct Timed;
    } thrusterDurationUnion;
    be<eWQ_Missile_DeflectionMode> deflectionMode;
    union
    {
        WQ_Missile_DeflectionMode_Enabled_Struct Enabled;
        WQ_Missile_Pad_Struct Disabled;
    } deflectionModeUnion;
    // These bytes lie at 52, 53 and 54. One more byte of alignment filler brings the record to 56,
    // a multiple of the uid's alignment.
    be<uint8_t> pad0;
    be<uint8_t> pad1;
    be<uint8_t> pad2;

    // Each mode's union is stored as the variant its mode names; the two variants
    // named Timed are told apart as ActivationTimed and DurationTimed.
    template <class V>
    void VisitFields(V& v)
    {
        v("activeFXSpawnID", activeFXSpawnID);
        v("onlyDisplayActiveFXWhileThrusting", onlyDisplayActiveFXWhileThrusting);
        v("thrusterAccel", thrusterAccel);
        v("thrusterMaxSpeed", thrusterMaxSpeed);
        // The mode is visited before the switch reads it, so a visitor that fills in fields as it
        // goes has set it by the time the variant is chosen. The three modes further down follow
        // the same order.
        v("targetingMode", targetingMode);
        switch (targetingMode.get())
        {
        case eWQ_Missile_TargetingMode::e_WQ_Missile_TargetingMode_DumbFire:
            v.Variant("DumbFire", targetingModeUnion.DumbFire, kModeBytes);
            break;
        case eWQ_Missile_TargetingMode::e_WQ_Missile_TargetingMode_Homing:
            v.Variant("Homing", targetingModeUnion.Homing, kModeBytes);
            break;
        case eWQ_Missile_TargetingMode::e_WQ_Missile_TargetingMode_PredictiveHoming:
            v.Variant("PredictiveHoming", targetingModeUnion.PredictiveHoming, kModeBytes);
            break;
        // Reached by a value outside the named modes and by the END value, here 3. The word is
        // then passed as raw unused bytes, so it is still accounted for but not taken for a turn
        // speed.
        default: v.Unused(&targetingModeUnion, kModeBytes); break;
        }
        v("thrusterActivation", thrusterActivation);
        switch (thrusterActivation.get())
        {
        case eWQ_Missile_ThrusterActivation::e_WQ_Missile_ThrusterActivation_On:
            v.Variant("On", thrusterActivationUnion.On, kModeBytes);
            break;
        case eWQ_Missile_ThrusterActivation::e_WQ_Missile_ThrusterActivation_Off:
            v.Variant("Off", thrusterActivationUnion.Off, kModeBytes);
            break;
        case eWQ_Missile_ThrusterActivation::e_WQ_Missile_ThrusterActivation_Timed:
            // The name differs from the member's own name, Timed, because the duration switch
            // below has a Timed variant as well and both belong to the same record.
            v.Variant("ActivationTimed", thrusterActivationUnion.Timed, kModeBytes);
            break;
        default: v.Unused(&thrusterActivationUnion, kModeBytes); break;
        }
        v("thrusterDuration", thrusterDuration);
        switch (thrusterDuration.get())
        {
        case eWQ_Missile_ThrusterDuration::e_WQ_Missile_ThrusterDuration_Unlimited:
            v.Variant("Unlimited", thrusterDurationUnion.Unlimited, kModeBytes);
            break;
        case eWQ_Missile_ThrusterDuration::e_WQ_Missile_ThrusterDuration_Timed:
            v.Variant("DurationTimed", thrusterDurationUnion.Timed, kModeBytes);
            break;
        default: v.Unused(&thrusterDurationUnion, kModeBytes); break;
        }
        v("deflectionMode", deflectionMode);
        switch (deflectionMode.get())
        {
        case eWQ_Missile_DeflectionMode::e_WQ_Missile_DeflectionMode_Enabled:
            v.Variant("Enabled", deflectionModeUnion.Enabled, kModeBytes);
            break;
        case eWQ_Missile_DeflectionMode::e_WQ_Missile_DeflectionMode_Disabled:
            v.Variant("Disabled", deflectionModeUnion.Disabled, kModeBytes);
            break;
        default: v.Unused(&deflectionModeUnion, kModeBytes); break;
        }
        v("pad0", pad0);
        v("pad1", pad1);
        v("pad2", pad2);
    }
};
// Checks one offset in each stretch of the record. The uid fills 0 to 7, the bool sits at 8 with
// filler after it, and the two thruster floats at 12 and 16 lead to targetingMode at 20. A field
// inserted anywhere before pad2 shifts at least one checked offset or the size.
static_assert(sizeof(WQ_Missile_Custom_Params) == 56 && offsetof(WQ_Missile_Custom_Params, targetingMode) == 20 &&
              offsetof(WQ_Missile_Custom_Params, thrusterActivationUnion) == 32 &&
              offsetof(WQ_Missile_Custom_Params, deflectionModeUnion) == 48 &&
              offsetof(WQ_Missile_Custom_Params, pad2) == 54);

// The parameters of kind 9, which has no enumerator. The uid and the float take 12 bytes, rounded
// to 16 by the uid's alignment.
struct HomingMissile_Custom_Params
{
    uid FlightFX;
    be<float> Slerp;

    QX_FIELDS(FlightFX, Slerp)
};

// The playground kinds share a first word.
struct QV_Playground_Base_Custom_Params
{
    // Keeps the derived records' own floats starting at offset 4.
    be<int32_t> pad;

    QX_FIELDS(pad)
};

// Eight bytes in all: the shared word, then the height.
struct QV_Playground_Launchable_Custom_Params : QV_Playground_Base_Custom_Params
{
    be<float> apexHeight;

    QX_FIELDS_BASE(QV_Playground_Base_Custom_Params, apexHeight)
};

struct QV_Playground_Rollable_Custom_Params : QV_Playground_Base_Custom_Params
{
    // The four floats follow the shared word at 4, 8, 12 and 16, which gives the 20 bytes checked
    // below.
    be<float> maxRollSpeed;
    be<float> timeToStopMoving;
    be<float> targetSpeed;
    be<float> minHitSpeed;

    QX_FIELDS_BASE(QV_Playground_Base_Custom_Params, maxRollSpeed, timeToStopMoving, targetSpeed, minHitSpeed)
};
static_assert(sizeof(QV_Playground_Rollable_Custom_Params) == 20);

// A projectile's physics: its body's material and sounds, and extra gravity.
struct Projectile_Physics_Data_Struct : PhysicsDataStruct
{
    // Follows the 84 bytes of the base without a gap and brings the record to 88. In
    // ProjectileAsset it therefore runs from 80 to 168.
    be<float> addedGravity;

    QX_FIELDS_BASE(PhysicsDataStruct, addedGravity)
};
static_assert(sizeof(Projectile_Physics_Data_Struct) == 88);

// A kind of projectile (type ProjectileAsset). Times in seconds.
struct ProjectileAsset
{
    // The kind and its parameters: `type` chooses the projectile's class and
    // which parameters `u` holds (kind 8 has none).
    struct ProjectileUnion
    {
        // The size of the largest member of `u`, the missile. Smaller kinds leave the rest of the
        // space unused: a rollable fills 20 of the 56 bytes. A kind larger than this would have to
        // raise the constant, and would push lifetimeType off its checked offset of 240.
        static constexpr size_t kParamBytes = 56;

        be<eProjectileType> type;
        be<uint32_t> padParams; // filler: the parameters lie 8-byte aligned
        // Nothing in the union records which member is in use, so code must check `type` before it
        // reads one. With `type` and the filler in front, the union starts 8 bytes into this
        // struct.
        union
        {
            Default_Custom_Params Default;
            QX_BombNPC_Custom_Params QX_BombNPC;
            QX_Puck_Custom_Params QX_Puck;
            QX_Clarinet_Custom_Params QX_Clarinet;
            WQ_Grenade_Custom_Params WQ_Grenade;
            WQ_Missile_Custom_Params WQ_Missile;
            QV_Playground_Launchable_Custom_Params QV_Playground_Launchable;
            QV_Playground_Rollable_Custom_Params QV_Playground_Rollable;
            HomingMissile_Custom_Params HomingMissile;
        } u;

        template <class V>
        void VisitFields(V& v)
        {
            v("type", type);
            v("padParams", padParams);
            // Switches on the plain integer because kind 9 has no enumerator to use as a case
            // label. The labels must be kept in step with eProjectileType by hand.
            switch (static_cast<int32_t>(type.get()))
            {
            case 0: v.Variant("Default", u.Default, kParamBytes); break;
            case 1: v.Variant("QX_BombNPC", u.QX_BombNPC, kParamBytes); break;
            case 2: v.Variant("QX_Puck", u.QX_Puck, kParamBytes); break;
            case 3: v.Variant("QX_Clarinet", u.QX_Clarinet, kParamBytes); break;
            case 4: v.Variant("WQ_Grenade", u.WQ_Grenade, kParamBytes); break;
            case 5: v.Variant("WQ_Missile", u.WQ_Missile, kParamBytes); break;
            case 6: v.Variant("QV_Playground_Launchable", u.QV_Playground_Launchable, kParamBytes); break;
            case 7: v.Variant("QV_Playground_Rollable", u.QV_Playground_Rollable, kParamBytes); break;
            case 9: v.Variant("HomingMissile", u.HomingMissile, kParamBytes); break;
            // Kind 8 ends up here, as do 10, negative numbers and other unlisted values. The whole
            // 56 bytes are passed as unused, whatever they hold.
            default: v.Unused(&u, kParamBytes); break;
            }
        }
    };

    struct Finite_Lifetime_Struct
    {
        // The two floats fill the first 8 bytes, so the uid is aligned at 8 without filler and the
        // struct takes 16, the value of kLifetimeBytes.
        be<float> lifetime;
        be<float> TimeFXLeadTime;
        uid TimeoutFXSpawnID;

        QX_FIELDS(lifetime, TimeFXLeadTime, TimeoutFXSpawnID)
    };
    struct Infinite_Lifetime_Struct
    {
        // Overlaps `lifetime` of the finite form, so this word means nothing as a duration when
        // the type is infinite.
        be<int32_t> pad;

        QX_FIELDS(pad)
    };

    struct Explodes_Struct
    {
        be<float> explosionRadius;
        be<float> damage;
        uid ExplosionFXSpawnID;
        // The three flags lie at 16, 17 and 18. The uid's alignment then rounds the struct from 19
        // up to 24, the value of kExplosionBytes.
        be<bool> explodesOnContact;
        be<bool> explodesOnTimeout;
        be<bool> damagesOwner;

        QX_FIELDS(explosionRadius, damage, ExplosionFXSpawnID, explodesOnContact, explodesOnTimeout, damagesOwner)
    };
    struct Never_Explodes_Struct
    {
        // Covers just the first 4 of the union's 24 bytes.
        be<int32_t> pad;

        QX_FIELDS(pad)
    };

    // These are the sizes of the whole unions, set by their larger members, Finite and Explodes.
    // VisitFields passes them for the smaller variants too, so the visitor knows how far the space
    // extends beyond the variant's own fields.
    static constexpr size_t kLifetimeBytes = 16;
    static constexpr size_t kExplosionBytes = 24;

    xBaseAsset base;
    World::ModelInstanceAsset ModelInstance;
    Projectile_Physics_Data_Struct ProjectilePhysicsData;
    be<eProjectileType> projectileType; // as stored; the kind is projectileUnion's
    be<uint32_t> padUnion;              // filler: the union lies 8-byte aligned
    ProjectileUnion projectileUnion;
    be<eLifetimeType> lifetimeType; // selects the lifetime
    be<uint32_t> padLifetime;       // filler: the lifetime lies 8-byte aligned
    union
    {
        Finite_Lifetime_Struct Finite;
        Infinite_Lifetime_Struct Infinite;
    } lifetime;
    // Lies between the two unions at 264. Together with explosionType at 268 it fills 8 bytes, so
    // the explosion union starts aligned at 272 and needs no filler word of its own, unlike the
    // other two.
    be<float> launchSpeed;
    be<eExplosionType> explosionType; // selects the explosion behaviour
    union
    {
        Explodes_Struct Explodes;
        Never_Explodes_Struct NeverExplodes;
    } explosionBehavior;
    uid BounceFXSpawnID;
    uid MuzzleFlashFXSpawnID;
    uid DecalGenID;

    template <class V>
    void VisitFields(V& v)
    {
        v("base", base);
        v("ModelInstance", ModelInstance);
        v("ProjectilePhysicsData", ProjectilePhysicsData);
        // Visited as a plain field that selects nothing. The switch inside projectileUnion goes by
        // that struct's own type, so changing this value alone leaves the parameters read as
        // before.
        v("projectileType", projectileType);
        v("padUnion", padUnion);
        v("projectileUnion", projectileUnion);
        v("lifetimeType", lifetimeType);
        v("padLifetime", padLifetime);
        // With type 1, for example, Infinite describes 4 bytes while the visitor is given 16, so
        // the other 12 still count as part of the lifetime. Type 2, the END value, goes to the
        // default branch.
        switch (lifetimeType.get())
        {
        case eLifetimeType::e_Lifetime_Finite: v.Variant("Finite", lifetime.Finite, kLifetimeBytes); break;
        case eLifetimeType::e_Lifetime_Infinite: v.Variant("Infinite", lifetime.Infinite, kLifetimeBytes); break;
        default: v.Unused(&lifetime, kLifetimeBytes); break;
        }
        v("launchSpeed", launchSpeed);
        v("explosionType", explosionType);
        // Independent of the lifetime switch: an infinite projectile can still carry explosion
        // data, and a finite one can be of the kind that never explodes.
        switch (explosionType.get())
        {
        case eExplosionType::e_Explosion_Explodes:
            v.Variant("Explodes", explosionBehavior.Explodes, kExplosionBytes);
            break;
        case eExplosionType::e_Explosion_NeverExplodes:
            v.Variant("NeverExplodes", explosionBehavior.NeverExplodes, kExplosionBytes);
            break;
        default: v.Unused(&explosionBehavior, kExplosionBytes); break;
        }
        v("BounceFXSpawnID", BounceFXSpawnID);
        v("MuzzleFlashFXSpawnID", MuzzleFlashFXSpawnID);
        v("DecalGenID", DecalGenID);
    }
};
// Each offset follows from the part before it: 80 + 88 gives 168, the stored kind and its filler
// lead to 176, and 176 + 8 + 56 gives 240. DecalGenID at 312 is the last uid and ends the record
// at 320, the size it is registered with.
static_assert(offsetof(ProjectileAsset, ProjectilePhysicsData) == 80 &&
              offsetof(ProjectileAsset, projectileType) == 168 && offsetof(ProjectileAsset, projectileUnion) == 176 &&
              offsetof(ProjectileAsset, projectileUnion.u) == 184 && offsetof(ProjectileAsset, lifetimeType) == 240 &&
              offsetof(ProjectileAsset, lifetime) == 248 && offsetof(ProjectileAsset, launchSpeed) == 264 &&
              offsetof(ProjectileAsset, explosionBehavior) == 272 && offsetof(ProjectileAsset, BounceFXSpawnID) == 296 &&
              offsetof(ProjectileAsset, DecalGenID) == 312);

// A placed launcher of projectiles (type ProjectileSpawner).
struct ProjectileSpawner
{
    xBaseScene base;
    vec3 SpawnPosition;
    // Typed Rotation3, not vec3. Both take 12 bytes, so exchanging the types would pass the offset
    // checks below but change how the value is interpreted.
    Rotation3 LaunchVector;
    be<float> ProjectileVelocity;
    // A rate, not an interval: 0.5 means one projectile every two seconds.
    be<float> SpawnRate; // projectiles per second
    be<uint32_t> MaxNumActiveProjectiles;
    // Inside this struct the plain name now means this uid. To name the record type here, write
    // Sext::ProjectileAsset.
    uid ProjectileAsset; // its ProjectileAsset
    // One byte at 64, followed by seven of alignment filler before the uid at 72.
    be<bool> DefaultOn;
    uid VFXSpawn;

    QX_FIELDS(base, SpawnPosition, LaunchVector, ProjectileVelocity, SpawnRate, MaxNumActiveProjectiles,
              ProjectileAsset, DefaultOn, VFXSpawn)
};
// MaxNumActiveProjectiles ends at 52, and four bytes of filler bring the uid to its 8-byte
// boundary at 56. VFXSpawn at 72 then ends the record at 80.
static_assert(offsetof(ProjectileSpawner, MaxNumActiveProjectiles) == 48 &&
              offsetof(ProjectileSpawner, ProjectileAsset) == 56 && offsetof(ProjectileSpawner, VFXSpawn) == 72);

// A laser turret (type LaserTurret): an entity with links. Only the entity part
// and the links are known; the record ends with them.
struct alignas(16) LaserTurret : xEntAsset
{
    // Eight bytes from 248 to 256. That is already a multiple of the 16-byte alignment, so no
    // filler follows the links.
    LinkAsset EventLinksNew;

    QX_FIELDS_BASE(xEntAsset, EventLinksNew)
};
// Guards the size of the inherited entity part: a field added to xEntAsset would move the links
// and stop the build here.
static_assert(offsetof(LaserTurret, EventLinksNew) == 248);

#pragma GCC diagnostic pop

} // namespace Sext
