// The two cameras a camera curve hands out. The rail camera (zCamSpline)
// rides the camera curve: the players' midpoint projected on the player curve
// chooses the rail position through the beads, and it looks at the viewport
// manager's look-at point. The curve point-of-interest camera
// (zCamTargetSpline) is a two-player camera whose secondary target is the
// sprung camera-curve point. Both carry the follower (zCamSplineCommonMix).
// The viewport camera manager asks a rail camera (IsSplineCam) for its record's
// look curve and floor mount.
#pragma once

#include "Core/x/xSpringy.h"
#include "Game/Cameras/xCam.h"
#include "Game/Cameras/zCam2Player.h"
#include "Game/Cameras/zCameraCurve.h"

class zCamSplineCommonMix
{
public:
    static constexpr float cDefaultCameraSpring = 10.0f;

    virtual ~zCamSplineCommonMix() = default;
    // Keeps the curve object and starts the follower at the viewport
    // manager's players' midpoint.
    virtual void SetCurves(int viewport, zCameraCurve* curves);
    void InitPaths(int viewport);
    // The curve object's record; null before SetCurves.
    const Sext::CurveCamera* CurveRecord() const { return mCurveInfo ? mCurveInfo->mAsset : nullptr; }

    zCameraCurve* mCurveInfo = nullptr;
    zCameraCurve::Follower mCurveFollower;
    xSpringyVec3 mCameraPathPosSprung;
};

class zCamSpline : public xCam, public zCamSplineCommonMix
{
public:
    zCamSplineCommonMix* get_common_mix() override { return this; }
    void create() override;
    void start() override;
    void stop() override;
    void update(xScene& scene, float dt) override;
    void FinalAdjust(float dt) override;
    // With one player: that player moved towards its projection on the player
    // curve by the look curve's percent; with more, the players' centre. With
    // the curve as centre line, the centre projected on the player curve.
    void GetTargets(xVec3* center, xVec3* second) override;
    bool IsSplineCam() override { return true; }
    bool Is2PlayerCam() override { return false; }
    int GetRailAsset_LookCurve();
    bool GetRailAsset_FloorMountOff();

    void UpdateFloorMount(float dt);
    void CalcOrientGoals(const xVec3& camPos);
    void CalcPitchGoal(const xVec3& camPos);
    void CalcXOffsetGoal(float lead);
    void ApplyBeadSettings(const zCameraCurve::BeadInfo& info);

    float mTargetyOffset = 2.0f;
    xSpringyVec3 mSprungTargetPos;
    xSpringyF32 mMountY;
    xSpringyF32 mXOffset, mYOffset;
    xSpringyAngle mYaw, mPitch, mRoll;
    bool mCurveAsCenter = false;
    bool mUsePitchLimit = false;
    float mPitchLimitUpper = 0.0f; // radians
    float mPitchLimitLower = 0.0f;

private:
    // The rail placed for the follower's place: bead settings, the collision
    // position on the camera curve and its rotation from the angle goals.
    void PlaceOnRail();
    // Some player outside the view (near, far or a side).
    bool PlayersOutside();
};

class zCamTargetSpline : public zCam2Player, public zCamSplineCommonMix
{
public:
    zCamSplineCommonMix* get_common_mix() override { return this; }
    void create() override;
    void start() override;
    void stop() override;
    void update(xScene& scene, float dt) override;
    void pre_update(xScene& scene) override;
    // The bead settings shape the rest placement, walls, field of view and the
    // secondary target (the sprung camera-curve point).
    void ApplyBeadValues(bool updating);

    xCamSpatialInfo oldSpatial{};
    xMat4x3 oldMat{};
    xSpringyF32 mYOffset;

protected:
    bool ProjectOnPlayerCurve(xVec3& p) override;
};
