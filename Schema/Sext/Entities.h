// Records of the older engine's entities: the entity part that every placed
// entity record begins with, and the player, player template, platform,
// simple-object, level-geometry and surface records.
#pragma once

#include "Schema/Sext/Base.h"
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

// The entity part of a placed entity: header, flags, placement, model and
// physics. As the base of an entity record it takes 248 bytes and the record's
// own fields follow at 248; as a field of its own it is an xEntAssetField.
struct xEntAsset
{
    xBaseAsset base;
    be<uint8_t> flags; // initial entity flags (0x01 visible)
    be<uint8_t> subtype;
    be<uint8_t> pad;
    be<bool> Targettable;
    be<uint8_t> Pad0;
    be<uint8_t> moreFlags; // initial low byte of the entity's moreFlags
    uid surfaceID;         // its SurfaceGamePlay; 0: none
    Rotation3 Orientation; // radians
    vec3 Pos;
    vec3 Scale; // per axis, of the model's rows
    be<uint32_t> padModel[3]; // filler: the model placement lies 16-byte aligned
    World::ModelInstanceAsset modelInstance;
    uid animListID; // its AnimList
    PhysicsDataStruct physicsData;
    be<uint32_t> Pad1;
    be<uint32_t> Pad2;
    be<uint32_t> Pad3;

    QX_FIELDS(base, flags, subtype, pad, Targettable, Pad0, moreFlags, surfaceID, Orientation, Pos, Scale, padModel,
              modelInstance, animListID, physicsData, Pad1, Pad2, Pad3)
};
static_assert(sizeof(xEntAsset) == 248 && offsetof(xEntAsset, surfaceID) == 24 &&
              offsetof(xEntAsset, Orientation) == 32 && offsetof(xEntAsset, Pos) == 44 &&
              offsetof(xEntAsset, Scale) == 56 && offsetof(xEntAsset, modelInstance) == 80 &&
              offsetof(xEntAsset, animListID) == 144 && offsetof(xEntAsset, physicsData) == 152 &&
              offsetof(xEntAsset, Pad3) == 244);

// The entity part as a field of its own, and as the record that the any-type fix
// fixes under the key xEntAsset: 16-byte aligned, so 256 bytes.
struct alignas(16) xEntAssetField : xEntAsset
{
    QX_FIELDS_BASE(xEntAsset)
};

// Which game's team numbering a player uses, and its team.
QX_ENUM(eTeamsGameType, int32_t, TEAMS_NONE = 0, TEAMS_WQ = 1, TEAMS_QX = 2, TEAMS_QV = 3,
        END_eTeamsGameTypeENUM = 4)
QX_ENUM(Teams_QX, int32_t, QX_TEAM_NONE = 0, QX_TEAM_1 = 1, QX_TEAM_2 = 2, QX_TEAM_3 = 3, QX_TEAM_4 = 4,
        END_Teams_QXENUM = 5)
QX_ENUM(Teams_QV, int32_t, QV_TEAM_NONE = 0, QV_TEAM_1 = 1, QV_TEAM_2 = 2, QV_TEAM_3 = 3, QV_TEAM_4 = 4,
        END_Teams_QVENUM = 5)

struct TeamsUnion
{
    struct NONETeamsStruct
    {
        QX_FIELDS()
    };
    struct WQTeamsStruct
    {
        be<int32_t> data; // a Teams_WQ, whose members its readers give

        QX_FIELDS(data)
    };
    struct QXTeamsStruct
    {
        be<Teams_QX> data;

        QX_FIELDS(data)
    };
    struct QVTeamsStruct
    {
        be<Teams_QV> data;

        QX_FIELDS(data)
    };

    static constexpr size_t kTeamBytes = 4;

    be<eTeamsGameType> type; // selects the team's variant
    union
    {
        NONETeamsStruct TEAMS_NONE;
        WQTeamsStruct TEAMS_WQ;
        QXTeamsStruct TEAMS_QX;
        QVTeamsStruct TEAMS_QV;
    } u;

    // The variants are stored under the names _TEAMS_NONE, _TEAMS_WQ, ...
    template <class V>
    void VisitFields(V& v)
    {
        v("type", type);
        switch (type.get())
        {
        case eTeamsGameType::TEAMS_NONE: v.Variant("_TEAMS_NONE", u.TEAMS_NONE, kTeamBytes); break;
        case eTeamsGameType::TEAMS_WQ: v.Variant("_TEAMS_WQ", u.TEAMS_WQ, kTeamBytes); break;
        case eTeamsGameType::TEAMS_QX: v.Variant("_TEAMS_QX", u.TEAMS_QX, kTeamBytes); break;
        case eTeamsGameType::TEAMS_QV: v.Variant("_TEAMS_QV", u.TEAMS_QV, kTeamBytes); break;
        default: v.Unused(&u, kTeamBytes); break;
        }
    }
};
static_assert(sizeof(TeamsUnion) == 8);

// A player (type PlayerOG, schema name Player). Entity records are 16-byte
// aligned, as the entity part is as a field.
struct alignas(16) xEntPlayerAsset : xEntAsset
{
    uid ChrAsset; // the character's asset bundle
    be<uint32_t> PlayerIndex;
    uid lightKit;
    be<uint32_t> shadowColor;
    be<float> shadowMaxDepth;
    be<float> shadowStartDepth;
    be<uint32_t> shadowMinBlur;
    be<uint32_t> shadowMaxBlur;
    TeamsUnion Team;
    LinkAsset EventLinksNew;

    // Binds the pre-created player of slot PlayerIndex - 1 (Game/Players/zPlayer.cpp).
    static World::Entity* Create(World::EntityHandleBase* handle, xEntPlayerAsset* asset);

    QX_FIELDS_BASE(xEntAsset, ChrAsset, PlayerIndex, lightKit, shadowColor, shadowMaxDepth, shadowStartDepth,
                   shadowMinBlur, shadowMaxBlur, Team, EventLinksNew)
};
static_assert(offsetof(xEntPlayerAsset, ChrAsset) == 248 && offsetof(xEntPlayerAsset, lightKit) == 264 &&
              offsetof(xEntPlayerAsset, Team) == 292 && offsetof(xEntPlayerAsset, EventLinksNew) == 300);

// A player's character, collision and movement (type PlayerTemplate; no header).
struct PlayerTemplate
{
    struct CapsuleCollShape
    {
        be<float> Radius;
        be<float> Height;
        be<uint8_t> Axis;
        be<float> YOffset;

        QX_FIELDS(Radius, Height, Axis, YOffset)
    };

    // Speeds in units per second.
    struct MovementData
    {
        be<float> MaxSpeed;
        be<float> Acceleration;
        be<float> WalkThreshold;
        be<float> RunThreshold;

        QX_FIELDS(MaxSpeed, Acceleration, WalkThreshold, RunThreshold)
    };

    struct JumpData
    {
        be<float> Height;
        be<float> AirTime; // seconds

        QX_FIELDS(Height, AirTime)
    };

    uid ChrAssetID;
    be<uint8_t> CollisionType;
    CapsuleCollShape CollisionCapsuleShape;
    be<bool> CollisionRotWithPlayer;
    uid CombatAsset;
    MovementData GroundMovement;
    MovementData AirMovement;
    JumpData JumpParameter;

    QX_FIELDS(ChrAssetID, CollisionType, CollisionCapsuleShape, CollisionRotWithPlayer, CombatAsset, GroundMovement,
              AirMovement, JumpParameter)
};
static_assert(offsetof(PlayerTemplate, CollisionCapsuleShape) == 12 && offsetof(PlayerTemplate, CombatAsset) == 32 &&
              offsetof(PlayerTemplate, JumpParameter) == 72);

// The scripted motion of a platform: one of six kinds, all beginning with the same
// 8 bytes (type, use_banking, MotionFlags, pad). `type` selects the kind; every
// kind declares it, but its field list leaves it out, since the union lists it
// once, as its selector.
union xEntMotionAsset
{
    QX_NESTED_ENUM(Kind, uint8_t, Spline = 0, MP = 1, Mech = 2, ConvBelt = 3, Teeter = 4, FM = 5)

    // Follows a curve entity.
    struct Spline_Type
    {
        be<Kind> type;
        be<uint8_t> use_banking;
        be<uint16_t> MotionFlags;
        be<uint32_t> pad;
        uid StartingCurve;
        be<float> Speed;
        be<float> lean_modifier;

        QX_FIELDS(use_banking, MotionFlags, pad, StartingCurve, Speed, lean_modifier)
    };

    // Follows a move-point network.
    struct MP_Type
    {
        be<Kind> type;
        be<uint8_t> use_banking;
        be<uint16_t> MotionFlags;
        be<uint32_t> pad;
        uid StartingMovePoint;
        be<uint32_t> flags;
        be<float> Speed;

        QX_FIELDS(use_banking, MotionFlags, pad, StartingMovePoint, flags, Speed)
    };

    // Slides, rotates or scales (times in seconds, rotations in degrees).
    struct Mech_Type
    {
        be<Kind> type;
        be<uint8_t> use_banking;
        be<uint16_t> MotionFlags;
        be<uint32_t> pad;
        be<uint8_t> MechType;
        be<uint8_t> flags;
        be<uint8_t> SlideAxis;
        be<uint8_t> RotationAxis;
        be<uint8_t> ScaleAxis;
        be<float> SlideDistance;
        be<float> SlideDuration;
        be<float> SlideAccelTime;
        be<float> SlideDecelTime;
        be<float> RotationDistance;
        be<float> RotationDuration;
        be<float> RotationAccelTime;
        be<float> RotationDecelTime;
        be<float> ReturnDelay;
        be<float> EndCycleDelay;
        be<float> ScaleAmount;
        be<float> ScaleDuration;

        QX_FIELDS(use_banking, MotionFlags, pad, MechType, flags, SlideAxis, RotationAxis, ScaleAxis, SlideDistance,
                  SlideDuration, SlideAccelTime, SlideDecelTime, RotationDistance, RotationDuration,
                  RotationAccelTime, RotationDecelTime, ReturnDelay, EndCycleDelay, ScaleAmount, ScaleDuration)
    };

    struct ConvBelt_Type
    {
        be<Kind> type;
        be<uint8_t> use_banking;
        be<uint16_t> MotionFlags;
        be<uint32_t> pad;
        be<float> BeltSpeed;
        be<uint32_t> MotionAxis;

        QX_FIELDS(use_banking, MotionFlags, pad, BeltSpeed, MotionAxis)
    };

    // An angle stored in degrees.
    struct degToRad
    {
        be<float> Degrees;

        QX_FIELDS(Degrees)
    };

    struct Teeter_Type
    {
        be<Kind> type;
        be<uint8_t> use_banking;
        be<uint16_t> MotionFlags;
        be<uint32_t> pad;
        degToRad InitialTilt;
        degToRad MaxTilt;
        degToRad MaxIdleTilt;
        be<float> Speed;     // degrees per second
        be<float> SpeedIdle; // degrees per second
        be<bool> TiltBack;

        QX_FIELDS(use_banking, MotionFlags, pad, InitialTilt, MaxTilt, MaxIdleTilt, Speed, SpeedIdle, TiltBack)
    };

    // Free motion by channels: nothing past the shared bytes.
    struct FM_Type
    {
        be<Kind> type;
        be<uint8_t> use_banking;
        be<uint16_t> MotionFlags;
        be<uint32_t> pad;

        QX_FIELDS(use_banking, MotionFlags, pad)
    };

    static constexpr size_t kBytes = 64;

    Spline_Type Spline;
    MP_Type MP;
    Mech_Type Mech;
    ConvBelt_Type ConvBelt;
    Teeter_Type Teeter;
    FM_Type FM;

    Kind Type() const { return FM.type.get(); }

    template <class V>
    void VisitFields(V& v)
    {
        v("type", FM.type);
        switch (Type())
        {
        case Kind::Spline: v.Variant("Spline", Spline, kBytes); break;
        case Kind::MP: v.Variant("MP", MP, kBytes); break;
        case Kind::Mech: v.Variant("Mech", Mech, kBytes); break;
        case Kind::ConvBelt: v.Variant("ConvBelt", ConvBelt, kBytes); break;
        case Kind::Teeter: v.Variant("Teeter", Teeter, kBytes); break;
        case Kind::FM: v.Variant("FM", FM, kBytes); break;
        default: v.Unused(reinterpret_cast<unsigned char*>(this) + 1, kBytes - 1); break;
        }
    }
};
static_assert(sizeof(xEntMotionAsset) == 64 && sizeof(xEntMotionAsset::Spline_Type) == 24 &&
              sizeof(xEntMotionAsset::MP_Type) == 24 && sizeof(xEntMotionAsset::ConvBelt_Type) == 16 &&
              sizeof(xEntMotionAsset::Teeter_Type) == 32 && sizeof(xEntMotionAsset::FM_Type) == 8 &&
              offsetof(xEntMotionAsset::Mech_Type, SlideDistance) == 16);

// A platform (type Platform).
struct alignas(16) xPlatformAsset : xEntAsset
{
    LinkAsset EventLinksNew;
    xEntMotionAsset Motion; // stored as the record's own fields (an unnamed union)
    be<bool> CameraCollisionOff;
    be<bool> GoTransparent;
    be<bool> BIPLANABLE;
    be<bool> QXCostumeChange; // the hero's costume is applied to the platform's model
    be<bool> ForceUpdateDistance;
    be<float> ForceUpdateDistanceValue; // culling distance; 0 or less: always updated
    uid Destructible;                   // its DestructibleAsset; 0: none

    // The live platform (Game/Entities/zPlatform.cpp).
    static World::Entity* Create(World::EntityHandleBase* handle, xPlatformAsset* asset);

    template <class V>
    void VisitFields(V& v)
    {
        v.Base(static_cast<xEntAsset&>(*this));
        v("EventLinksNew", EventLinksNew);
        v.Base(Motion);
        v("CameraCollisionOff", CameraCollisionOff);
        v("GoTransparent", GoTransparent);
        v("BIPLANABLE", BIPLANABLE);
        v("QXCostumeChange", QXCostumeChange);
        v("ForceUpdateDistance", ForceUpdateDistance);
        v("ForceUpdateDistanceValue", ForceUpdateDistanceValue);
        v("Destructible", Destructible);
    }
};
static_assert(offsetof(xPlatformAsset, EventLinksNew) == 248 && offsetof(xPlatformAsset, Motion) == 256 &&
              offsetof(xPlatformAsset, CameraCollisionOff) == 320 &&
              offsetof(xPlatformAsset, ForceUpdateDistanceValue) == 328 &&
              offsetof(xPlatformAsset, Destructible) == 336);

// A simple object (type SimpleObjectOG, schema name SimpleObject).
struct alignas(16) xSimpleObjAsset : xEntAsset
{
    uid Destructible; // its DestructibleAsset; 0: none
    be<float> AnimationSpeed;
    be<uint32_t> InitialState;
    be<uint8_t> Collision;
    be<bool> CameraCollisionOff;
    be<bool> GoTransparent;
    be<uint8_t> SimpleFlags;
    be<bool> ForceUpdateDistance;
    be<float> ForceUpdateDistanceValue;
    be<uint8_t> orientRef;
    LinkAsset EventLinksNew;

    // The live simple object (Game/Entities/zEntSimpleObj.cpp).
    static World::Entity* Create(World::EntityHandleBase* handle, xSimpleObjAsset* asset);

    QX_FIELDS_BASE(xEntAsset, Destructible, AnimationSpeed, InitialState, Collision, CameraCollisionOff, GoTransparent,
                   SimpleFlags, ForceUpdateDistance, ForceUpdateDistanceValue, orientRef, EventLinksNew)
};
static_assert(offsetof(xSimpleObjAsset, Destructible) == 248 && offsetof(xSimpleObjAsset, Collision) == 264 &&
              offsetof(xSimpleObjAsset, ForceUpdateDistanceValue) == 272 &&
              offsetof(xSimpleObjAsset, orientRef) == 276 && offsetof(xSimpleObjAsset, EventLinksNew) == 280);

// The level geometry (type BSP).
struct alignas(16) BSP : xEntAsset
{
    be<bool> AlwaysVisible;
    be<bool> AlwaysCollide;
    uid ReferenceGroup;
    LinkAsset EventLinksNew;

    // The live level geometry object (Game/Entities/xBSP.cpp).
    static World::Entity* Create(World::EntityHandleBase* handle, BSP* asset);

    QX_FIELDS_BASE(xEntAsset, AlwaysVisible, AlwaysCollide, ReferenceGroup, EventLinksNew)
};
static_assert(offsetof(BSP, AlwaysVisible) == 248 && offsetof(BSP, ReferenceGroup) == 256 &&
              offsetof(BSP, EventLinksNew) == 264);

// What a surface does to whatever stands on it (type SurfaceGamePlay).
struct SurfaceGamePlay
{
    // Units per second along a direction.
    struct VelocityStruct
    {
        be<float> magnitude;
        vec3 direction;

        QX_FIELDS(magnitude, direction)
    };

    // Effects of walking on the surface.
    struct _fx
    {
        uid treadDecal;
        be<float> trailSeconds;
        uid leftFootstep;
        uid rightFootstep;
        be<int32_t> trailSteps;
        uid land;
        uid pinwheel;
        uid dash;
        uid slippery;
        uid ratOnBall;

        QX_FIELDS(treadDecal, trailSeconds, leftFootstep, rightFootstep, trailSteps, land, pinwheel, dash, slippery,
                  ratOnBall)
    };

    xBaseAsset base; // the Surface header
    be<uint32_t> SurfaceType;
    be<bool> Reflective;
    be<float> InstantDamageAmount;
    be<float> DotDamageAmount;
    be<float> DotDamageFreq; // seconds between ticks
    be<uint32_t> SoundType;
    be<uint32_t> VFXType;
    be<float> VFXEmitRateMutliplier;
    be<float> VFXLifeTimeMutliplier;
    be<uint32_t> DamageType;
    be<float> Friction;
    be<bool> Sticky;
    VelocityStruct SurfaceVelocity;
    _fx fx;
    LinkAsset EventLinksNew;

    QX_FIELDS(base, SurfaceType, Reflective, InstantDamageAmount, DotDamageAmount, DotDamageFreq, SoundType, VFXType,
              VFXEmitRateMutliplier, VFXLifeTimeMutliplier, DamageType, Friction, Sticky, SurfaceVelocity, fx,
              EventLinksNew)
};
static_assert(sizeof(SurfaceGamePlay::_fx) == 80 && offsetof(SurfaceGamePlay, InstantDamageAmount) == 24 &&
              offsetof(SurfaceGamePlay, Sticky) == 60 && offsetof(SurfaceGamePlay, SurfaceVelocity) == 64 &&
              offsetof(SurfaceGamePlay, fx) == 80 && offsetof(SurfaceGamePlay, EventLinksNew) == 160);

#pragma GCC diagnostic pop

} // namespace Sext
