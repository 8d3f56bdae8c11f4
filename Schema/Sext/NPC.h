// Records of the non-player characters: the NPC part that every NPC kind begins
// with, the NPC kinds and groups, character asset bundles, combat data with its
// attacks and hit spots, templates, perception, counter patterns, pools,
// tactical commanders, bug spawners and vehicle records.
#pragma once

#include "Schema/Sext/Base.h"
#include "Schema/Sext/Entities.h"
#include "Schema/Sext/Events.h"
#include "Schema/Sext/Physics.h"
#include "Schema/Sext/Sound.h"
#include "Schema/Sext/Vectors.h"
#include "Schema/World/GeometryAsset.h"
#include "Schema/World/ModelInstanceAsset.h"
#include "Shared/Assets/DynamicFields.h"

#include <cstddef>

namespace Sext {

// Records built on a base record are not standard-layout; their offset checks use
// offsetof, which GCC and Clang support there.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"

// The NPC part of every NPC kind: its own header, the entity part with a header
// of its own, the character, template, wall net and move points, links, how it
// spawns and when it updates. As a base it takes 392 bytes; as the record of its
// own key it is an NPCAssetRecord.
struct NPCAsset
{
    QX_NESTED_ENUM(eSpawnType, uint32_t, SpawnPop = 0, SpawnNormal = 1, SpawnJump = 2, SpawnSwarmPop = 3,
                   SpawnSwarmCopy = 4, SpawnSwarmEmit = 5)
    QX_NESTED_ENUM(eNPCLODType, uint32_t, eNPCLODType_LODAlwaysUpdate = 0, eNPCLODType_LODCylinder = 1)

    struct SpawnNoData
    {
        uid pad;

        QX_FIELDS(pad)
    };
    struct SpawnWithMP
    {
        uid ToMP; // the move point to jump to

        QX_FIELDS(ToMP)
    };
    struct SpawnWithRange
    {
        be<float> SpawnRadius;

        QX_FIELDS(SpawnRadius)
    };
    struct LODTypeAlwaysUpdate
    {
        QX_FIELDS()
    };
    struct LODTypeCylinder
    {
        be<float> Radius;
        be<float> HeightUp;
        be<float> HeightDown;

        QX_FIELDS(Radius, HeightUp, HeightDown)
    };

    static constexpr size_t kSpawnBytes = 8;
    static constexpr size_t kLODBytes = 12;

    xBaseAsset base;
    xEntAsset EntAsset;
    be<uint32_t> padEntAsset[2]; // the entity part is 256 bytes as a field
    uid LightKitID;
    uid ChrAssetID; // its CharacterAssets; 0: the template's
    be<uint32_t> shadowColor;
    be<float> shadowMaxDepth;
    be<float> shadowStartDepth;
    be<uint32_t> shadowMinBlur;
    be<uint32_t> shadowMaxBlur;
    be<uint32_t> pad308;
    uid NPCTemplate;
    be<uint32_t> EnemyFlags;
    be<uint32_t> pad324;
    uid WallNet;
    uid MovePoint;
    uid MovePointNetwork;
    be<eSpawnType> SpawnType; // selects the spawn record
    LinkAsset EventLinksNew;
    be<uint32_t> pad364;
    union
    {
        SpawnNoData SpawnPop;
        SpawnNoData SpawnNormal;
        SpawnWithMP SpawnJump;
        SpawnWithRange SpawnSwarmPop;
        SpawnNoData SpawnSwarmCopy;
        SpawnWithMP SpawnSwarmEmit;
    };
    be<eNPCLODType> LODType; // selects the LOD record
    union
    {
        LODTypeAlwaysUpdate LODAlwaysUpdate;
        LODTypeCylinder LODCylinder;
    };

    template <class V>
    void VisitFields(V& v)
    {
        v("base", base);
        v("EntAsset", EntAsset);
        v("padEntAsset", padEntAsset);
        v("LightKitID", LightKitID);
        v("ChrAssetID", ChrAssetID);
        v("shadowColor", shadowColor);
        v("shadowMaxDepth", shadowMaxDepth);
        v("shadowStartDepth", shadowStartDepth);
        v("shadowMinBlur", shadowMinBlur);
        v("shadowMaxBlur", shadowMaxBlur);
        v("pad308", pad308);
        v("NPCTemplate", NPCTemplate);
        v("EnemyFlags", EnemyFlags);
        v("pad324", pad324);
        v("WallNet", WallNet);
        v("MovePoint", MovePoint);
        v("MovePointNetwork", MovePointNetwork);
        v("SpawnType", SpawnType);
        v("EventLinksNew", EventLinksNew);
        v("pad364", pad364);
        switch (SpawnType.get())
        {
        case eSpawnType::SpawnPop: v("SpawnPop", SpawnPop); break;
        case eSpawnType::SpawnNormal: v("SpawnNormal", SpawnNormal); break;
        case eSpawnType::SpawnJump: v("SpawnJump", SpawnJump); break;
        case eSpawnType::SpawnSwarmPop: v.Variant("SpawnSwarmPop", SpawnSwarmPop, kSpawnBytes); break;
        case eSpawnType::SpawnSwarmCopy: v("SpawnSwarmCopy", SpawnSwarmCopy); break;
        case eSpawnType::SpawnSwarmEmit: v("SpawnSwarmEmit", SpawnSwarmEmit); break;
        default: v.Unused(&SpawnPop, kSpawnBytes); break;
        }
        v("LODType", LODType);
        switch (LODType.get())
        {
        case eNPCLODType::eNPCLODType_LODAlwaysUpdate: v.Variant("LODAlwaysUpdate", LODAlwaysUpdate, kLODBytes); break;
        case eNPCLODType::eNPCLODType_LODCylinder: v("LODCylinder", LODCylinder); break;
        default: v.Unused(&LODCylinder, kLODBytes); break;
        }
    }
};
static_assert(sizeof(NPCAsset) == 392 && offsetof(NPCAsset, EntAsset) == 16 && offsetof(NPCAsset, ChrAssetID) == 280 &&
              offsetof(NPCAsset, NPCTemplate) == 312 && offsetof(NPCAsset, WallNet) == 328 &&
              offsetof(NPCAsset, SpawnType) == 352 && offsetof(NPCAsset, EventLinksNew) == 356 &&
              offsetof(NPCAsset, SpawnJump) == 368 && offsetof(NPCAsset, LODType) == 376 &&
              offsetof(NPCAsset, LODCylinder) == 380);

// The NPC part as a record of its own (the key NPCAsset, the QV generic NPC and
// the NPC kinds read through it): 16-byte aligned, so 400 bytes.
struct alignas(16) NPCAssetRecord : NPCAsset
{
    QX_FIELDS_BASE(NPCAsset)
};

// A group of NPCs with its links (the key NPCGroupAsset and the group kinds).
struct NPCGroupAsset
{
    xBaseAsset base;
    Array32<uid> NPCs;
    LinkAsset EventLinksNew;

    QX_FIELDS(base, NPCs, EventLinksNew)
};
static_assert(sizeof(NPCGroupAsset) == 32 && offsetof(NPCGroupAsset, EventLinksNew) == 24);

// An effect of a character: a scripted effect (kinds 0 and 1) or four cards of
// immediate instances (kind 2).
struct NPCFX
{
    QX_NESTED_ENUM(eNPCFXType, uint32_t, eNPCFXTypeOneShot = 0, eNPCFXTypeLoop = 1,
                   eNPCFXTypeImmediateInstanceLoop = 2, END_eNPCFXTypeENUM = 3)

    struct FXTypeFXScript
    {
        be<int32_t> AttachedBone;
        vec3 AttachOffset;
        Rotation3 AttachOrientation; // radians
        be<uint32_t> pad;
        uid FXSpawnID;

        QX_FIELDS(AttachedBone, AttachOffset, AttachOrientation, pad, FXSpawnID)
    };
    static_assert(sizeof(FXTypeFXScript) == 40);

    struct FXTypeImmediateInstance
    {
        World::ImmediateInstanceAsset Texture1;
        World::ImmediateInstanceAsset Texture2;
        World::ImmediateInstanceAsset Texture3;
        World::ImmediateInstanceAsset Texture4;

        QX_FIELDS(Texture1, Texture2, Texture3, Texture4)
    };
    static_assert(sizeof(FXTypeImmediateInstance) == 64);

    static constexpr size_t kKindBytes = 64;

    be<uint32_t> name; // xStrHash of the effect's name
    be<eNPCFXType> kind; // selects the kind data
    be<uint32_t> unread[2];
    union
    {
        FXTypeFXScript FXScript;
        FXTypeImmediateInstance ImmediateInstance;
    };

    template <class V>
    void VisitFields(V& v)
    {
        v("name", name);
        v("kind", kind);
        v("unread", unread);
        switch (kind.get())
        {
        case eNPCFXType::eNPCFXTypeOneShot:
        case eNPCFXType::eNPCFXTypeLoop: v.Variant("FXScript", FXScript, kKindBytes); break;
        case eNPCFXType::eNPCFXTypeImmediateInstanceLoop: v("ImmediateInstance", ImmediateInstance); break;
        default: v.Unused(&FXScript, kKindBytes); break;
        }
    }
};
static_assert(sizeof(NPCFX) == 80 && offsetof(NPCFX, ImmediateInstance) == 16);

// The model, animations, sounds, extra parts and default perception of a
// character (type CharacterAssets).
struct CharacterAssets
{
    World::ModelInstanceAsset ModelInstance;
    uid AnimationSet;
    SoundSourcesPhysics SoundsPhysics;
    Array32<uid> IncludedCharacterAssets;
    Array32<World::ModelInstanceAsset> ExtraModels;
    Array32<uid> ExtraAnimations;
    Array32<uid> UIDReferences;
    Array32<uid> UIDModelReferences;
    Array32<uid> Shrapnel;
    uid lightEffect;
    Array32<NPCFX> NPCFXs;
    uid DefaultPerception; // its NPC_Perception
    Array32<uid> Parameters;
    Array32<uid> weapons;
    be<uint32_t> pad[2];

    QX_FIELDS(ModelInstance, AnimationSet, SoundsPhysics, IncludedCharacterAssets, ExtraModels, ExtraAnimations,
              UIDReferences, UIDModelReferences, Shrapnel, lightEffect, NPCFXs, DefaultPerception, Parameters, weapons,
              pad)
};
static_assert(sizeof(CharacterAssets) == 224 && offsetof(CharacterAssets, SoundsPhysics) == 72 &&
              offsetof(CharacterAssets, ExtraModels) == 136 && offsetof(CharacterAssets, NPCFXs) == 184 &&
              offsetof(CharacterAssets, DefaultPerception) == 192 && offsetof(CharacterAssets, weapons) == 208);

// The rock-paper-scissors attack state of the hero and of minibosses, which
// decides the hits they take.
enum class eRPSAttackTypes : int32_t
{
    eRPSAttackType_None = 0,
    eRPSAttackType_Hammer = 1,
    eRPSAttackType_Spin = 2,
    eRPSAttackType_Puck = 3,
    eRPSAttackType_Miniboss_Hammer = 4,
    eRPSAttackType_Miniboss_Spin = 5,
    eRPSAttackType_Miniboss_Puck = 6,
    END_eRPSAttackType_ENUM = 7,
};

// A vulnerable spot that follows a bone of an NPC.
struct HitSpot
{
    be<uint32_t> Animation; // animation state id in which it can be active; 0: any
    be<uint16_t> Profiles;  // bit n: it belongs to hit profile n
    be<uint16_t> BoneIndex;
    vec3 Offset;    // in the bone's frame
    vec3 Direction; // from which a blow must come, stored pointing the other way
    be<float> Radius;
    be<float> Angle; // half-angle of the accepted cone, degrees
    be<float> StartTime;
    be<float> EndTime;

    QX_FIELDS(Animation, Profiles, BoneIndex, Offset, Direction, Radius, Angle, StartTime, EndTime)
};
static_assert(sizeof(HitSpot) == 48 && offsetof(HitSpot, Direction) == 20 && offsetof(HitSpot, StartTime) == 40);

// The combat data of an NPC (type NPC_Combat): hit points, damage multipliers by
// hit source, attacks and hit spots.
struct NPC_Combat
{
    struct DamageMultiplier
    {
        be<eHitSource> SourceType;
        be<float> Multiplier;

        QX_FIELDS(SourceType, Multiplier)
    };

    // A hit sphere of an attack, following a bone.
    struct AttackSphere
    {
        be<uint16_t> BoneIndex;
        be<uint16_t> pad;
        vec3 Offset;
        be<float> Radius;

        QX_FIELDS(BoneIndex, pad, Offset, Radius)
    };

    struct QXScreenShakeData
    {
        be<float> MaxScreenShake;
        be<float> MaxScreenShakeDist;
        be<float> MinScreenShake;
        be<float> MinScreenShakeDist;

        QX_FIELDS(MaxScreenShake, MaxScreenShakeDist, MinScreenShake, MinScreenShakeDist)
    };

    struct RumbleEmitterData
    {
        uid RumbleEmitterID;
        be<float> RumbleStartTime;
        QXScreenShakeData QXScreenShake;
        be<uint32_t> pad;

        QX_FIELDS(RumbleEmitterID, RumbleStartTime, QXScreenShake, pad)
    };

    // An attack tied to an animation state: its window, spheres and hit.
    struct CombatAttack
    {
        be<uint32_t> Name; // the animation state id
        be<float> StartTime;
        be<float> EndTime;
        be<float> Radius;
        Array32<AttackSphere> Spheres;
        be<float> Damage;
        be<eHitSource> SourceType;
        be<float> Impact;
        be<uint32_t> AttackFlags;
        be<uint32_t> ChainAttackState;
        be<uint32_t> HitFilter;
        RumbleEmitterData RumbleEmitter;

        QX_FIELDS(Name, StartTime, EndTime, Radius, Spheres, Damage, SourceType, Impact, AttackFlags,
                  ChainAttackState, HitFilter, RumbleEmitter)
    };

    be<float> HitPoints;
    Array32<DamageMultiplier> DamageMultipliers;
    Array32<CombatAttack> Attacks;
    Array32<HitSpot> HitSpots;

    QX_FIELDS(HitPoints, DamageMultipliers, Attacks, HitSpots)
};
static_assert(sizeof(NPC_Combat::CombatAttack) == 80 && offsetof(NPC_Combat::CombatAttack, Spheres) == 16 &&
              offsetof(NPC_Combat::CombatAttack, RumbleEmitter) == 48);
static_assert(sizeof(NPC_Combat) == 28 && offsetof(NPC_Combat, HitSpots) == 20);

// Speeds of one movement kind.
struct MovementType
{
    be<float> MaxSpeed;
    be<float> MaxAcceleration;
    be<float> TurningRadius;
    be<float> TurnSpring;

    QX_FIELDS(MaxSpeed, MaxAcceleration, TurningRadius, TurnSpring)
};

// What NPCs of one kind share (type NPCTemplate): body, behaviour set, head
// tracking, combat, movement speeds and drops.
struct NPCTemplate
{
    // A collectible spawner an NPC drops from, by kind.
    struct Collectible
    {
        be<uint32_t> Type; // an eNPCCollectibleType
        be<uint32_t> pad;
        uid Spawner;

        QX_FIELDS(Type, pad, Spawner)
    };

    uid ChrAssetID;
    be<float> ModelScaleMult;
    be<uint8_t> CollisionType;
    be<uint8_t> CollisionShape;
    be<bool> CollisionRotWithNPC;
    be<uint8_t> CollisionMainAxis;
    be<bool> CollideWithPlayer;
    be<uint8_t> pad17[3];
    vec3 BoundOffset;
    vec3 BoundScaleV;
    be<uint32_t> UserData;
    uid BehaviorSet;
    be<uint32_t> flags;
    be<bool> GrumwickTargetable;
    be<uint8_t> pad61[3];
    be<int32_t> GrumwickTargetBone;
    be<bool> EnableHeadTracking;
    be<uint8_t> pad69[3];
    be<int32_t> FirstHeadBone;
    be<int32_t> LastHeadBone;
    be<int32_t> FacingDirBone;
    be<float> MinPitch;
    be<float> MaxPitch;
    be<float> MinYaw;
    be<float> MaxYaw;
    be<float> StopTrackDistance;
    be<bool> EnableJawFlapping;
    be<uint8_t> pad105;
    be<int16_t> FirstBone;
    be<int16_t> LastBone;
    be<uint16_t> pad110;
    uid CombatAsset; // its NPC_Combat
    uid NPCCounterPattern;
    be<bool> IsBoss;
    be<uint8_t> pad129[3];
    be<float> VisibleRangeDEPRECATED;
    be<float> AttackRangeDEPRECATED;
    be<float> HoverHeight;
    be<uint8_t> MovementStyle;
    be<uint8_t> pad145[3];
    be<float> LeanSpringTension;
    be<float> LeanRange;
    MovementType MoseyData;
    MovementType WalkData;
    MovementType JogData;
    MovementType RunData;
    MovementType SprintData;
    MovementType StalkData;
    MovementType ChargeData;
    Array32<Collectible> Collectibles;
    be<uint32_t> pad276;
    uid OdrowAnims;
    uid WimblyAnims;

    QX_FIELDS(ChrAssetID, ModelScaleMult, CollisionType, CollisionShape, CollisionRotWithNPC, CollisionMainAxis,
              CollideWithPlayer, pad17, BoundOffset, BoundScaleV, UserData, BehaviorSet, flags, GrumwickTargetable,
              pad61, GrumwickTargetBone, EnableHeadTracking, pad69, FirstHeadBone, LastHeadBone, FacingDirBone,
              MinPitch, MaxPitch, MinYaw, MaxYaw, StopTrackDistance, EnableJawFlapping, pad105, FirstBone, LastBone,
              pad110, CombatAsset, NPCCounterPattern, IsBoss, pad129, VisibleRangeDEPRECATED, AttackRangeDEPRECATED,
              HoverHeight, MovementStyle, pad145, LeanSpringTension, LeanRange, MoseyData, WalkData, JogData, RunData,
              SprintData, StalkData, ChargeData, Collectibles, pad276, OdrowAnims, WimblyAnims)
};
static_assert(sizeof(NPCTemplate) == 296 && offsetof(NPCTemplate, BehaviorSet) == 48 &&
              offsetof(NPCTemplate, flags) == 56 && offsetof(NPCTemplate, FirstBone) == 106 &&
              offsetof(NPCTemplate, CombatAsset) == 112 && offsetof(NPCTemplate, IsBoss) == 128 &&
              offsetof(NPCTemplate, HoverHeight) == 140 && offsetof(NPCTemplate, MovementStyle) == 144 &&
              offsetof(NPCTemplate, MoseyData) == 156 && offsetof(NPCTemplate, ChargeData) == 252 &&
              offsetof(NPCTemplate, Collectibles) == 268 && offsetof(NPCTemplate, OdrowAnims) == 280);

QX_ENUM(eNPCPerceptionType, uint8_t, eNPCPerception_TargetReachable = 0, eNPCPerception_TargetChargable = 1,
        eNPCPerception_TargetAttackable = 2, eNPCPerception_TargetVisible = 3, eNPCPerception_TargetShootable = 4,
        eNPCPerception_TargetEngageable = 5, END_eNPCPerception_ENUM = 6)

// What an NPC perceives (type NPC_Perception): per perception type, the shapes
// in which a target counts as perceived.
struct NPCPerceptionAsset
{
    struct PercShapeSphere
    {
        be<float> Radius;

        QX_FIELDS(Radius)
    };
    struct PercShapeSoundSphere
    {
        be<float> Radius;
        be<float> SoundSphereDetectionNoise;

        QX_FIELDS(Radius, SoundSphereDetectionNoise)
    };
    struct PercShapeCylinder
    {
        be<float> Radius;
        be<float> HeightUp;
        be<float> HeightDown;

        QX_FIELDS(Radius, HeightUp, HeightDown)
    };
    struct PercShapeAngularSphere
    {
        be<bool> UseTargetBounds;
        be<uint8_t> pad[3];
        be<float> Radius;
        be<float> Angle; // degrees, the full cone
        be<float> tanHAngle; // computed when a perception component is attached

        QX_FIELDS(UseTargetBounds, pad, Radius, Angle, tanHAngle)
    };
    struct PercShapeAngularCylinder
    {
        be<bool> UseTargetBounds;
        be<uint8_t> pad[3];
        be<float> Radius;
        be<float> HeightUp;
        be<float> HeightDown;
        be<float> Angle;
        be<float> tanHAngle;

        QX_FIELDS(UseTargetBounds, pad, Radius, HeightUp, HeightDown, Angle, tanHAngle)
    };
    struct PercShapeNPCWalls
    {
        be<float> HeightUp;
        be<float> HeightDown;

        QX_FIELDS(HeightUp, HeightDown)
    };

    // One shape with its conditions: flags 0x1 line of sight, 0x2 inside the
    // NPC's wall net, 0x4 reachable straight on it.
    struct PerceptionNode
    {
        QX_NESTED_ENUM(eShape, uint8_t, Sphere = 0, SoundSphere = 1, Cylinder = 2, AngularSphere = 3,
                       AngularCylinder = 4, NPCWalls = 5)

        static constexpr size_t kShapeBytes = 24;

        be<eShape> Shape; // selects the shape data
        be<uint8_t> pad[3];
        union
        {
            PercShapeSphere Sphere;
            PercShapeSoundSphere SoundSphere;
            PercShapeCylinder Cylinder;
            PercShapeAngularSphere AngularSphere;
            PercShapeAngularCylinder AngularCylinder;
            PercShapeNPCWalls NPCWalls;
        };
        be<uint32_t> flags;
        be<uint32_t> LOSCollisionLayer;
        be<float> HysteresisRatio;

        template <class V>
        void VisitFields(V& v)
        {
            v("Shape", Shape);
            v("pad", pad);
            switch (Shape.get())
            {
            case eShape::Sphere: v.Variant("Sphere", Sphere, kShapeBytes); break;
            case eShape::SoundSphere: v.Variant("SoundSphere", SoundSphere, kShapeBytes); break;
            case eShape::Cylinder: v.Variant("Cylinder", Cylinder, kShapeBytes); break;
            case eShape::AngularSphere: v.Variant("AngularSphere", AngularSphere, kShapeBytes); break;
            case eShape::AngularCylinder: v.Variant("AngularCylinder", AngularCylinder, kShapeBytes); break;
            case eShape::NPCWalls: v.Variant("NPCWalls", NPCWalls, kShapeBytes); break;
            default: v.Unused(&Sphere, kShapeBytes); break;
            }
            v("flags", flags);
            v("LOSCollisionLayer", LOSCollisionLayer);
            v("HysteresisRatio", HysteresisRatio);
        }
    };
    static_assert(sizeof(PerceptionNode) == 40 && offsetof(PerceptionNode, flags) == 28);

    struct PerceptionType
    {
        be<eNPCPerceptionType> Type;
        be<uint8_t> pad[3];
        be<float> MemoryTime; // seconds a perception is remembered
        Array32<PerceptionNode> PerceptionNodes;

        QX_FIELDS(Type, pad, MemoryTime, PerceptionNodes)
    };
    static_assert(sizeof(PerceptionType) == 16);

    Array32<PerceptionType> PerceptionTypes;

    QX_FIELDS(PerceptionTypes)
};
static_assert(sizeof(NPCPerceptionAsset) == 8);

// The quick-time counters of an NPC (type NPCCounterPattern).
struct NPCCounterPattern
{
    struct Counter
    {
        be<int32_t> pattern;
        be<float> timeToReact;

        QX_FIELDS(pattern, timeToReact)
    };

    be<uint32_t> Rank;
    Array32<Counter> Counters;

    QX_FIELDS(Rank, Counters)
};
static_assert(sizeof(NPCCounterPattern) == 12);

// A pool of generic NPCs (type NPCGenericPool).
struct zNPCGenericPoolAsset
{
    xBaseScene base;
    Array32<uid> npcs;

    // The pool (zNPCGenericPool), zeroed from the global heap.
    static World::Entity* Create(World::EntityHandleBase* handle, zNPCGenericPoolAsset* asset);

    QX_FIELDS(base, npcs)
};
static_assert(sizeof(zNPCGenericPoolAsset) == 24);

QX_ENUM(eFuseDuration, uint32_t, eFuseDuration_Disabled = 0, eFuseDuration_Enabled = 1, END_eFuseDuration_ENUM = 2)
QX_ENUM(eRateOfFire, uint32_t, eRateOfFire_Disabled = 0, eRateOfFire_Enabled = 1, END_eRateOfFire_ENUM = 2)
QX_ENUM(_Types, uint32_t, T_Default = 0, T_QX_BombEnemy = 1, T_QX_TurretEnemy = 2)

// A generic NPC (types NPCGeneric and QXGeneric): its team and the parameters
// of its variant. As a base it takes 424 bytes.
struct NPCGenericBase : NPCAsset
{
    struct DisabledStruct
    {
        QX_FIELDS()
    };
    struct CustomParams_Default
    {
        be<int32_t> pad;

        QX_FIELDS(pad)
    };
    struct CustomParams_QX_BombEnemy
    {
        struct EnabledStruct
        {
            be<float> fuseDuration;
            be<float> redStateDuration;
            be<float> yellowStateDuration;

            QX_FIELDS(fuseDuration, redStateDuration, yellowStateDuration)
        };

        be<eFuseDuration> fuseDurationType; // selects the fuse data
        union
        {
            DisabledStruct eFuseDuration_Disabled;
            EnabledStruct eFuseDuration_Enabled;
        };
        be<uint32_t> fuseDurationOverride;

        template <class V>
        void VisitFields(V& v)
        {
            v("fuseDurationType", fuseDurationType);
            switch (fuseDurationType.get())
            {
            case eFuseDuration::eFuseDuration_Disabled:
                v.Variant("eFuseDuration_Disabled", eFuseDuration_Disabled, sizeof(EnabledStruct));
                break;
            case eFuseDuration::eFuseDuration_Enabled: v("eFuseDuration_Enabled", eFuseDuration_Enabled); break;
            default: v.Unused(&eFuseDuration_Enabled, sizeof(EnabledStruct)); break;
            }
            v("fuseDurationOverride", fuseDurationOverride);
        }
    };
    struct CustomParams_QX_TurretEnemy
    {
        struct EnabledStruct
        {
            be<int32_t> ShootCycleCount;
            be<float> ShootCycleDelay;
            be<float> ShootDelay;

            QX_FIELDS(ShootCycleCount, ShootCycleDelay, ShootDelay)
        };

        be<eRateOfFire> rateOfFireType; // selects the rate data
        union
        {
            DisabledStruct eRateOfFire_Disabled;
            EnabledStruct eRateOfFire_Enabled;
        };
        be<uint32_t> rateOfFire;

        template <class V>
        void VisitFields(V& v)
        {
            v("rateOfFireType", rateOfFireType);
            switch (rateOfFireType.get())
            {
            case eRateOfFire::eRateOfFire_Disabled:
                v.Variant("eRateOfFire_Disabled", eRateOfFire_Disabled, sizeof(EnabledStruct));
                break;
            case eRateOfFire::eRateOfFire_Enabled: v("eRateOfFire_Enabled", eRateOfFire_Enabled); break;
            default: v.Unused(&eRateOfFire_Enabled, sizeof(EnabledStruct)); break;
            }
            v("rateOfFire", rateOfFire);
        }
    };
    static_assert(sizeof(CustomParams_QX_BombEnemy) == 20 && sizeof(CustomParams_QX_TurretEnemy) == 20);

    static constexpr size_t kVariantBytes = 20;

    TeamsUnion Team;
    be<_Types> variantType; // selects the variant's parameters
    union
    {
        CustomParams_Default T_Default;
        CustomParams_QX_BombEnemy T_QX_BombEnemy;
        CustomParams_QX_TurretEnemy T_QX_TurretEnemy;
    };

    template <class V>
    void VisitFields(V& v)
    {
        v.Base(static_cast<NPCAsset&>(*this));
        v("Team", Team);
        v("variantType", variantType);
        switch (variantType.get())
        {
        case _Types::T_Default: v.Variant("T_Default", T_Default, kVariantBytes); break;
        case _Types::T_QX_BombEnemy: v("T_QX_BombEnemy", T_QX_BombEnemy); break;
        case _Types::T_QX_TurretEnemy: v("T_QX_TurretEnemy", T_QX_TurretEnemy); break;
        default: v.Unused(&T_Default, kVariantBytes); break;
        }
    }
};
static_assert(sizeof(NPCGenericBase) == 424 && offsetof(NPCGenericBase, Team) == 392 &&
              offsetof(NPCGenericBase, variantType) == 400 && offsetof(NPCGenericBase, T_QX_BombEnemy) == 404);

struct alignas(16) NPCGeneric : NPCGenericBase
{
    QX_FIELDS_BASE(NPCGenericBase)
};

// A generic NPC that spawns others (type GenericSpawner).
struct alignas(16) GenericSpawner : NPCGenericBase
{
    uid enemyList;
    be<uint32_t> spawnLimit;
    be<float> spawnDelay; // seconds

    QX_FIELDS_BASE(NPCGenericBase, enemyList, spawnLimit, spawnDelay)
};
static_assert(offsetof(GenericSpawner, enemyList) == 424 && offsetof(GenericSpawner, spawnDelay) == 436);

// A swarm of NPCs (type GenericSwarm).
struct alignas(16) GenericSwarm : NPCAsset
{
    be<int32_t> MemberNumber;
    be<float> SpawnPeriod;
    uid HidePoint;
    uid DeathDecal;

    QX_FIELDS_BASE(NPCAsset, MemberNumber, SpawnPeriod, HidePoint, DeathDecal)
};
static_assert(offsetof(GenericSwarm, MemberNumber) == 392 && offsetof(GenericSwarm, DeathDecal) == 408);

// Commands units through phases, each a list of links (type TacticalCommander).
struct zTacticalCommanderAsset
{
    // A phase: its links first (the element's fix names no offset), then
    // bytes of its reader.
    struct Phase
    {
        LinkAsset links;
        be<uint32_t> unread[2];

        QX_FIELDS(links, unread)
    };

    xBaseScene base;
    Array32<uid> Units;
    Array32<Phase> Phases;
    uid BehaviorTree;
    LinkAsset links;

    QX_FIELDS(base, Units, Phases, BehaviorTree, links)
};
static_assert(sizeof(zTacticalCommanderAsset::Phase) == 16 && sizeof(zTacticalCommanderAsset) == 48);

// Spawns bugs from a rendered physics model (type BugSpawner).
struct zBugSpawnerAsset
{
    xBaseScene base;
    RenderedPhysicsModelAsset renderedPhysicsModel;
    Array32<uid> bugs;
    LinkAsset EventLinksNew;

    QX_FIELDS(base, renderedPhysicsModel, bugs, EventLinksNew)
};
static_assert(sizeof(zBugSpawnerAsset) == 144 && offsetof(zBugSpawnerAsset, bugs) == 128);

// A vehicle's configuration (type VehicleConfiguration): its properties, parts
// and effects, each a record fixed by its own key.
struct VehicleConfiguration
{
    be<uint32_t> ConfigurationName;
    EventWithParams Properties;
    Array32<EventWithParams> Parts;
    Array32<EventWithParams> FXs;

    QX_FIELDS(ConfigurationName, Properties, Parts, FXs)
};
static_assert(sizeof(VehicleConfiguration) == 28);

// Records known by their fix only: the bytes the fix does not touch are kept as
// filler.

// An entry of a target list: an offset at 8 and a record at 16 fixed by the key
// at 12.
struct TargetListEntry
{
    be<uint32_t> unread[2];
    Pointer32<Fields::Opaque> offset8;
    EventWithParams target;
    be<uint32_t> unread20;

    QX_FIELDS(unread, offset8, target, unread20)
};
static_assert(sizeof(TargetListEntry) == 24);

struct TargetList
{
    Array32<TargetListEntry> Targets;

    QX_FIELDS(Targets)
};

// A header and an offset at 20 (BiplaneCurve).
struct BiplaneCurve
{
    xBaseAsset base;
    be<uint32_t> unread16;
    Pointer32<Fields::Opaque> offset20;

    QX_FIELDS(base, unread16, offset20)
};
static_assert(sizeof(BiplaneCurve) == 24);

// A header and links at 40 (CustomRobot).
struct CustomRobot
{
    xBaseAsset base;
    be<uint32_t> unread16[6];
    LinkAsset EventLinksNew;

    QX_FIELDS(base, unread16, EventLinksNew)
};
static_assert(sizeof(CustomRobot) == 48 && offsetof(CustomRobot, EventLinksNew) == 40);

#pragma GCC diagnostic pop

} // namespace Sext
