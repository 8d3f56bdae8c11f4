// Records of the objects that break, burst or fall apart: destructibles and their
// damage states, explosive objects and their explosions, POW groups with their
// loose physics objects and random model lists, and breakaway platforms.
#pragma once

#include "Schema/Sext/Base.h"
#include "Schema/Sext/Entities.h"
#include "Schema/Sext/Physics.h"
#include "Schema/Sext/Sound.h"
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

QX_ENUM(eGameType, int32_t, NONE = 0, WQFilters = 1, QXFilters = 2, QVFilters = 3, END_eGameTypeENUM = 4)

// Which kinds of hit count: filter bits common to every game, and the extra bits
// of one game.
struct HitFilters
{
    struct NONEStruct
    {
        QX_FIELDS()
    };
    struct GameStruct
    {
        be<uint32_t> data;

        QX_FIELDS(data)
    };

    static constexpr size_t kGameBytes = 4;

    be<uint32_t> CommonFilters;
    be<eGameType> type; // selects the game whose bits follow
    union
    {
        NONEStruct NONE;
        GameStruct WQFilters;
        GameStruct QXFilters;
        GameStruct QVFilters;
    } u;

    // The game's union (gameUnion): its selector and the variant stored under the
    // selector's member name with a leading underscore.
    template <class V>
    void VisitFields(V& v)
    {
        v("CommonFilters", CommonFilters);
        v("type", type);
        switch (type.get())
        {
        case eGameType::NONE: v.Variant("_NONE", u.NONE, kGameBytes); break;
        case eGameType::WQFilters: v.Variant("_WQFilters", u.WQFilters, kGameBytes); break;
        case eGameType::QXFilters: v.Variant("_QXFilters", u.QXFilters, kGameBytes); break;
        case eGameType::QVFilters: v.Variant("_QVFilters", u.QVFilters, kGameBytes); break;
        default: v.Unused(&u, kGameBytes); break;
        }
    }
};
static_assert(sizeof(HitFilters) == 12);

// A breakable component's hit points, filters and damage states (type Destructible).
struct DestructibleAsset
{
    // A damage state and what it swaps in and plays.
    struct DestructibleStateAsset
    {
        be<uint32_t> percent; // damage percentage at which the state begins
        uid model;            // a model reference whose placement lies 16 bytes into it; 0: none
        uid idleEffect;
        uid hitEffect;
        uid switchEffect;
        SoundBankSource idleSound;
        SoundBankSource hitSound;
        SoundBankSource switchSound;

        QX_FIELDS(percent, model, idleEffect, hitEffect, switchEffect, idleSound, hitSound, switchSound)
    };

    xBaseAsset base;
    be<uint32_t> HitPoints; // damage that destroys the object
    HitFilters HitFilter;
    HitFilters HitFilterExcluded;
    be<uint32_t> PlayerFilter; // player bits; 0: all four
    Array32<DestructibleStateAsset> States;
    uid InitialFX;
    SoundBankSource SoundIdle;

    QX_FIELDS(base, HitPoints, HitFilter, HitFilterExcluded, PlayerFilter, States, InitialFX, SoundIdle)
};
static_assert(sizeof(DestructibleAsset::DestructibleStateAsset) == 80 &&
              offsetof(DestructibleAsset::DestructibleStateAsset, idleSound) == 40 &&
              offsetof(DestructibleAsset, HitFilter) == 20 && offsetof(DestructibleAsset, States) == 48 &&
              offsetof(DestructibleAsset, SoundIdle) == 64);

// A simple object that explodes (type ExplosiveObject).
struct alignas(16) ExplosiveObject : xSimpleObjAsset
{
    uid ExplosiveProperties; // its ExplosiveProperties

    QX_FIELDS_BASE(xSimpleObjAsset, ExplosiveProperties)
};
static_assert(offsetof(ExplosiveObject, ExplosiveProperties) == 288);

// How an explosive object explodes when hit, set off by another, or touched
// (type ExplosiveProperties; no header). Delays in seconds.
struct ExplosiveProperties
{
    uid HitExplodeFXSpawn;
    be<float> HitExplodeRadius;
    be<float> HitExplodeDamage;
    uid ChainExplodeFXSpawn;
    be<float> ChainExplodeRadius;
    be<float> ChainExplodeDamage;
    uid TouchedExplodeFXSpawn;
    be<float> TouchedExplodeRadius;
    be<float> TouchedExplodeDamage;
    be<float> TouchedExplodeDelay;
    be<float> OverrideMass;
    LinkAsset EventLinksNew;

    QX_FIELDS(HitExplodeFXSpawn, HitExplodeRadius, HitExplodeDamage, ChainExplodeFXSpawn, ChainExplodeRadius,
              ChainExplodeDamage, TouchedExplodeFXSpawn, TouchedExplodeRadius, TouchedExplodeDamage,
              TouchedExplodeDelay, OverrideMass, EventLinksNew)
};
static_assert(offsetof(ExplosiveProperties, ChainExplodeFXSpawn) == 16 &&
              offsetof(ExplosiveProperties, OverrideMass) == 52 && offsetof(ExplosiveProperties, EventLinksNew) == 56);

// The kind of the loose objects of a POW group (type POWObject).
struct zPOWObjectAsset
{
    xBaseAsset base;
    uid ModelInstanceReference; // the model asset whose placement the objects use
    be<bool> InfiniteLife;
    PhysicsDataStruct PhysicsData;
    LinkAsset EventLinksNew;

    QX_FIELDS(base, ModelInstanceReference, InfiniteLife, PhysicsData, EventLinksNew)
};
static_assert(offsetof(zPOWObjectAsset, PhysicsData) == 28 && offsetof(zPOWObjectAsset, EventLinksNew) == 112);

// A volume filled with loose physics objects of one kind (type POWGroup).
struct zPOWGroupAsset
{
    QX_NESTED_ENUM(Volume, uint8_t, Box = 0, Sphere = 1, Point = 2)

    struct Box_Type
    {
        Matrix43POD Transform;
        be<int32_t> NumX;
        be<int32_t> NumY;
        be<int32_t> NumZ;

        QX_FIELDS(Transform, NumX, NumY, NumZ)
    };

    struct Sphere_Type
    {
        vec3 Center;
        be<float> Radius;

        QX_FIELDS(Center, Radius)
    };

    struct Point_Type
    {
        vec3 Position;

        QX_FIELDS(Position)
    };

    static constexpr size_t kVolumeBytes = 64;

    xBaseScene base;
    LinkAsset EventLinksNew;
    be<int32_t> NumObj;
    uid POWObj; // the objects' zPOWObjectAsset
    be<uint8_t> SpawnType;
    be<Volume> VolumeType; // selects the volume
    uid DestructibleObj;   // the container the objects stay inside until it breaks
    be<uint32_t> shadowColor;
    be<float> shadowMaxDepth;
    be<float> shadowStartDepth;
    be<uint32_t> shadowMinBlur;
    be<uint32_t> shadowMaxBlur;
    Array32<uid> triggers; // shape triggers told when an object enters or leaves them
    be<uint32_t> initialCollisionFilter;
    be<uint32_t> padVolume[2]; // filler: the volume lies 16-byte aligned
    union
    {
        Box_Type Box;
        Sphere_Type Sphere;
        Point_Type Point;
    };

    template <class V>
    void VisitFields(V& v)
    {
        v("base", base);
        v("EventLinksNew", EventLinksNew);
        v("NumObj", NumObj);
        v("POWObj", POWObj);
        v("SpawnType", SpawnType);
        v("VolumeType", VolumeType);
        v("DestructibleObj", DestructibleObj);
        v("shadowColor", shadowColor);
        v("shadowMaxDepth", shadowMaxDepth);
        v("shadowStartDepth", shadowStartDepth);
        v("shadowMinBlur", shadowMinBlur);
        v("shadowMaxBlur", shadowMaxBlur);
        v("triggers", triggers);
        v("initialCollisionFilter", initialCollisionFilter);
        v("padVolume", padVolume);
        switch (VolumeType.get())
        {
        case Volume::Box: v.Variant("Box", Box, kVolumeBytes); break;
        case Volume::Sphere: v.Variant("Sphere", Sphere, kVolumeBytes); break;
        case Volume::Point: v.Variant("Point", Point, kVolumeBytes); break;
        default: v.Unused(&Box, kVolumeBytes); break;
        }
    }
};
static_assert(offsetof(zPOWGroupAsset, POWObj) == 32 && offsetof(zPOWGroupAsset, VolumeType) == 41 &&
              offsetof(zPOWGroupAsset, DestructibleObj) == 48 && offsetof(zPOWGroupAsset, triggers) == 76 &&
              offsetof(zPOWGroupAsset, initialCollisionFilter) == 84 && offsetof(zPOWGroupAsset, Box) == 96);

// A platform that breaks away some time after it is mounted and comes back
// (type BreakawayPlatform). Times in seconds, angles in degrees.
struct zBreakawayPlatformAsset
{
    QX_NESTED_ENUM(Motion, uint8_t, Static = 0, MovePointMotion = 1)
    QX_NESTED_ENUM(Animation, uint8_t, Animated = 0, Programmatic = 1)

    struct Static_Type
    {
        QX_FIELDS()
    };

    struct MovePointMotion_Type
    {
        uid FirstMovePoint;
        be<float> Speed;
        be<uint8_t> Flags; // 0x1 face along the path, 0x2 bank, 0x4 start stopped, 0x8 keep the place

        QX_FIELDS(FirstMovePoint, Speed, Flags)
    };

    // The breakaway states are the animation states of this set.
    struct Animated_Type
    {
        uid AnimationSetID;

        QX_FIELDS(AnimationSetID)
    };

    // A move along or about an axis (0 X, 1 Y, 2 Z).
    struct Translate_Type
    {
        be<uint8_t> Axis;
        be<float> Distance;
        be<float> Duration;

        QX_FIELDS(Axis, Distance, Duration)
    };
    struct Rotate_Type
    {
        be<uint8_t> Axis;
        be<float> Duration;
        be<float> Angle;

        QX_FIELDS(Axis, Duration, Angle)
    };
    struct Timed_Type
    {
        be<float> Duration;

        QX_FIELDS(Duration)
    };
    struct NoData_Type
    {
        QX_FIELDS()
    };

    // The warning, the break and the reappearance, each by its own selector.
    struct Programmatic_Type
    {
        QX_NESTED_ENUM(Warning, uint8_t, None = 0, Shake = 1, Flash = 2)
        QX_NESTED_ENUM(Break, uint8_t, Immediate = 0, Translate = 1, Fall = 2, Shrink = 3, FadeOut = 4, Rotate = 5)
        QX_NESTED_ENUM(Appear, uint8_t, PopIn = 0, TranslateBack = 1, Expand = 2, FadeIn = 3, NoReappear = 4,
                       RotateBack = 5)

        using None_Type = NoData_Type;
        using Immediate_Type = NoData_Type;
        using PopIn_Type = NoData_Type;
        using NoReappear_Type = NoData_Type;
        using Fall_Type = Timed_Type;
        using Shrink_Type = Timed_Type;
        using FadeOut_Type = Timed_Type;
        using Expand_Type = Timed_Type;
        using FadeIn_Type = Timed_Type;
        using TranslateBack_Type = Translate_Type;
        using RotateBack_Type = Rotate_Type;

        struct Shake_Type
        {
            be<uint8_t> Axis;
            be<float> Duration;

            QX_FIELDS(Axis, Duration)
        };

        struct Flash_Type
        {
            vec3 colorMult;
            be<float> Frequency; // flashes per second
            be<float> Duration;

            QX_FIELDS(colorMult, Frequency, Duration)
        };

        static constexpr size_t kWarningBytes = 20;
        static constexpr size_t kBreakBytes = 12;
        static constexpr size_t kAppearBytes = 12;

        be<uint8_t> Flags; // 0x1 stay visible while gone, 0x2 keep collision while breaking and gone
        be<Warning> WarningType;
        be<uint8_t> padWarning[2];
        union
        {
            None_Type None;
            Shake_Type Shake;
            Flash_Type Flash;
        };
        be<Break> BreakType;
        be<uint8_t> padBreak[3];
        union
        {
            Immediate_Type Immediate;
            Translate_Type Translate;
            Fall_Type Fall;
            Shrink_Type Shrink;
            FadeOut_Type FadeOut;
            Rotate_Type Rotate;
        };
        be<Appear> AppearType;
        be<uint8_t> padAppear[3];
        union
        {
            PopIn_Type PopIn;
            TranslateBack_Type TranslateBack;
            Expand_Type Expand;
            FadeIn_Type FadeIn;
            NoReappear_Type NoReappear;
            RotateBack_Type RotateBack;
        };

        template <class V>
        void VisitFields(V& v)
        {
            v("Flags", Flags);
            v("WarningType", WarningType);
            v("padWarning", padWarning);
            switch (WarningType.get())
            {
            case Warning::None: v.Variant("None", None, kWarningBytes); break;
            case Warning::Shake: v.Variant("Shake", Shake, kWarningBytes); break;
            case Warning::Flash: v.Variant("Flash", Flash, kWarningBytes); break;
            default: v.Unused(&Flash, kWarningBytes); break;
            }
            v("BreakType", BreakType);
            v("padBreak", padBreak);
            switch (BreakType.get())
            {
            case Break::Immediate: v.Variant("Immediate", Immediate, kBreakBytes); break;
            case Break::Translate: v.Variant("Translate", Translate, kBreakBytes); break;
            case Break::Fall: v.Variant("Fall", Fall, kBreakBytes); break;
            case Break::Shrink: v.Variant("Shrink", Shrink, kBreakBytes); break;
            case Break::FadeOut: v.Variant("FadeOut", FadeOut, kBreakBytes); break;
            case Break::Rotate: v.Variant("Rotate", Rotate, kBreakBytes); break;
            default: v.Unused(&Translate, kBreakBytes); break;
            }
            v("AppearType", AppearType);
            v("padAppear", padAppear);
            switch (AppearType.get())
            {
            case Appear::PopIn: v.Variant("PopIn", PopIn, kAppearBytes); break;
            case Appear::TranslateBack: v.Variant("TranslateBack", TranslateBack, kAppearBytes); break;
            case Appear::Expand: v.Variant("Expand", Expand, kAppearBytes); break;
            case Appear::FadeIn: v.Variant("FadeIn", FadeIn, kAppearBytes); break;
            case Appear::NoReappear: v.Variant("NoReappear", NoReappear, kAppearBytes); break;
            case Appear::RotateBack: v.Variant("RotateBack", RotateBack, kAppearBytes); break;
            default: v.Unused(&TranslateBack, kAppearBytes); break;
            }
        }
    };

    static constexpr size_t kMotionBytes = 16;
    static constexpr size_t kAnimationBytes = 56;

    xBaseScene base;
    LinkAsset EventLinksNew;
    vec3 Pos;
    Rotation3 Orientation;
    vec3 Scale;
    World::ModelInstanceAsset ModelInstance;
    uid Surface;
    uid BreakawayGroupID; // a group told "Mount" when the platform is mounted
    be<Motion> MotionType; // selects the motion
    union
    {
        Static_Type Static;
        MovePointMotion_Type MovePointMotion;
    };
    be<uint32_t> Pad1;
    be<Animation> AnimationType; // selects the animation
    be<uint8_t> padAnimation[3];
    union
    {
        Animated_Type Animated;
        Programmatic_Type Programmatic;
    };
    be<float> BreakawayDelay; // from mounting to the warning
    be<float> ReappearDelay;  // spent gone
    SoundBankSource SoundWarning;
    SoundBankSource SoundBreak;
    SoundBankSource SoundAppear;
    be<bool> FakeBuoyancy;
    be<bool> ForceUpdateDistance;
    be<float> ForceUpdateDistanceValue;

    template <class V>
    void VisitFields(V& v)
    {
        v("base", base);
        v("EventLinksNew", EventLinksNew);
        v("Pos", Pos);
        v("Orientation", Orientation);
        v("Scale", Scale);
        v("ModelInstance", ModelInstance);
        v("Surface", Surface);
        v("BreakawayGroupID", BreakawayGroupID);
        v("MotionType", MotionType);
        switch (MotionType.get())
        {
        case Motion::Static: v.Variant("Static", Static, kMotionBytes); break;
        case Motion::MovePointMotion: v.Variant("MovePointMotion", MovePointMotion, kMotionBytes); break;
        default: v.Unused(&MovePointMotion, kMotionBytes); break;
        }
        v("Pad1", Pad1);
        v("AnimationType", AnimationType);
        v("padAnimation", padAnimation);
        switch (AnimationType.get())
        {
        case Animation::Animated: v.Variant("Animated", Animated, kAnimationBytes); break;
        case Animation::Programmatic: v.Variant("Programmatic", Programmatic, kAnimationBytes); break;
        default: v.Unused(&Programmatic, kAnimationBytes); break;
        }
        v("BreakawayDelay", BreakawayDelay);
        v("ReappearDelay", ReappearDelay);
        v("SoundWarning", SoundWarning);
        v("SoundBreak", SoundBreak);
        v("SoundAppear", SoundAppear);
        v("FakeBuoyancy", FakeBuoyancy);
        v("ForceUpdateDistance", ForceUpdateDistance);
        v("ForceUpdateDistanceValue", ForceUpdateDistanceValue);
    }
};
static_assert(sizeof(zBreakawayPlatformAsset::Programmatic_Type) == 56 &&
              offsetof(zBreakawayPlatformAsset::Programmatic_Type, Shake) == 4 &&
              offsetof(zBreakawayPlatformAsset::Programmatic_Type, BreakType) == 24 &&
              offsetof(zBreakawayPlatformAsset::Programmatic_Type, Rotate) == 28 &&
              offsetof(zBreakawayPlatformAsset::Programmatic_Type, AppearType) == 40 &&
              offsetof(zBreakawayPlatformAsset::Programmatic_Type, RotateBack) == 44);
static_assert(offsetof(zBreakawayPlatformAsset, ModelInstance) == 64 &&
              offsetof(zBreakawayPlatformAsset, MotionType) == 144 &&
              offsetof(zBreakawayPlatformAsset, MovePointMotion) == 152 &&
              offsetof(zBreakawayPlatformAsset, AnimationType) == 172 &&
              offsetof(zBreakawayPlatformAsset, Programmatic) == 176 &&
              offsetof(zBreakawayPlatformAsset, BreakawayDelay) == 232 &&
              offsetof(zBreakawayPlatformAsset, SoundWarning) == 240 &&
              offsetof(zBreakawayPlatformAsset, FakeBuoyancy) == 276 &&
              offsetof(zBreakawayPlatformAsset, ForceUpdateDistanceValue) == 280);

// A weighted list of model placements (type RandomModelList).
struct zRandomModelListAsset
{
    struct Entry
    {
        World::ModelInstanceAsset Model;
        be<float> Weight;
        be<uint32_t> unread[3];

        QX_FIELDS(Model, Weight, unread)
    };

    xBaseAsset base;
    Array32<Entry> ModelList;
    LinkAsset EventLinksNew;

    QX_FIELDS(base, ModelList, EventLinksNew)
};
static_assert(sizeof(zRandomModelListAsset::Entry) == 80 && offsetof(zRandomModelListAsset, ModelList) == 16);

#pragma GCC diagnostic pop

} // namespace Sext
