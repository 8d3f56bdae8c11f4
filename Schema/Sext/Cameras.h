// Records of the cameras placed in levels: fixed and drivable cameras, the
// two-player camera, curve cameras, camera tweaks and tweak curves, camera
// transitions, points of interest and fly-throughs. Angles in degrees unless said.
#pragma once

#include "Schema/Sext/Base.h"
#include "Schema/Sext/Sound.h"
#include "Schema/Sext/Vectors.h"
#include "Shared/Assets/DynamicFields.h"

#include <cstddef>

namespace Sext {

// A camera placed in a level: fixed, or looking at a target (type Camera).
struct xCamAsset
{
    QX_NESTED_ENUM(TargetModes, uint32_t, Fixed = 0, Targeted = 1)

    struct sFixed
    {
        Rotation3 rotation; // radians

        QX_FIELDS(rotation)
    };
    struct sTargeted
    {
        uid target; // the object looked at

        QX_FIELDS(target)
    };

    static constexpr size_t kTargetBytes = 16;

    xBaseScene base;
    union
    {
        sFixed Fixed;
        sTargeted Targeted;
    } uTargetMode;
    be<TargetModes> TargetMode; // selects uTargetMode's variant
    vec3 pos;
    vec3 at;
    vec3 up;
    vec3 right;
    Rotation3 orientation;
    be<float> fov;
    be<float> trans_time; // seconds
    be<uint32_t> flags;
    be<bool> dofEnabled;
    be<float> dofBlur;
    be<float> dofNearFocusPoint;
    be<float> dofNearFocusFalloff;
    be<float> dofFarFocusPoint;
    be<float> dofFarFocusFalloff;
    LinkAsset EventLinksNew;

    template <class V>
    void VisitFields(V& v)
    {
        v("base", base);
        v("TargetMode", TargetMode);
        switch (TargetMode.get())
        {
        case TargetModes::Fixed: v.Variant("Fixed", uTargetMode.Fixed, kTargetBytes); break;
        case TargetModes::Targeted: v.Variant("Targeted", uTargetMode.Targeted, kTargetBytes); break;
        default: v.Unused(&uTargetMode, kTargetBytes); break;
        }
        v("pos", pos);
        v("at", at);
        v("up", up);
        v("right", right);
        v("orientation", orientation);
        v("fov", fov);
        v("trans_time", trans_time);
        v("flags", flags);
        v("dofEnabled", dofEnabled);
        v("dofBlur", dofBlur);
        v("dofNearFocusPoint", dofNearFocusPoint);
        v("dofNearFocusFalloff", dofNearFocusFalloff);
        v("dofFarFocusPoint", dofFarFocusPoint);
        v("dofFarFocusFalloff", dofFarFocusFalloff);
        v("EventLinksNew", EventLinksNew);
    }
};
static_assert(offsetof(xCamAsset, uTargetMode) == 16 && offsetof(xCamAsset, TargetMode) == 32 &&
              offsetof(xCamAsset, pos) == 36 && offsetof(xCamAsset, orientation) == 84 &&
              offsetof(xCamAsset, fov) == 96 && offsetof(xCamAsset, dofEnabled) == 108 &&
              offsetof(xCamAsset, dofFarFocusFalloff) == 128 && offsetof(xCamAsset, EventLinksNew) == 132);

// A camera that players can drive (type CameraD): the placed camera's layout.
struct xCamAssetD : xCamAsset
{
    QX_FIELDS_BASE(xCamAsset)
};

// The two-player camera (type MG2PCamera).
struct zMG2PCamAsset
{
    xBaseScene base;
    vec3 pos;
    be<float> FOV;
    be<float> Radius;
    LinkAsset EventLinksNew;

    QX_FIELDS(base, pos, FOV, Radius, EventLinksNew)
};
static_assert(offsetof(zMG2PCamAsset, FOV) == 28 && offsetof(zMG2PCamAsset, EventLinksNew) == 36);

// The per-bead camera settings of a curve camera. A stored 0 stands for the
// reader's default of the scales, the target radius and angle and the FOV.
struct CameraBeadProperty
{
    be<float> LeadOffset;
    be<float> NearWallScale;
    be<float> FarWallScale;
    be<float> DistanceScale;
    be<float> YawOffset;
    be<float> PitchOffset;
    be<float> RollOffset;
    be<float> YOffset;
    be<float> TargetRadius;
    be<float> TargetMarginAngle;
    be<float> FOV;

    QX_FIELDS(LeadOffset, NearWallScale, FarWallScale, DistanceScale, YawOffset, PitchOffset, RollOffset, YOffset,
              TargetRadius, TargetMarginAngle, FOV)
};

// A camera that rides or looks along curves, by beads placed on a player curve
// (type CurveCamera).
struct CurveCamera
{
    QX_NESTED_ENUM(CamTypes, uint32_t, CurvePOI = 0, CurveRail = 1)
    QX_NESTED_ENUM(NumCurves, uint32_t, SingleCurve = 0, TwoCurve = 1, ThreeCurve = 2, FourCurve = 3)

    // A bead: where it sits on the player curve (0 to 1) and on the camera curve.
    struct Bead
    {
        be<float> PlayerU;
        be<float> CameraU;
        CameraBeadProperty Property;

        QX_FIELDS(PlayerU, CameraU, Property)
    };

    struct POILookAtCurve
    {
        be<float> dummy;

        QX_FIELDS(dummy)
    };
    struct RailLookAtCurve
    {
        be<int32_t> LookCurve; // percent, 0 to 100
        be<bool> FloorMountOff;

        QX_FIELDS(LookCurve, FloorMountOff)
    };

    struct SingleCurveType
    {
        uid Curve1;
        Array32<Bead> BeadValues;

        QX_FIELDS(Curve1, BeadValues)
    };
    struct TwoCurveType
    {
        uid Curve1; // the player curve
        uid Curve2; // the camera curve
        Array32<Bead> BeadValues;

        QX_FIELDS(Curve1, Curve2, BeadValues)
    };
    struct ThreeCurveType
    {
        uid Curve1;
        uid Curve2;
        uid Curve3;
        Array32<Bead> BeadValues;

        QX_FIELDS(Curve1, Curve2, Curve3, BeadValues)
    };
    struct FourCurveType
    {
        uid Curve1;
        uid Curve2;
        uid Curve3;
        uid Curve4;
        Array32<Bead> BeadValues;

        QX_FIELDS(Curve1, Curve2, Curve3, Curve4, BeadValues)
    };

    static constexpr size_t kLookBytes = 8;
    static constexpr size_t kCurvesBytes = 40;

    xBaseScene base;
    LinkAsset EventLinksNew;
    be<int32_t> Version;
    be<CamTypes> CamType; // selects the look-at variant
    union
    {
        POILookAtCurve CurvePOI;
        RailLookAtCurve CurveRail;
    };
    union
    {
        SingleCurveType SingleCurve;
        TwoCurveType TwoCurve;
        ThreeCurveType ThreeCurve;
        FourCurveType FourCurve;
    } NumCurvesData;
    be<NumCurves> NumCurvesType; // selects NumCurvesData's variant
    be<bool> CurveAsCenter;      // centre the view on the player curve
    be<bool> UsePitchLimits;
    be<float> PitchUpLimit;
    be<float> PitchDownLimit;
    be<bool> dofEnabled;
    be<float> dofBlur;
    be<float> dofNearFocusPoint;
    be<float> dofNearFocusFalloff;
    be<float> dofFarFocusPoint;
    be<float> dofFarFocusFalloff;

    template <class V>
    void VisitFields(V& v)
    {
        v("base", base);
        v("EventLinksNew", EventLinksNew);
        v("Version", Version);
        v("CamType", CamType);
        switch (CamType.get())
        {
        case CamTypes::CurvePOI: v.Variant("CurvePOI", CurvePOI, kLookBytes); break;
        case CamTypes::CurveRail: v.Variant("CurveRail", CurveRail, kLookBytes); break;
        default: v.Unused(&CurveRail, kLookBytes); break;
        }
        v("NumCurvesType", NumCurvesType);
        switch (NumCurvesType.get())
        {
        case NumCurves::SingleCurve: v.Variant("SingleCurve", NumCurvesData.SingleCurve, kCurvesBytes); break;
        case NumCurves::TwoCurve: v.Variant("TwoCurve", NumCurvesData.TwoCurve, kCurvesBytes); break;
        case NumCurves::ThreeCurve: v.Variant("ThreeCurve", NumCurvesData.ThreeCurve, kCurvesBytes); break;
        case NumCurves::FourCurve: v.Variant("FourCurve", NumCurvesData.FourCurve, kCurvesBytes); break;
        default: v.Unused(&NumCurvesData, kCurvesBytes); break;
        }
        v("CurveAsCenter", CurveAsCenter);
        v("UsePitchLimits", UsePitchLimits);
        v("PitchUpLimit", PitchUpLimit);
        v("PitchDownLimit", PitchDownLimit);
        v("dofEnabled", dofEnabled);
        v("dofBlur", dofBlur);
        v("dofNearFocusPoint", dofNearFocusPoint);
        v("dofNearFocusFalloff", dofNearFocusFalloff);
        v("dofFarFocusPoint", dofFarFocusPoint);
        v("dofFarFocusFalloff", dofFarFocusFalloff);
    }
};
static_assert(sizeof(CurveCamera::Bead) == 52 && offsetof(CurveCamera, CamType) == 28 &&
              offsetof(CurveCamera, CurveRail) == 32 && offsetof(CurveCamera, NumCurvesData) == 40 &&
              offsetof(CurveCamera, NumCurvesData.TwoCurve.Curve2) == 48 &&
              offsetof(CurveCamera, NumCurvesData.TwoCurve.BeadValues) == 56 &&
              offsetof(CurveCamera, NumCurvesType) == 80 && offsetof(CurveCamera, PitchUpLimit) == 88 &&
              offsetof(CurveCamera, dofEnabled) == 96 && offsetof(CurveCamera, dofFarFocusFalloff) == 116);

// A preferred view direction: towards a target object when it names one.
struct dirTweak
{
    be<float> yaw;
    be<float> pitch;
    uid target; // 0: none
    be<float> yaw_range;
    be<float> pitch_range;
    be<float> rigidity;
    be<uint32_t> pad;

    QX_FIELDS(yaw, pitch, target, yaw_range, pitch_range, rigidity, pad)
};
static_assert(sizeof(dirTweak) == 32 && offsetof(dirTweak, yaw_range) == 16);

// Offsets pushed onto the follow camera while the tweak runs (type Camera_Tweak).
struct Camera_Tweak
{
    xBaseScene base;
    be<int32_t> priority;
    be<float> time; // blend time, seconds
    be<float> pitch_adjust;
    be<float> dist_adjust;
    be<float> pivot_height_adjust;
    be<float> fov_adjust;
    dirTweak dir_adjust;
    LinkAsset EventLinksNew;

    QX_FIELDS(base, priority, time, pitch_adjust, dist_adjust, pivot_height_adjust, fov_adjust, dir_adjust,
              EventLinksNew)
};
static_assert(offsetof(Camera_Tweak, dir_adjust) == 40 && offsetof(Camera_Tweak, EventLinksNew) == 72);

// Tweaks that change along a curve, by where the players stand on it (type
// CamTweakCurve).
struct zCamTweakCurveAsset
{
    // The tweak in force at one place of the curve.
    struct Bead
    {
        be<float> u; // where the bead sits on the curve
        be<uint32_t> unread4;
        be<float> pitch_adjust;
        be<float> dist_adjust;
        be<float> pivot_height_adjust;
        be<float> fov_adjust;
        dirTweak dir_adjust;

        QX_FIELDS(u, unread4, pitch_adjust, dist_adjust, pivot_height_adjust, fov_adjust, dir_adjust)
    };

    xBaseScene base;
    be<int32_t> priority;
    be<float> time; // blend time, seconds
    uid Curve;
    Array32<Bead> BeadValues; // by ascending curve parameter
    LinkAsset EventLinksNew;

    QX_FIELDS(base, priority, time, Curve, BeadValues, EventLinksNew)
};
static_assert(sizeof(zCamTweakCurveAsset::Bead) == 56 && offsetof(zCamTweakCurveAsset::Bead, dir_adjust) == 24 &&
              offsetof(zCamTweakCurveAsset, BeadValues) == 32 && offsetof(zCamTweakCurveAsset, EventLinksNew) == 40);

QX_ENUM(TransType, int32_t, Time = 0, Curve = 1, END_TransTypeENUM = 2)
QX_ENUM(eDestCamTypes, int32_t, eDestCamTypeDestination = 0, eDestCamTypeFollow = 1, END_eDestCamTypeENUM = 2)

// A transition between cameras (type transition_time).
struct transition_time
{
    // To the viewport's default camera: nothing stored.
    struct Follow_Type
    {
        QX_FIELDS()
    };
    struct Destination_Type
    {
        uid mDestCameraID;

        QX_FIELDS(mDestCameraID)
    };

    // A timed blend (_Time), seconds.
    struct TimeData
    {
        be<float> mTime;
        be<float> mAccel;
        be<float> mDecel;

        QX_FIELDS(mTime, mAccel, mDecel)
    };
    // A blend along a curve (_CurveTransition): from a camera, through a trigger volume.
    struct CurveTransitionData
    {
        uid mSrcCameraID;
        uid mCurveID;
        uid mTriggerID;

        QX_FIELDS(mSrcCameraID, mCurveID, mTriggerID)
    };

    static constexpr size_t kDestinationBytes = 8;
    static constexpr size_t kTransitionBytes = 24;

    xBaseScene base;
    LinkAsset EventLinksNew;
    be<uint32_t> mVersion;
    be<TransType> mType; // selects TransitionType_data's variant
    be<uint32_t> mFlags;
    union
    {
        Follow_Type Follow;
        Destination_Type Destination;
    };
    be<eDestCamTypes> destType; // selects the destination
    be<uint32_t> padTransition; // filler: the transition data lies 8-byte aligned
    union
    {
        TimeData Time;
        CurveTransitionData CurveTransition;
    } TransitionType_data;

    template <class V>
    void VisitFields(V& v)
    {
        v("base", base);
        v("EventLinksNew", EventLinksNew);
        v("mVersion", mVersion);
        v("mType", mType);
        v("mFlags", mFlags);
        v("destType", destType);
        switch (destType.get())
        {
        case eDestCamTypes::eDestCamTypeDestination:
            v.Variant("Destination", Destination, kDestinationBytes);
            break;
        case eDestCamTypes::eDestCamTypeFollow: v.Variant("Follow", Follow, kDestinationBytes); break;
        default: v.Unused(&Destination, kDestinationBytes); break;
        }
        v("padTransition", padTransition);
        switch (mType.get())
        {
        case TransType::Time: v.Variant("Time", TransitionType_data.Time, kTransitionBytes); break;
        case TransType::Curve:
            v.Variant("CurveTransition", TransitionType_data.CurveTransition, kTransitionBytes);
            break;
        default: v.Unused(&TransitionType_data, kTransitionBytes); break;
        }
    }
};
static_assert(sizeof(transition_time) == 80 && offsetof(transition_time, mType) == 28 &&
              offsetof(transition_time, Destination) == 40 && offsetof(transition_time, destType) == 48 &&
              offsetof(transition_time, TransitionType_data) == 56);

// A point of interest the camera frames with the players (type binary_poi).
struct binary_poi
{
    xBaseScene base;
    be<uint16_t> pad1;
    be<uint16_t> pad2;
    uid mTargetID;
    be<float> mTargetMarginAngle;
    be<float> mTargetRadiusScale;
    be<float> mDistanceScale;
    be<float> mPhiOffset;
    be<float> mYawOffset;
    be<float> mNearWallScale;
    be<float> mFarWallScale;
    be<bool> dofEnabled;
    be<float> dofBlur;
    be<float> dofNearFocusPoint;
    be<float> dofNearFocusFalloff;
    be<float> dofFarFocusPoint;
    be<float> dofFarFocusFalloff;
    LinkAsset EventLinksNew;

    QX_FIELDS(base, pad1, pad2, mTargetID, mTargetMarginAngle, mTargetRadiusScale, mDistanceScale, mPhiOffset,
              mYawOffset, mNearWallScale, mFarWallScale, dofEnabled, dofBlur, dofNearFocusPoint, dofNearFocusFalloff,
              dofFarFocusPoint, dofFarFocusFalloff, EventLinksNew)
};
static_assert(offsetof(binary_poi, mTargetID) == 24 && offsetof(binary_poi, dofEnabled) == 60 &&
              offsetof(binary_poi, dofBlur) == 64 && offsetof(binary_poi, EventLinksNew) == 84);

// A camera flight with its sound (type Flythrough).
struct Flythrough
{
    xBaseScene base;
    uid Flythrough_asset; // the camera flight
    SoundBankSource source;
    LinkAsset EventLinksNew;

    QX_FIELDS(base, Flythrough_asset, source, EventLinksNew)
};
static_assert(offsetof(Flythrough, source) == 24 && offsetof(Flythrough, EventLinksNew) == 36);

} // namespace Sext
