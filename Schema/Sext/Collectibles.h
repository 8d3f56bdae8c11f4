// Records of the pick-ups: floating collectibles, the spawners that throw them
// out, collectible groups and badge points.
#pragma once

#include "Schema/Sext/Base.h"
#include "Schema/Sext/Vectors.h"
#include "Schema/World/ModelInstanceAsset.h"
#include "Shared/Assets/DynamicFields.h"

#include <cstddef>

namespace Sext {

QX_ENUM(eQXFloatingItemType, int32_t, eQXFloatingItemType_PlaceHolder = 0, eQXFloatingItemType_HappyNugget = 1,
        eQXFloatingItemType_UnhappyNugget = 2, eQXFloatingItemType_Health = 3, eQXFloatingItemType_Life = 4,
        eQXFloatingItemType_PuckAmmo = 5, eQXFloatingItemType_TumbelBuffPowerup = 6,
        eQXFloatingItemType_SpinPowerup = 7, eQXFloatingItemType_HammerPowerup = 8,
        eQXFloatingItemType_PuckPowerup = 9, eQXFloatingItemType_InvincibilityPowerup = 10,
        eQXFloatingItemType_Key = 11, eQXFloatingItemType_MemoryObject = 12, eQXFloatingItemType_BonusFeature = 13,
        END_eQXFloatingItemType_ENUM = 14)

// A pick-up item (type FloatingCollectible). Times in seconds.
struct alignas(16) zFloatingCollectibleAsset
{
    // The item kind in the kind list of the game GameName names: 1 this game's.
    static constexpr uint32_t kQXGame = 1;
    QX_NESTED_ENUM(Drive, uint8_t, DrivenByNone = 0, DrivenByObject = 1)

    struct sQXItem
    {
        be<eQXFloatingItemType> QXItemType;

        QX_FIELDS(QXItemType)
    };
    struct sQVItem
    {
        be<uint32_t> QVItemType; // an eQVFloatingItemType, whose members its readers give

        QX_FIELDS(QVItemType)
    };

    struct DriveTypeNone_Type
    {
        QX_FIELDS()
    };
    struct DriveTypeObject_Type
    {
        uid DriverObject; // carries the collectible

        QX_FIELDS(DriverObject)
    };

    static constexpr size_t kItemBytes = 4;
    static constexpr size_t kDriveBytes = 8;

    xBaseScene base;
    LinkAsset EventLinksNew;
    be<uint32_t> padModel[2]; // filler: the model placement lies 16-byte aligned
    World::ModelInstanceAsset ModelInstance;
    vec3 Position;
    be<float> CollectDistance;
    be<float> QX09CollectTime;
    be<float> QX09CollectHeight;
    uid VFXSpawn;
    uid VFXCollectSpawn;
    be<bool> HasBalloon;
    be<bool> UseGeneric;
    be<bool> InitiallyHidden;
    be<bool> RandomInitialRotation;
    be<uint32_t> MotionType; // 0 spin, 1 face the camera
    union
    {
        sQVItem QVItemType;
        sQXItem QXItemType;
    } uGameName;
    be<uint32_t> GameName;  // selects the kind list of uGameName
    be<Drive> DriveType; // selects the driver
    union
    {
        DriveTypeNone_Type DrivenByNone;
        DriveTypeObject_Type DrivenByObject;
    };

    template <class V>
    void VisitFields(V& v)
    {
        v("base", base);
        v("EventLinksNew", EventLinksNew);
        v("padModel", padModel);
        v("ModelInstance", ModelInstance);
        v("Position", Position);
        v("CollectDistance", CollectDistance);
        v("QX09CollectTime", QX09CollectTime);
        v("QX09CollectHeight", QX09CollectHeight);
        v("VFXSpawn", VFXSpawn);
        v("VFXCollectSpawn", VFXCollectSpawn);
        v("HasBalloon", HasBalloon);
        v("UseGeneric", UseGeneric);
        v("InitiallyHidden", InitiallyHidden);
        v("RandomInitialRotation", RandomInitialRotation);
        v("MotionType", MotionType);
        v("GameName", GameName);
        if (GameName.get() == kQXGame)
            v.Variant("QXItemType", uGameName.QXItemType, kItemBytes);
        else
            v.Variant("QVItemType", uGameName.QVItemType, kItemBytes);
        v("DriveType", DriveType);
        switch (DriveType.get())
        {
        case Drive::DrivenByNone: v.Variant("DrivenByNone", DrivenByNone, kDriveBytes); break;
        case Drive::DrivenByObject: v.Variant("DrivenByObject", DrivenByObject, kDriveBytes); break;
        default: v.Unused(&DrivenByObject, kDriveBytes); break;
        }
    }
};
static_assert(sizeof(zFloatingCollectibleAsset) == 176 && offsetof(zFloatingCollectibleAsset, ModelInstance) == 32 &&
              offsetof(zFloatingCollectibleAsset, Position) == 96 &&
              offsetof(zFloatingCollectibleAsset, VFXSpawn) == 120 &&
              offsetof(zFloatingCollectibleAsset, HasBalloon) == 136 &&
              offsetof(zFloatingCollectibleAsset, MotionType) == 140 &&
              offsetof(zFloatingCollectibleAsset, uGameName) == 144 &&
              offsetof(zFloatingCollectibleAsset, GameName) == 148 &&
              offsetof(zFloatingCollectibleAsset, DriveType) == 152 &&
              offsetof(zFloatingCollectibleAsset, DrivenByObject) == 160);

// A spawner of floating collectibles with badge rewards (type
// FloatingCollectibleSpawner). Times in seconds.
struct zFloatingCollectibleSpawnerAsset
{
    xBaseScene base;
    LinkAsset EventLinksNew;
    be<uint32_t> padModel[2]; // filler: the model placement lies 16-byte aligned
    World::ModelInstanceAsset ModelInstance;
    vec3 Position;
    Rotation3 Orientation;
    uid AnimationSetID;
    vec3 Scale;
    be<float> WarnDistance;
    be<uint32_t> SpawnerType;
    uid BadgePointRef; // its BadgePoint
    be<int32_t> Gold;
    be<int32_t> Silver;
    be<int32_t> Bronze;
    be<int32_t> Health;
    be<float> Probability;
    be<float> FlyingTime;
    be<float> FlyingHeight;
    be<float> SpawnDelay;
    be<float> SpawnInterval;
    Array32<uid> CollectibleList; // the collectibles it throws out

    QX_FIELDS(base, EventLinksNew, padModel, ModelInstance, Position, Orientation, AnimationSetID, Scale, WarnDistance,
              SpawnerType, BadgePointRef, Gold, Silver, Bronze, Health, Probability, FlyingTime, FlyingHeight,
              SpawnDelay, SpawnInterval, CollectibleList)
};
static_assert(offsetof(zFloatingCollectibleSpawnerAsset, ModelInstance) == 32 &&
              offsetof(zFloatingCollectibleSpawnerAsset, AnimationSetID) == 120 &&
              offsetof(zFloatingCollectibleSpawnerAsset, BadgePointRef) == 152 &&
              offsetof(zFloatingCollectibleSpawnerAsset, SpawnInterval) == 192 &&
              offsetof(zFloatingCollectibleSpawnerAsset, CollectibleList) == 196);

// A spawner that throws copies of placed collectibles out of a point over time
// (type CollectibleSpawner). Times in seconds.
struct CollectibleSpawnerAsset
{
    // One entry of the drop table: a template collectible and its schedule.
    struct CollectibleDrop
    {
        uid collectible;         // the placed template
        be<float> spreadHeight;  // sphere: its radius; rings: the upward speed
        be<float> ringRadius;    // rings: the horizontal speed
        be<float> ringFraction;  // evenly spaced ring: the part of a turn the whole count covers
        be<uint32_t> shape;      // 0 in a sphere, 1 on a ring, 2 evenly on a ring
        be<float> firstDelay;
        be<float> interval;
        be<float> timeout;       // each item's life; 0: unlimited
        be<int32_t> count;       // items per request
        be<float> chance;        // that a due spawn happens
        be<float> fadeout;
        be<float> minCollectDelay;
        be<float> maxCollectDelay;
        be<bool> randomArc;

        QX_FIELDS(collectible, spreadHeight, ringRadius, ringFraction, shape, firstDelay, interval, timeout, count,
                  chance, fadeout, minCollectDelay, maxCollectDelay, randomArc)
    };

    xBaseScene base;
    vec3 Position;
    Rotation3 Orientation;
    be<bool> Driven;      // spawn at the requesting object's position
    be<bool> Autocollect; // spawned items fly to the first player by themselves
    Array32<CollectibleDrop> Collectibles;
    LinkAsset EventLinksNew;

    QX_FIELDS(base, Position, Orientation, Driven, Autocollect, Collectibles, EventLinksNew)
};
static_assert(sizeof(CollectibleSpawnerAsset::CollectibleDrop) == 64 &&
              offsetof(CollectibleSpawnerAsset::CollectibleDrop, randomArc) == 56 &&
              offsetof(CollectibleSpawnerAsset, Collectibles) == 44 &&
              offsetof(CollectibleSpawnerAsset, EventLinksNew) == 52);

// A group of floating collectibles (type FloatingCollectibleGroup). Only its
// header and the offset at 20 are known; the record ends with them.
struct FloatingCollectibleGroup
{
    xBaseScene base;
    be<uint32_t> word16;
    Pointer32<Fields::Opaque> offset20;

    QX_FIELDS(base, word16, offset20)
};

// The reward counts a badge gives (type BadgePoint; no header).
struct BadgePoint
{
    be<int32_t> Gold;
    be<int32_t> Silver;
    be<int32_t> Bronze;
    be<int32_t> Health;
    be<float> Probability;

    QX_FIELDS(Gold, Silver, Bronze, Health, Probability)
};

} // namespace Sext
