// Records of the interactive level objects: buttons, trampolines, puck
// reflectors, spinners, hammers, rubber bands, fountains, tikis, bungee balls,
// inflatable platforms, water wheels, hint spheres, traps, plants and cave worms.
#pragma once

#include "Schema/Sext/Base.h"
#include "Schema/Sext/Entities.h"
#include "Schema/Sext/Physics.h"
#include "Schema/Sext/Sound.h"
#include "Schema/Sext/Vectors.h"
#include "Schema/World/ModelInstanceAsset.h"
#include "Shared/Assets/DynamicFields.h"

#include <cstddef>

namespace Sext {

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"

// A button that is hit (type HitButton): what it does by ButtonType.
struct zHitButtonAsset
{
    // Gives the button types without data a member to be visited under. An empty struct still has
    // a sizeof of 1 in C++, so the visit passes the stored size separately.
    struct NoData
    {
        QX_FIELDS()
    };
    struct SpinWheel_Type
    {
        be<float> timeToFullyWind;

        QX_FIELDS(timeToFullyWind)
    };
    struct HammerStrength_Type
    {
        uid AnimationSetID;

        QX_FIELDS(AnimationSetID)
    };

    // Bytes the record keeps for the button data whatever ButtonType says. It equals the one uid
    // of HammerStrength_Type, the widest member; a wider member would push ButtonType away from
    // 208.
    static constexpr size_t kButtonBytes = 8;

    xBaseScene base;
    Rotation3 rot;
    vec3 pos;
    // Numbered pads in this header carry their byte offset: base, rot and pos end at 16 + 12 + 12
    // = 40, and these 8 bytes bring modelInstance to 48. Moving fields makes such a name wrong.
    be<uint32_t> pad40[2];
    World::ModelInstanceAsset modelInstance;
    World::ModelInstanceAsset modelInstance2;
    vec3 Scale;
    LinkAsset EventLinksNew;
    be<uint32_t> pad196;
    union
    {
        NoData Spin;
        SpinWheel_Type SpinWheel;
        NoData Hammer;
        NoData Puck;
        HammerStrength_Type HammerStrength;
    };
    be<uint8_t> ButtonType; // selects the button's data: Spin, SpinWheel, Hammer, Puck, HammerStrength
    be<uint8_t> pad209[3];
    be<float> Distance;
    be<uint8_t> LocalAxis;
    be<bool> DefaultOn;
    be<uint8_t> pad218[2];
    be<float> ResetTime;
    be<bool> OnBasic;
    be<bool> OnTumbelbuff;
    be<bool> OnSidekick;
    be<uint8_t> pad227[13];

    // Written out by hand because a plain field list cannot choose a union member. ButtonType is
    // visited before the union although it is stored after it, at 208 against 200: the switch
    // reads it, so a visitor that fills the fields must have set it by then.
    template <class V>
    void VisitFields(V& v)
    {
        v("base", base);
        v("rot", rot);
        v("pos", pos);
        v("pad40", pad40);
        v("modelInstance", modelInstance);
        v("modelInstance2", modelInstance2);
        v("Scale", Scale);
        v("EventLinksNew", EventLinksNew);
        v("pad196", pad196);
        v("ButtonType", ButtonType);
        switch (ButtonType.get())
        {
        case 0: v.Variant("Spin", Spin, kButtonBytes); break;
        // SpinWheel's float takes 4 of the 8 stored bytes, so the full size goes along and the
        // visitor can account for the other 4.
        case 1: v.Variant("SpinWheel", SpinWheel, kButtonBytes); break;
        case 2: v.Variant("Hammer", Hammer, kButtonBytes); break;
        case 3: v.Variant("Puck", Puck, kButtonBytes); break;
        // This member fills the 8 bytes exactly, so it is visited like an ordinary field with no
        // stored size.
        case 4: v("HammerStrength", HammerStrength); break;
        // A ButtonType of 5 or more selects no member; the 8 bytes are still reported, as unused,
        // so the visit does not silently pass over them.
        default: v.Unused(&HammerStrength, kButtonBytes); break;
        }
        v("pad209", pad209);
        v("Distance", Distance);
        v("LocalAxis", LocalAxis);
        v("DefaultOn", DefaultOn);
        v("pad218", pad218);
        v("ResetTime", ResetTime);
        v("OnBasic", OnBasic);
        v("OnTumbelbuff", OnTumbelbuff);
        v("OnSidekick", OnSidekick);
        v("pad227", pad227);
    }
};
// The offsets add up as 48 + 64 + 64 for the two model instances, 12 for Scale to reach 188, 8 for
// the links, 4 of padding and 8 of button data, which puts ButtonType at 208.
static_assert(sizeof(zHitButtonAsset) == 240 && offsetof(zHitButtonAsset, modelInstance) == 48 &&
              offsetof(zHitButtonAsset, EventLinksNew) == 188 && offsetof(zHitButtonAsset, SpinWheel) == 200 &&
              offsetof(zHitButtonAsset, ButtonType) == 208 && offsetof(zHitButtonAsset, OnSidekick) == 226);

// A trampoline (type Trampoline).
struct alignas(16) zTrampolineAsset : xEntAsset
{
    be<float> MinBounce;
    be<float> MaxBounce;
    LinkAsset EventLinksNew;

    // Names just the fields added here; those of xEntAsset come in through the base.
    QX_FIELDS_BASE(xEntAsset, MinBounce, MaxBounce, EventLinksNew)
};
// The links end at 256 + 8 = 264 and alignas(16) rounds the size up to 272. The last 8 bytes
// belong to no field and are not visited.
static_assert(sizeof(zTrampolineAsset) == 272 && offsetof(zTrampolineAsset, EventLinksNew) == 256);

// Reflects pucks towards a target (type PuckReflector).
struct zPuckReflectorAsset
{
    xBaseScene base;
    Rotation3 rot;
    vec3 pos;
    be<uint32_t> pad40[2];
    World::ModelInstanceAsset modelInstance;
    vec3 Scale;
    // Scale ends at 124; these 4 bytes bring the uid after it to 128, a multiple of eight.
    be<uint32_t> pad124;
    uid reflectTarget;
    vec3 reflectDirection;
    be<float> yawRange;
    LinkAsset EventLinksNew;

    // The list follows storage order and includes the pads, so it accounts for the record from its
    // first byte to its last. A field added to the struct but not here would be left out of the
    // visit.
    QX_FIELDS(base, rot, pos, pad40, modelInstance, Scale, pad124, reflectTarget, reflectDirection, yawRange,
              EventLinksNew)
};
// From reflectTarget at 128, the uid, the direction and yawRange take 8 + 12 + 4 bytes, so the
// links stand at 152 and end the record at 160 with no tail padding.
static_assert(sizeof(zPuckReflectorAsset) == 160 && offsetof(zPuckReflectorAsset, reflectTarget) == 128 &&
              offsetof(zPuckReflectorAsset, EventLinksNew) == 152);

// A spinning hazard (type Spinner).
struct zSpinnerAsset
{
    xBaseScene base;
    Rotation3 orientation;
    vec3 pos;
    be<uint32_t> pad40[2];
    World::ModelInstanceAsset modelInstance;
    vec3 Scale;
    be<uint32_t> pad124;
    uid AnimationSetID;
    be<float> damageAmount;
    be<float> waitTime;
    be<int32_t> numSpinCyclesPerAttack;
    LinkAsset EventLinksNew;
    be<uint32_t> pad156;

    QX_FIELDS(base, orientation, pos, pad40, modelInstance, Scale, pad124, AnimationSetID, damageAmount, waitTime,
              numSpinCyclesPerAttack, EventLinksNew, pad156)
};
// After AnimationSetID at 128, the uid and three 4-byte values take 20 bytes, hence links at 148;
// pad156 then fills the record up to 160.
static_assert(sizeof(zSpinnerAsset) == 160 && offsetof(zSpinnerAsset, EventLinksNew) == 148);

// A striking hammer (type Hammer).
struct zHammerAsset
{
    xBaseScene base;
    uid AnimationSetID;
    // AnimationSetID ends at 24, and these 8 bytes put rpmAsset at 32.
    be<uint32_t> pad24[2];
    RenderedPhysicsModelAsset rpmAsset;
    vec3 Scale;
    be<float> strikeDistance;
    be<bool> startOn;
    // A one-byte flag followed by 3 pad bytes keeps waitTime on a multiple of four, at 164;
    // GoTransparent below is padded the same way.
    be<uint8_t> pad161[3];
    be<float> waitTime;
    be<bool> GoTransparent;
    be<uint8_t> pad169[3];
    LinkAsset EventLinksNew;
    be<uint32_t> pad180[3];

    QX_FIELDS(base, AnimationSetID, pad24, rpmAsset, Scale, strikeDistance, startOn, pad161, waitTime, GoTransparent,
              pad169, EventLinksNew, pad180)
};
// rpmAsset takes 112 bytes, from 32 to 144. A change to RenderedPhysicsModelAsset's size therefore
// shows up here as a moved EventLinksNew.
static_assert(sizeof(zHammerAsset) == 192 && offsetof(zHammerAsset, rpmAsset) == 32 &&
              offsetof(zHammerAsset, EventLinksNew) == 172);

// A rubber band that launches pucks and bombs (type RubberBand): each launch
// speed from the asset (option 0) or custom (1).
struct zRubberBandAsset
{
    // Carries no value: with option 0 the record holds no speed of its own, though its 4 union
    // bytes are still stored.
    struct FromAssetData
    {
        QX_FIELDS()
    };
    struct CustomData
    {
        be<float> speedValue;

        QX_FIELDS(speedValue)
    };
    // Both launches use this 4-byte union, and its size is that of CustomData. It does not know
    // which member is active; the option byte stored right after it decides.
    union LaunchUnion
    {
        FromAssetData FromAsset;
        CustomData Custom;
    };

    xBaseScene base;
    vec3 endPos1;
    vec3 endPos2;
    uid modelUID;
    uid geom;
    be<float> maxDist;
    be<float> yawRange;
    LaunchUnion puckLaunchUnion;
    be<uint8_t> puckLaunchOption; // 0 from the asset, 1 custom
    be<uint8_t> pad69[3];
    LaunchUnion bombLaunchUnion;
    be<uint8_t> bombLaunchOption;
    be<uint8_t> pad77[3];
    be<float> playerKnockbackSpeed;
    be<float> playerKnockbackY;
    be<float> npcKnockbackSpeed;
    be<uint32_t> shadowColor;
    be<float> shadowMaxDepth;
    be<float> shadowStartDepth;
    be<uint32_t> shadowMinBlur;
    be<uint32_t> shadowMaxBlur;
    SoundBankSource soundStretchOut;
    SoundBankSource soundStretchReturn;
    SoundBankSource soundSnapReturn;
    LinkAsset EventLinksNew;
    be<uint32_t> pad156;

    // Puck and bomb launches each have their own option, so one may be custom while the other
    // comes from the asset. Both pass through Launch, which keeps their rules the same.
    template <class V>
    void VisitFields(V& v)
    {
        v("base", base);
        v("endPos1", endPos1);
        v("endPos2", endPos2);
        v("modelUID", modelUID);
        v("geom", geom);
        v("maxDist", maxDist);
        v("yawRange", yawRange);
        Launch(v, "puckLaunchOption", puckLaunchOption, "puckLaunchUnion", puckLaunchUnion);
        v("pad69", pad69);
        Launch(v, "bombLaunchOption", bombLaunchOption, "bombLaunchUnion", bombLaunchUnion);
        v("pad77", pad77);
        v("playerKnockbackSpeed", playerKnockbackSpeed);
        v("playerKnockbackY", playerKnockbackY);
        v("npcKnockbackSpeed", npcKnockbackSpeed);
        v("shadowColor", shadowColor);
        v("shadowMaxDepth", shadowMaxDepth);
        v("shadowStartDepth", shadowStartDepth);
        v("shadowMinBlur", shadowMinBlur);
        v("shadowMaxBlur", shadowMaxBlur);
        v("soundStretchOut", soundStretchOut);
        v("soundStretchReturn", soundStretchReturn);
        v("soundSnapReturn", soundSnapReturn);
        v("EventLinksNew", EventLinksNew);
        v("pad156", pad156);
    }

private:
    // A launch's speed: its option, then the union under the union's own name.
    template <class V>
    static void Launch(V& v, const char* optionName, be<uint8_t>& option, const char* unionName, LaunchUnion& launch)
    {
        // The option goes first, although it is stored after the union, because the branches below
        // read it.
        v(optionName, option);
        // Option 0 selects the empty struct, so the stored size is given as sizeof(CustomData), 4
        // bytes. Option 1 fills those bytes and needs no size. Anything else, such as 2, marks
        // them unused.
        if (option.get() == 0)
            v.Variant(unionName, launch.FromAsset, sizeof(CustomData));
        else if (option.get() == 1)
            v(unionName, launch.Custom);
        else
            v.Unused(&launch, sizeof(CustomData));
    }
};
// Three sound sources of 12 bytes follow one another from 112, so the links come at 112 + 36 =
// 148.
static_assert(sizeof(zRubberBandAsset) == 160 && offsetof(zRubberBandAsset, puckLaunchUnion) == 64 &&
              offsetof(zRubberBandAsset, bombLaunchOption) == 76 && offsetof(zRubberBandAsset, soundStretchOut) == 112 &&
              offsetof(zRubberBandAsset, EventLinksNew) == 148);

// A fountain of effects (type Fountain): facing its orientation (FacingType 0)
// or away from its centre (1).
struct zFountainAsset
{
    struct OrientationFacing_Type
    {
        be<bool> FlipOrientationFacing;

        QX_FIELDS(FlipOrientationFacing)
    };
    // Facing away from the centre needs no setting, so this is empty; it exists to give FacingType
    // 1 a name in the visit.
    struct AwayFromCenterFacing_Type
    {
        QX_FIELDS()
    };

    xBaseScene base;
    Rotation3 rot;
    vec3 pos;
    be<uint32_t> pad40[2];
    World::ModelInstanceAsset modelInstance;
    vec3 Scale;
    be<bool> defaultOn;
    be<uint8_t> pad125[3];
    uid FXSpawnID;
    be<float> Radius;
    be<uint8_t> FacingType; // selects the facing
    // One byte wide, which lets it stand at the odd offset 141 directly after its selector. A
    // member with a float would not fit before pad142.
    union
    {
        OrientationFacing_Type Orientation;
        AwayFromCenterFacing_Type AwayFromCenter;
    };
    be<uint8_t> pad142[2];
    LinkAsset EventLinksNew;
    be<uint32_t> pad152[2];

    template <class V>
    void VisitFields(V& v)
    {
        v("base", base);
        v("rot", rot);
        v("pos", pos);
        v("pad40", pad40);
        v("modelInstance", modelInstance);
        v("Scale", Scale);
        v("defaultOn", defaultOn);
        v("pad125", pad125);
        v("FXSpawnID", FXSpawnID);
        v("Radius", Radius);
        v("FacingType", FacingType);
        // The literal 1 in the cases below is the stored size of this union, the one flag of
        // Orientation. A wider facing member would need both of them changed.
        switch (FacingType.get())
        {
        case 0: v("Orientation", Orientation); break;
        case 1: v.Variant("AwayFromCenter", AwayFromCenter, 1); break;
        default: v.Unused(&Orientation, 1); break;
        }
        v("pad142", pad142);
        v("EventLinksNew", EventLinksNew);
        v("pad152", pad152);
    }
};
// FacingType at 140, the facing byte at 141 and two pad bytes make up the 4 bytes between Radius
// and the links at 144.
static_assert(sizeof(zFountainAsset) == 160 && offsetof(zFountainAsset, FXSpawnID) == 128 &&
              offsetof(zFountainAsset, Orientation) == 141 && offsetof(zFountainAsset, EventLinksNew) == 144);

// The end marker is one past the last kind, 6 after Fluid at 5, and is not itself a kind of tiki.
// A new kind would take 6 and move the marker to 7.
QX_ENUM(TikiType, int32_t, Regular = 0, Explosive = 1, Hover = 2, Hint = 3, Bonus = 4, Fluid = 5,
        END_TikiTypeENUM = 6)

// A tiki (type Tiki).
struct zTikiAsset
{
    xBaseScene base;
    Rotation3 Orientation;
    vec3 Pos;
    vec3 Scale;
    be<uint32_t> pad52[3];
    World::ModelInstanceAsset modelInstance;
    // Does not select a layout: the explosion distance and countdown are stored for tikis of any
    // type, so this record needs no switch and can use the plain field list.
    be<TikiType> type;
    be<bool> hover;
    be<uint8_t> pad133[3];
    be<float> distanceActivation;
    be<float> distanceExplosionActivation;
    be<float> explosionCountdownFromProximity;
    be<uint32_t> pad148;
    uid LandSoundFX;
    uid collectibles;
    uid collectiblesHit;
    uid collectiblesGrumwick;
    uid collectiblesGrumwickHit;
    uid destructible;
    uid Animations;
    LinkAsset EventLinksNew;
    be<uint32_t> pad216[2];

    QX_FIELDS(base, Orientation, Pos, Scale, pad52, modelInstance, type, hover, pad133, distanceActivation,
              distanceExplosionActivation, explosionCountdownFromProximity, pad148, LandSoundFX, collectibles,
              collectiblesHit, collectiblesGrumwick, collectiblesGrumwickHit, destructible, Animations, EventLinksNew,
              pad216)
};
// Seven uids run from LandSoundFX to Animations, 56 bytes from 152, which gives links at 208.
// Adding or dropping one shifts the links by 8.
static_assert(sizeof(zTikiAsset) == 224 && offsetof(zTikiAsset, modelInstance) == 64 &&
              offsetof(zTikiAsset, LandSoundFX) == 152 && offsetof(zTikiAsset, EventLinksNew) == 208);

// A ball on a bungee (type BungeeBall).
struct zBungeeBallAsset
{
    xBaseScene base;
    World::ModelInstanceAsset BallModel;
    vec3 Pos;
    Rotation3 Orientation;
    uid PopVFX;
    SoundBankSource InflateSFX;
    be<float> MaxStretchDistance;
    be<float> MaxTime;
    // The record itself holds 8 bytes for this list, 132 to 140, whatever the number of targets;
    // the uids are not stored inline here.
    Array32<uid> BallTargets;
    be<float> LimitDirection;
    be<float> LimitRange;
    LinkAsset EventLinksNew;
    be<uint32_t> pad156;

    QX_FIELDS(base, BallModel, Pos, Orientation, PopVFX, InflateSFX, MaxStretchDistance, MaxTime, BallTargets,
              LimitDirection, LimitRange, EventLinksNew, pad156)
};
// BallModel directly follows the base, so it runs from 16 to 80; position, orientation and PopVFX
// then take 12 + 12 + 8 and place InflateSFX at 112.
static_assert(sizeof(zBungeeBallAsset) == 160 && offsetof(zBungeeBallAsset, InflateSFX) == 112 &&
              offsetof(zBungeeBallAsset, BallTargets) == 132 && offsetof(zBungeeBallAsset, EventLinksNew) == 148);

// The first two enumerators share their names with the union members of zInflatablePlatformAsset,
// so inside that struct they must be written with the enum's name in front.
QX_ENUM(eControlTypes, uint32_t, EventControlType = 0, KeyframeControlType = 1, END_eControlTypesENUM = 2)

// One scale key frame of an inflatable platform. Time: seconds from the
// previous key to this one; EaseIn: the share of the segment arriving at this
// key spent slowing down; EaseOut: the share of the segment leaving it spent
// speeding up.
struct ScaleKeyFrame
{
    vec3 Scale;
    be<float> Time;
    be<float> EaseIn;
    be<float> EaseOut;

    QX_FIELDS(Scale, Time, EaseIn, EaseOut)
};
static_assert(sizeof(ScaleKeyFrame) == 24);

// A platform that inflates: by events (EventControlType) or along a sequence of
// scales (KeyframeControlType).
struct zInflatablePlatformAsset
{
    struct EventControl
    {
        vec3 Scale;

        QX_FIELDS(Scale)
    };
    // The wider of the two controls: 8 bytes of list, a float, four one-byte flags and a float
    // make 20. The flags need no padding because there are exactly four of them.
    struct KeyframeControl
    {
        Array32<ScaleKeyFrame> ScaleSequence;
        be<float> InitialSpeed;
        be<bool> InitiallyMoving;
        be<bool> ReverseAtEnd;
        be<bool> Loop;
        be<bool> FluidActivated;
        be<float> FluidActivationTime;

        QX_FIELDS(ScaleSequence, InitialSpeed, InitiallyMoving, ReverseAtEnd, Loop, FluidActivated,
                  FluidActivationTime)
    };
    static_assert(sizeof(KeyframeControl) == 20);

    // Stored size of the control data, equal to the KeyframeControl size asserted above. The two
    // must change together, since the visit hands this number over for the event control and for
    // unknown controls.
    static constexpr size_t kControlBytes = 20;

    xBaseScene base;
    World::ModelInstanceAsset Model;
    vec3 Pos;
    Rotation3 Orientation;
    be<eControlTypes> Control; // selects the control
    union
    {
        EventControl EventControlType;
        KeyframeControl KeyframeControlType;
    };
    LinkAsset EventLinksNew;
    be<uint32_t> pad136[2];

    template <class V>
    void VisitFields(V& v)
    {
        v("base", base);
        v("Model", Model);
        v("Pos", Pos);
        v("Orientation", Orientation);
        v("Control", Control);
        // Control is stored ahead of its union here, so visit order and storage order agree. The
        // event control uses 12 of the 20 bytes and passes the full size for the remaining 8; the
        // key frame control fills them.
        switch (Control.get())
        {
        case eControlTypes::EventControlType: v.Variant("EventControlType", EventControlType, kControlBytes); break;
        case eControlTypes::KeyframeControlType: v("KeyframeControlType", KeyframeControlType); break;
        default: v.Unused(&KeyframeControlType, kControlBytes); break;
        }
        v("EventLinksNew", EventLinksNew);
        v("pad136", pad136);
    }
};
// The union starts at 108 and ends at 128, where the links begin; pad136 fills the last 8 bytes up
// to 144.
static_assert(sizeof(zInflatablePlatformAsset) == 144 && offsetof(zInflatablePlatformAsset, Control) == 104 &&
              offsetof(zInflatablePlatformAsset, KeyframeControlType) == 108 &&
              offsetof(zInflatablePlatformAsset, EventLinksNew) == 128);

// A water wheel (type WaterWheel).
struct zWaterWheelAsset
{
    xBaseScene base;
    World::ModelInstanceAsset Model;
    vec3 Pos;
    Rotation3 Orientation;
    // A single byte, so the record can ask for at most 255.
    be<uint8_t> SpinsToActivate;
    be<uint8_t> pad[3];
    LinkAsset EventLinksNew;
    be<uint32_t> pad116[3];

    QX_FIELDS(base, Model, Pos, Orientation, SpinsToActivate, pad, EventLinksNew, pad116)
};
// The 3 pad bytes after SpinsToActivate at 104 bring the links to 108, and pad116 adds 12 bytes to
// reach 128.
static_assert(sizeof(zWaterWheelAsset) == 128 && offsetof(zWaterWheelAsset, EventLinksNew) == 108);

// A sphere that plays spoken hints (type HintSphere): its shape by HintType
// (0 sphere, 1 box, 2 attached), and levels of hints, each a list of hints with
// their sounds.
struct zHintSphereAsset
{
    struct sSphere
    {
        vec3 Center;
        be<float> Radius;

        QX_FIELDS(Center, Radius)
    };
    struct sBox
    {
        Matrix43POD Transform;

        QX_FIELDS(Transform)
    };
    // Has no position of its own, just the widget's uid and a radius. Its pad belongs to the
    // struct and makes it 16 bytes, the same as sSphere.
    struct sAttach
    {
        uid AttachToWidget;
        be<float> Radius;
        be<uint32_t> pad;

        QX_FIELDS(AttachToWidget, Radius, pad)
    };

    // A hint line: its sound and the seconds to wait before it starts. Its
    // sound's fields stand beside the delay in the record's JSON form.
    struct HintSound
    {
        SoundBankSource Source;
        be<float> Delay;

        template <class V>
        void VisitFields(V& v)
        {
            // Calling the source's own visit, not v with a name, is what puts its fields on the
            // same level as Delay. None of them may therefore be called Delay as well.
            Source.VisitFields(v);
            v("Delay", Delay);
        }
    };
    static_assert(sizeof(HintSound) == 16);

    // The lines of one speaking character: Player 1 the hero, 2 the villain
    // player, 4 and 5 two further playable characters.
    struct Hint
    {
        be<uint8_t> Player;
        be<uint8_t> pad[3];
        // The innermost of three nested lists: a record has levels, a level has hints by
        // character, and a hint has its sounds.
        Array32<HintSound> Sounds;

        QX_FIELDS(Player, pad, Sounds)
    };
    static_assert(sizeof(Hint) == 12);

    // One level: played Repeat times (below 0: for as long as a player stays)
    // with Delay seconds inside between plays.
    struct HintLevel
    {
        be<int32_t> Repeat;
        be<float> Delay;
        Array32<Hint> Hints;

        QX_FIELDS(Repeat, Delay, Hints)
    };
    static_assert(sizeof(HintLevel) == 16);

    // Stored size of the shape, set by the box's 48-byte transform. Sphere and Attach use 16 bytes
    // each, so 32 are left over with either of them.
    static constexpr size_t kShapeBytes = 48;

    xBaseScene base;
    be<bool> isActive;
    be<bool> canInterrupt;
    be<bool> isProtected;
    be<uint8_t> pad19;
    be<float> timeout;
    be<uint32_t> pad24[2];
    union
    {
        sSphere Sphere;
        sBox Box;
        sAttach Attach;
    };
    // The numbering is particular to this record: ZoneMarker's Shape has 0 for a box and 1 for a
    // sphere, the reverse of the values here.
    be<uint32_t> HintType; // selects the shape
    be<int32_t> Priority;
    be<float> FirstHintTime;
    Array32<HintLevel> HintLevels;
    LinkAsset EventLinksNew;
    be<uint32_t> pad108;

    template <class V>
    void VisitFields(V& v)
    {
        v("base", base);
        v("isActive", isActive);
        v("canInterrupt", canInterrupt);
        v("isProtected", isProtected);
        v("pad19", pad19);
        v("timeout", timeout);
        v("pad24", pad24);
        v("HintType", HintType);
        // HintType lies behind the 48 shape bytes, at 80, but is visited before them so that the
        // case can be chosen. A value above 2 leaves the whole shape area reported as unused.
        switch (HintType.get())
        {
        case 0: v.Variant("Sphere", Sphere, kShapeBytes); break;
        case 1: v("Box", Box); break;
        case 2: v.Variant("Attach", Attach, kShapeBytes); break;
        default: v.Unused(&Box, kShapeBytes); break;
        }
        v("Priority", Priority);
        v("FirstHintTime", FirstHintTime);
        // The visited name is HintLevel, without the s of the member. It is the name the visitor
        // sees, so renaming the member must leave the string alone.
        v("HintLevel", HintLevels);
        v("EventLinksNew", EventLinksNew);
        v("pad108", pad108);
    }
};
// The shape runs from 32 to 80; HintType, Priority and FirstHintTime take 12 bytes, so the levels
// list is at 92 and the links at 100.
static_assert(sizeof(zHintSphereAsset) == 112 && offsetof(zHintSphereAsset, Box) == 32 &&
              offsetof(zHintSphereAsset, HintType) == 80 && offsetof(zHintSphereAsset, HintLevels) == 92 &&
              offsetof(zHintSphereAsset, EventLinksNew) == 100);

// A trap sprung on characters (type Trap).
struct zTrapAsset
{
    xBaseAsset base;
    be<bool> Alive;
    be<uint8_t> pad[3];
    // Two lists of 8 bytes each, at 20 and 28, put knotPosition at 36. Both hold uids, not the
    // objects themselves.
    Array32<uid> POWGroup;
    Array32<uid> SimpleObjects;
    vec3 knotPosition;
    Rotation3 knotOrientation;
    be<uint32_t> pad60;
    World::ModelInstanceAsset knotModel;
    vec3 knotRopePosition;
    vec3 trapPosition;
    Rotation3 trapOrientation;
    // trapOrientation ends at 164, and these 12 bytes move trapModel to 176, a multiple of 16 like
    // the knot model's 64.
    be<uint32_t> pad164[3];
    World::ModelInstanceAsset trapModel;
    // Three character animations stand here, against four in the plant and cave worm records,
    // which also have one for Skawk. The field lists are therefore not interchangeable.
    uid OdrowTrapAnim;
    uid TobbinTrapAnim;
    uid WimblyTrapAnim;
    uid AnimationSetID;
    LinkAsset EventLinksNew;
    be<uint32_t> pad280[2];

    QX_FIELDS(base, Alive, pad, POWGroup, SimpleObjects, knotPosition, knotOrientation, pad60, knotModel,
              knotRopePosition, trapPosition, trapOrientation, pad164, trapModel, OdrowTrapAnim, TobbinTrapAnim,
              WimblyTrapAnim, AnimationSetID, EventLinksNew, pad280)
};
// trapModel ends at 240; three character animations and AnimationSetID add 32 bytes, which gives
// links at 272.
static_assert(sizeof(zTrapAsset) == 288 && offsetof(zTrapAsset, knotModel) == 64 &&
              offsetof(zTrapAsset, trapModel) == 176 && offsetof(zTrapAsset, EventLinksNew) == 272);

// A man-eating plant (type Plant); as a base it takes 192 bytes.
struct zManEatingPlantAsset
{
    xBaseAsset base;
    be<bool> Alive;
    be<uint8_t> pad[3];
    Array32<uid> SimpleObjects;
    Array32<uid> NPC;
    vec3 plantPosition;
    Rotation3 plantOrientation;
    be<uint32_t> pad60;
    World::ModelInstanceAsset plantModel;
    vec3 Scale;
    be<bool> Prone;
    be<uint8_t> pad141[3];
    uid OdrowPlantAnim;
    uid TobbinPlantAnim;
    uid SkawkPlantAnim;
    uid WimblyPlantAnim;
    uid AnimationSetID;
    LinkAsset EventLinksNew;

    QX_FIELDS(base, Alive, pad, SimpleObjects, NPC, plantPosition, plantOrientation, pad60, plantModel, Scale, Prone,
              pad141, OdrowPlantAnim, TobbinPlantAnim, SkawkPlantAnim, WimblyPlantAnim, AnimationSetID, EventLinksNew)
};
// The links end the record at 184 + 8 = 192 with no tail padding. zPlantTrapAsset builds on this
// size, so growing this struct would move its trapType as well.
static_assert(sizeof(zManEatingPlantAsset) == 192 && offsetof(zManEatingPlantAsset, plantModel) == 64 &&
              offsetof(zManEatingPlantAsset, OdrowPlantAnim) == 144 &&
              offsetof(zManEatingPlantAsset, EventLinksNew) == 184);

// Default carries no data and QX_KelpTrap carries two uids; the end marker 2 has no case in the
// visit and falls to its default.
QX_ENUM(eTrapType, uint32_t, Default = 0, QX_KelpTrap = 1, END_eTrapTypeENUM = 2)

// A plant that traps (type PlantTrap): its trap's data by trapType.
struct alignas(16) zPlantTrapAsset : zManEatingPlantAsset
{
    struct Default_CustomData
    {
        QX_FIELDS()
    };
    struct QX_KelpTrap_CustomData
    {
        uid mowFXSpawnID;
        uid collectiblesID;

        QX_FIELDS(mowFXSpawnID, collectiblesID)
    };

    // Stored size of the trap data. It is more than any named member needs: the kelp trap's two
    // uids take 16 bytes, leaving 8.
    static constexpr size_t kTrapBytes = 24;

    be<eTrapType> trapType; // selects the trap's data
    be<uint32_t> pad196;
    union
    {
        Default_CustomData Default;
        QX_KelpTrap_CustomData QX_KelpTrap;
        // Keeps the union at 24 bytes. Without it the union would shrink to the 16 of QX_KelpTrap
        // and captureWaitTime would slide from 224 to 216.
        be<uint8_t> trapBytes[kTrapBytes]; // the union's stored size
    };
    be<float> captureWaitTime;

    template <class V>
    void VisitFields(V& v)
    {
        // This visit hides the one of the base struct, so the plant's fields have to be passed on
        // explicitly. They go first, as they fill the first 192 bytes, with the plant's links
        // among them.
        v.Base(static_cast<zManEatingPlantAsset&>(*this));
        v("trapType", trapType);
        v("pad196", pad196);
        // Neither trap type fills the 24 bytes, so both cases pass the stored size; an unknown
        // trapType reports the full 24 as unused.
        switch (trapType.get())
        {
        case eTrapType::Default: v.Variant("Default", Default, kTrapBytes); break;
        case eTrapType::QX_KelpTrap: v.Variant("QX_KelpTrap", QX_KelpTrap, kTrapBytes); break;
        default: v.Unused(&Default, kTrapBytes); break;
        }
        v("captureWaitTime", captureWaitTime);
    }
};
// captureWaitTime ends at 228, and alignas(16) rounds the record up to 240. Those last 12 bytes
// have no field.
static_assert(sizeof(zPlantTrapAsset) == 240 && offsetof(zPlantTrapAsset, trapType) == 192 &&
              offsetof(zPlantTrapAsset, QX_KelpTrap) == 200 && offsetof(zPlantTrapAsset, captureWaitTime) == 224);

// A cave worm (type CaveWorm).
struct zCaveWormAsset
{
    xBaseAsset base;
    be<bool> Alive;
    be<uint8_t> pad[3];
    vec3 wormPosition;
    Rotation3 wormOrientation;
    be<uint32_t> pad44;
    World::ModelInstanceAsset wormModel;
    vec3 Scale;
    be<uint32_t> pad124;
    uid OdrowCaveWormAnim;
    uid TobbinCaveWormAnim;
    uid SkawkCaveWormAnim;
    uid WimblyCaveWormAnim;
    be<uint8_t> TongueLength;
    // TongueLength is one byte at 160; these 7 bytes bring the uid after it to 168, a multiple of
    // eight.
    be<uint8_t> pad161[7];
    uid AnimationSetID;
    LinkAsset EventLinksNew;
    be<uint32_t> pad184[2];

    QX_FIELDS(base, Alive, pad, wormPosition, wormOrientation, pad44, wormModel, Scale, pad124, OdrowCaveWormAnim,
              TobbinCaveWormAnim, SkawkCaveWormAnim, WimblyCaveWormAnim, TongueLength, pad161, AnimationSetID,
              EventLinksNew, pad184)
};
// Without lists ahead of it, the worm's position starts at 20, so wormModel is at 48, not at the
// 64 of the plant. Four animation uids from 128 then put TongueLength at 160.
static_assert(sizeof(zCaveWormAsset) == 192 && offsetof(zCaveWormAsset, wormModel) == 48 &&
              offsetof(zCaveWormAsset, AnimationSetID) == 168 && offsetof(zCaveWormAsset, EventLinksNew) == 176);

#pragma GCC diagnostic pop

} // namespace Sext
