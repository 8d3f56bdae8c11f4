// The rail camera, the curve point-of-interest camera and their follower.
#include "Game/Cameras/zCamSpline.h"

#include "Core/x/xGameServices.h"
#include "Core/x/xMath.h"
#include "Core/x/xMath3.h"
#include "Game/Cameras/zCam.h"
#include "Game/Cameras/zCamPlaced.h"
#include "Game/Cameras/zPlayerConstrainer.h"
#include "Game/Frame/zViewport.h"

#include <algorithm>
#include <cmath>

namespace {

// Drives two cameras from a player's place along a curve. Every update projects the players'
// midpoint onto the player curve, and the follower turns that place into a camera-curve point and
// blended bead settings. The rail camera stands on that point, while the curve point-of-interest
// camera uses it, sprung, as secondary target. Both keep two placements: collision values come
// from the spring goals, displayed ones from the sprung values. A curve must be set before
// start(), since start() begins by placing the follower on it.
constexpr int kRailSubSteps = 10;

// Counts the occupied slots among the four player slots, so gaps between players do not matter.
int CountPlayers()
{
    int count = 0;
    for (int i = 0; i < 4; ++i)
        count += zPlayers().Player(i) ? 1 : 0;
    return count;
}

// The rotation of Euler angles as a quaternion.
xQuat EulerQuat(float yaw, float pitch, float roll)
{
    xMat3x3 m{};
    xMat3x3Euler(&m, yaw, pitch, roll);
    xQuat q{};
    xQuatFromMat(&q, &m);
    return q;
}

// Scales start from the constrainer's defaults on every call, so repeated calls do not compound: a
// scale of 1.5 gives 1.5 times the default each frame.
void ApplyWalls(float nearScale, float farScale)
{
    float nearWall = 0.0f, farWall = 0.0f;
    zPlayerConstrainer::GetDefaults(nearWall, farWall);
    zPlayerConstrainer::SetConstraints(nearWall * nearScale, farWall * farScale);
}

} // namespace

// --- The follower's part -------------------------------------------------------

void zCamSplineCommonMix::SetCurves(int viewport, zCameraCurve* curves)
{
    mCurveInfo = curves;
    InitPaths(viewport);
}

// Without a curve object this returns early and leaves follower and spring as they were. Otherwise
// the follower is placed first, because the spring's goal is the camera-curve point it works out.
void zCamSplineCommonMix::InitPaths(int viewport)
{
    if (!mCurveInfo)
        return;
    mCurveFollower.Init(*mCurveInfo, zViewportGetCamera(viewport).cameraPlayersMidpoint);
    mCameraPathPosSprung.mGoal = mCurveFollower.mInfo.mCurvePos[zCameraCurve::eCamCurve_Camera];
    mCameraPathPosSprung.Reset();
}

// --- The rail camera -------------------------------------------------------------

void zCamSpline::create()
{
    xCam::create();
    cfg_common.priority = 0x81;
}

// The curve object's link is cleared only while it still names this camera. Another pool camera
// may have been activated for the same curve since, and its link must survive this stop.
void zCamSpline::stop()
{
    xCam::stop();
    if (mCurveInfo && mCurveInfo->mCamera == this)
        mCurveInfo->mCamera = nullptr;
}

// The CurveRail part of the record is read only when the record is of that type; otherwise, or
// without a record, the answer is 0.
int zCamSpline::GetRailAsset_LookCurve()
{
    const Sext::CurveCamera* r = CurveRecord();
    return r && r->CamType.get() == Sext::CurveCamera::CamTypes::CurveRail ? r->CurveRail.LookCurve.get() : 0;
}

bool zCamSpline::GetRailAsset_FloorMountOff()
{
    const Sext::CurveCamera* r = CurveRecord();
    return r && r->CamType.get() == Sext::CurveCamera::CamTypes::CurveRail && r->CurveRail.FloorMountOff.get();
}

// Springs the mount height towards the viewport manager's blended floor mount. It must run before
// the pitch goal is worked out, because CalcPitchGoal() reads mMountY.mCurrent.
void zCamSpline::UpdateFloorMount(float dt)
{
    mMountY.mGoal = zViewportGetCamera(viewportIndex).blendedFloorMount.mResult.y;
    mMountY.Update(dt);
}

// Yaw is measured from +z towards +x: a look-at point 3 further in x and 3 in z gives 45 degrees,
// and a bead yaw offset of 10 makes it 55. Only goals are set here; the caller decides whether to
// spring or snap to them.
void zCamSpline::CalcOrientGoals(const xVec3& camPos)
{
    const zCameraCurve::BeadInfo& info = mCurveFollower.mInfo;
    const xVec3& L = zViewportGetCamera(viewportIndex).cameraLookAt;
    mYaw.mGoal = xatan2(L.x - camPos.x, L.z - camPos.z) + info.mYawOffset * kCamDegToRad;
    mRoll.mGoal = info.mRollOffset * kCamDegToRad;
    CalcPitchGoal(camPos);
}

// Positive pitch looks down. With the target 5 below the camera and 10 away, d.y / length is -0.5,
// so the pitch is 30 degrees; a bead pitch offset of 10 lowers that to 20.
void zCamSpline::CalcPitchGoal(const xVec3& camPos)
{
    xVec3 L = zViewportGetCamera(viewportIndex).cameraLookAt;
    // The look-at point lends only x and z. Its height is replaced by the sprung floor mount plus
    // a fixed offset, so the pitch follows the mount and not the look-at height.
    L.y = mTargetyOffset + mMountY.mCurrent;
    const xVec3 d = L - camPos;
    const float length = d.length();
    float pitch = 0.0f;
    // A target practically at the camera has no direction and would divide by zero; the pitch goal
    // is then 0, with neither bead offset nor limits applied.
    if (length >= 1e-5f)
    {
        pitch = -xasin(d.y / length) - mCurveFollower.mInfo.mPitchOffset * kCamDegToRad;
        if (mUsePitchLimit)
            pitch = std::min(std::max(pitch, mPitchLimitLower), mPitchLimitUpper);
    }
    mPitch.mGoal = pitch;
}

// Limits the sideways lead: -3 with a left margin of 1 becomes -1, while 2 with a right margin of
// 5 stays 2. During a look-at blend the lead is taken unlimited. The test uses coll_mat, which
// must already hold the current rail placement.
void zCamSpline::CalcXOffsetGoal(float lead)
{
    if (!zViewportGetCamera(viewportIndex).blendedLookat.mBlending)
    {
        zPlayerConstrainer::OOBExtent ext;
        zPlayerConstrainer::PlayersOOB(ext, *this, coll_mat.at, 2);
        // The lead goes no further than the players' free margin on its side.
        if (lead < 0.0f)
            lead = std::max(lead, -ext.leftXMargin);
        else if (lead > 0.0f)
            lead = std::min(lead, ext.rightXMargin);
    }
    mXOffset.mGoal = lead;
}

void zCamSpline::ApplyBeadSettings(const zCameraCurve::BeadInfo& info)
{
    ApplyWalls(info.mNearWallScale, info.mFarWallScale);
    fov = info.mFOV;
}

// Works on angle goals, not sprung angles, so that PlayersOutside() can judge a rail position at
// once, without waiting for the springs. Refreshing coll_mat last is what makes that test see the
// new place.
void zCamSpline::PlaceOnRail()
{
    const zCameraCurve::BeadInfo& info = mCurveFollower.mInfo;
    ApplyBeadSettings(info);
    coll_spatial.coord.cart = info.mCurvePos[zCameraCurve::eCamCurve_Camera];
    mCameraPathPosSprung.mGoal = coll_spatial.coord.cart;
    CalcOrientGoals(coll_spatial.coord.cart);
    coll_spatial.orient.quat = EulerQuat(mYaw.mGoal, mPitch.mGoal, mRoll.mGoal);
    refresh_mat(coll_mat, coll_spatial);
}

bool zCamSpline::PlayersOutside()
{
    zPlayerConstrainer::OOBExtent ext;
    return (zPlayerConstrainer::PlayersOOB(ext, *this, coll_mat.at, 0) & 0x7) != 0;
}

// Snaps everything into place without easing. The order matters: the curve point is needed for the
// angles, the settled mount height for the pitch, and the rotated coll_mat for the lead.
void zCamSpline::start()
{
    xCam::start();
    coord_type = XCAM_COORD_CART;
    orient_type = XCAM_ORIENT_QUAT;
    flags = (flags & ~XCAM_PLACED) | XCAM_COLL_SPATIAL;
    mCurveAsCenter = mUsePitchLimit = false;
    mPitchLimitUpper = mPitchLimitLower = 0.0f;
    if (const Sext::CurveCamera* r = CurveRecord())
    {
        mCurveAsCenter = r->CurveAsCenter.get();
        mUsePitchLimit = r->UsePitchLimits.get();
        // Down is positive, so a down limit of 30 and an up limit of 20 allow pitches from -20 to
        // 30 degrees, held in radians.
        mPitchLimitUpper = r->PitchDownLimit.get() * kCamDegToRad;
        mPitchLimitLower = -r->PitchUpLimit.get() * kCamDegToRad;
    }
    mSprungTargetPos.mResponse = 2.0f * cDefaultCameraSpring;
    mTargetyOffset = 2.0f;
    cfg_common.priority = 0x81;
    InitPaths(viewportIndex);
    const zCameraCurve::BeadInfo& info = mCurveFollower.mInfo;
    coll_spatial.coord.cart = info.mCurvePos[zCameraCurve::eCamCurve_Camera];
    // The mount spring is reset before the angles are worked out, since the pitch goal reads its
    // current value and would otherwise use a height left from earlier use.
    UpdateFloorMount(0.0f);
    mMountY.Reset();
    CalcOrientGoals(coll_spatial.coord.cart);
    mYaw.Reset();
    mPitch.Reset();
    mRoll.Reset();
    coll_spatial.orient.quat = EulerQuat(mYaw.mGoal, mPitch.mGoal, mRoll.mGoal);
    refresh_mat(coll_mat, coll_spatial);
    CalcXOffsetGoal(info.mLeadOffset);
    mXOffset.Reset();
    mYOffset.mGoal = info.mYOffset;
    mYOffset.Reset();
    // The offsets go on the placed coordinate and not into mCameraPathPosSprung, which keeps the
    // bare curve point. That lets update() add them afresh every frame.
    coll_spatial.coord.cart = mCameraPathPosSprung.mGoal + coll_mat.left * mXOffset.mGoal;
    coll_spatial.coord.cart.y += mYOffset.mGoal;
    refresh_mat(coll_mat, coll_spatial);
    spatial = coll_spatial;
    mat = coll_mat;
}

void zCamSpline::update(xScene&, float dt)
{
    if (const Sext::CurveCamera* r = CurveRecord())
        zCamPlacedCopyDof(*this, *r);
    UpdateFloorMount(dt);
    zCam& manager = zViewportGetCamera(viewportIndex);

    // Read before the follower moves, because UpdatePosition() overwrites it. It is the place the
    // camera really kept last frame, which may lie short of the players' projection.
    const float previousU = mCurveFollower.mInfo.mCurveU[zCameraCurve::eCamCurve_Player];
    mCurveFollower.UpdatePosition(mCurveFollower.PlayerProjectPos(manager.cameraPlayersMidpoint));
    const float newU = mCurveFollower.mInfo.mCurveU[zCameraCurve::eCamCurve_Player];
    PlaceOnRail();

    if (!manager.blendedLookat.mBlending && PlayersOutside())
    {
        // A player left the view after the rail step: the first tenth of the
        // step at which every player is in bounds is kept; when none is, the
        // whole step stands.
        bool inBounds = false;
        // For a step from 0.2 to 0.4, k = 0 tries the old place 0.2 and k = 3 tries 0.26. The full
        // step is not tried again, as it has just failed. A failed try restores the follower, and
        // PlaceOnRail() must follow each move so that the test sees it.
        for (int k = 0; k < kRailSubSteps && !inBounds; ++k)
        {
            const zCameraCurve::Follower saved = mCurveFollower;
            mCurveFollower.UpdatePosition(previousU + (newU - previousU) * (float(k) / kRailSubSteps));
            PlaceOnRail();
            inBounds = !PlayersOutside();
            if (!inBounds)
                mCurveFollower = saved;
        }
        if (!inBounds)
        {
            mCurveFollower.UpdatePosition(newU);
            PlaceOnRail();
        }
    }

    // The springs run once, after the rail place is settled, so the trial places above never leak
    // into the displayed motion.
    mCameraPathPosSprung.Update(dt);
    mYaw.Update(dt);
    mPitch.Update(dt);
    mRoll.Update(dt);
    spatial.coord.cart = mCameraPathPosSprung.mCurrent;
    spatial.orient.quat = EulerQuat(mYaw.mCurrent, mPitch.mCurrent, mRoll.mCurrent);
    refresh_mat(mat, spatial);
    // The collision placement takes the goals, ahead of the displayed camera while the springs
    // catch up.
    coll_spatial.orient.quat = EulerQuat(mYaw.mGoal, mPitch.mGoal, mRoll.mGoal);
    coll_spatial.coord.cart = mCameraPathPosSprung.mGoal;
    refresh_mat(coll_mat, coll_spatial);

    const zCameraCurve::BeadInfo& info = mCurveFollower.mInfo;
    // The second condition keeps the spring running after the lead has dropped to 0, so the camera
    // glides back instead of jumping. The shift needs the matrices refreshed above for their left
    // axis.
    if (info.mLeadOffset != 0.0f || std::fabs(mXOffset.mCurrent) > 1e-5f)
    {
        CalcXOffsetGoal(info.mLeadOffset);
        mXOffset.Update(dt);
        spatial.coord.cart += mat.left * mXOffset.mCurrent;
        coll_spatial.coord.cart += coll_mat.left * mXOffset.mGoal;
    }
    // Same run-out rule as for the sideways lead, but the shift is along world y, whatever the
    // camera's roll.
    if (info.mYOffset != 0.0f || std::fabs(mYOffset.mCurrent) > 1e-5f)
    {
        mYOffset.mGoal = info.mYOffset;
        mYOffset.Update(dt);
        spatial.coord.cart.y += mYOffset.mCurrent;
        coll_spatial.coord.cart.y += mYOffset.mGoal;
    }
    // The offsets moved the coordinates after the matrices were built, so these are refreshed once
    // more.
    refresh_mat();
}

// With a centre line or a pitch limit in use, the matrix is left exactly as update() made it.
void zCamSpline::FinalAdjust(float)
{
    if (!mCurveAsCenter && !mUsePitchLimit)
        zPlayerConstrainer::AdjustCameraMatrix(mat);
}

// A null centre leaves both outputs untouched. The second target is written only with at most one
// player, and before the centre-line projection, so the two can differ.
void zCamSpline::GetTargets(xVec3* center, xVec3* second)
{
    if (!center)
        return;
    if (CountPlayers() > 1)
        *center = zPlayerConstrainer::GetPlayerCenter();
    else
    {
        // Takes the first occupied slot; when slots 0 to 2 are empty, slot 3 is used without a
        // check.
        int player = 0;
        while (player < 3 && !zPlayers().Player(player))
            ++player;
        xVec3 p{};
        zPlayers().ModelPosition(player, p);
        p.y = zPlayers().LastGoodY(player);
        // The look curve is a percentage held to 0 to 100: at 25, a player whose projection lies 8
        // units away gives a centre 2 units towards it.
        const float t = std::clamp(static_cast<float>(GetRailAsset_LookCurve()), 0.0f, 100.0f) / 100.0f;
        const xVec3 onCurve = mCurveFollower.PlayerProjectPos(p);
        *center = p + (onCurve - p) * t;
        if (second)
            *second = *center;
    }
    if (mCurveAsCenter)
        *center = mCurveFollower.PlayerProjectPos(*center);
}

// --- The curve point-of-interest camera ---------------------------------------------

void zCamTargetSpline::create()
{
    zCam2Player::create();
    cfg_common.priority = 0x81;
}

void zCamTargetSpline::stop()
{
    xCam::stop();
    if (mCurveInfo && mCurveInfo->mCamera == this)
        mCurveInfo->mCamera = nullptr;
}

// Without a curve object the point is left as it is and false is returned.
bool zCamTargetSpline::ProjectOnPlayerCurve(xVec3& p)
{
    if (!mCurveInfo)
        return false;
    p = mCurveFollower.PlayerProjectPos(p);
    return true;
}

// Needs the follower and mCameraPathPosSprung up to date, so callers move those first.
void zCamTargetSpline::ApplyBeadValues(bool)
{
    const zCameraCurve::BeadInfo& info = mCurveFollower.mInfo;
    set_secondary_target(mCameraPathPosSprung.mCurrent, info.mTargetRadius, info.mTargetMarginAngle * kCamDegToRad);
    mYOffset.mGoal = info.mYOffset;
    // Starting from the default rest placement keeps the scales and offsets from piling up: a
    // default distance of 10 with a scale of 1.2 is 12 every frame, not 14.4 on the second.
    rest_config config = get_rest_default();
    config.dist *= info.mDistanceScale;
    // Here the lead is an angle in degrees added to the yaw, so yaw 10 and lead 5 turn the camera
    // by 15. The rail camera uses the same bead value as a sideways distance.
    config.yaw_offset += (info.mYawOffset + info.mLeadOffset) * kCamDegToRad;
    config.input_center_phi += info.mPitchOffset * kCamDegToRad;
    config.roll_offset += info.mRollOffset * kCamDegToRad;
    set_rest(config);
    ApplyWalls(info.mNearWallScale, info.mFarWallScale);
    fov = info.mFOV;
}

// The bead values must be in the rest placement before reset() and apply_basis() run, and they
// also set the goal that mYOffset is reset with.
void zCamTargetSpline::start()
{
    zCam2Player::start();
    InitPaths(viewportIndex);
    ApplyBeadValues(false);
    reset();
    apply_basis();
    refresh_mat();
    mFirstFrame = true;
    mYOffset.Reset();
    if (mYOffset.mGoal != 0.0f)
    {
        // The displayed height is set before the collision height is raised. With a collision
        // height of 5 and an offset of 2 both end at 7; in the other order the displayed one would
        // be 9.
        spatial.coord.cart.y = coll_spatial.coord.cart.y + mYOffset.mGoal;
        coll_spatial.coord.cart.y += mYOffset.mGoal;
        refresh_mat();
    }
}

void zCamTargetSpline::pre_update(xScene&)
{
    oldSpatial = spatial;
    oldMat = mat;
}

// The follower and its spring move first, because the secondary target handed over in
// ApplyBeadValues() is the sprung point, and the two-player update then works with this frame's
// target and rest placement.
void zCamTargetSpline::update(xScene& scene, float dt)
{
    zCam& manager = zViewportGetCamera(viewportIndex);
    mCurveFollower.UpdatePosition(mCurveFollower.PlayerProjectPos(manager.cameraPlayersMidpoint));
    mCameraPathPosSprung.mGoal = mCurveFollower.mInfo.mCurvePos[zCameraCurve::eCamCurve_Camera];
    mCameraPathPosSprung.Update(dt);
    ApplyBeadValues(true);
    zCam2Player::update(scene, dt);
    // The height offset is added after the two-player update, sprung for the display and as its
    // goal for collision; it runs on until it has faded out.
    if (mYOffset.mGoal != 0.0f || std::fabs(mYOffset.mCurrent) > 1e-5f)
    {
        mYOffset.Update(dt);
        spatial.coord.cart.y += mYOffset.mCurrent;
        coll_spatial.coord.cart.y += mYOffset.mGoal;
    }
    if (const Sext::CurveCamera* r = CurveRecord())
        zCamPlacedCopyDof(*this, *r);
    refresh_mat();
}
