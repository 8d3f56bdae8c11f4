// The two-player camera base: its springs, target info, player framing,
// secondary target, near-wall push, wall avoidance and placements.
#include "Game/Cameras/zCam2Player.h"

#include "Core/x/xEnt.h"
#include "Core/x/xGameServices.h"
#include "Core/x/xMath.h"
#include "Core/x/xMath3.h"
#include "Engine/Physics/HavokEntity.h"
#include "Engine/Physics/HavokWorld.h"
#include "Engine/World/EntityManager.h"
#include "Game/Cameras/xCamBlend.h"
#include "Game/Cameras/zCam.h"
#include "Game/Cameras/zPlayerConstrainer.h"
#include "Game/Entities/zPlatform.h"
#include "Game/Frame/zGlobals.h"
#include "Game/Frame/zScene.h"
#include "Game/Frame/zViewport.h"
#include "Schema/Sext/Cameras.h"
#include "Schema/Sext/Entities.h"

#include <algorithm>
#include <cmath>

namespace zCam2PlayerNS {

// Upper bound for the orbit distance that the near-wall push may ask for, and the distance it uses
// outright when the geometry gives no usable divisor.
constexpr float kMaxPushDist = 15.0f;
constexpr float kFramingMargin = 0.10472f;   // 6 degrees
// Smaller than kFramingMargin, so the lock test allows players nearer the screen edge than the
// framing clamps do; the pivot is held back only once the wider limit is broken too.
constexpr float kLockMargin = 0.0698132f;    // 4 degrees
constexpr float kSecondaryDeadZone2 = 0.5625f; // 0.75 squared
// World units; yaw_past_limit turns it into an angle, so a player's side, not just the centre, has
// to stay inside the view.
constexpr float kPlayerHalfWidth = 0.65f;
constexpr uint32_t kCurveCameraType = 73;

namespace CurveCameraCollision {

// The wall-avoidance ray's collector: the nearest hit, passing over platforms
// and simple objects whose records turn camera collision off or make them go
// transparent.
class zRayHitCollector : public hkpRayHitCollector
{
public:
    // Needed before each cast: a fraction left from an earlier ray would make addRayHit drop hits
    // that lie farther along the new one.
    void reset()
    {
        hitIt = false;
        nearDist = 1.0f;
        m_earlyOutHitFraction = 1.0f;
    }
    void addRayHit(const hkpWorldRayCastOutput& output) override
    {
        const hkpWorldObject* body = output.m_rootCollidable ? output.m_rootCollidable->getOwner() : nullptr;
        // Leaves before the early-out fraction is touched, so an ignored body cannot hide a wall
        // behind it.
        if (body && CameraTransparent(body->getUserData()))
            return;
        if (output.m_hitFraction < nearDist)
        {
            hitIt = true;
            nearDist = output.m_hitFraction;
            // Lowering the early-out fraction lets Havok skip anything beyond the nearest accepted
            // hit.
            m_earlyOutHitFraction = nearDist;
        }
    }

    bool hitIt = false;
    float nearDist = 1.0f;

private:
    // A body's user data is an object of the current scene only when such an
    // object lies at that address.
    static bool CameraTransparent(uintptr_t owner)
    {
        zScene* scene = globals.sceneCur;
        if (!scene || !owner)
            return false;
        bool transparent = false;
        for (uint32_t type : {kRTTID_Platform, kRTTID_SimpleObjectOG})
        {
            // Addresses are compared before anything is dereferenced, so user data that belongs to
            // some other kind of body simply matches nothing. The asset casts below rely on the
            // type being scanned, which is why the two types are walked separately.
            scene->ForEach(type, [&](xBase* object) {
                if (reinterpret_cast<uintptr_t>(object) != owner)
                    return;
                const auto* ent = dynamic_cast<const xEnt*>(object);
                if (!ent || !ent->asset)
                    return;
                if (type == kRTTID_Platform)
                {
                    const auto* a = static_cast<const Sext::xPlatformAsset*>(ent->asset);
                    transparent = a->CameraCollisionOff.get() || a->GoTransparent.get();
                }
                else
                {
                    const auto* a = static_cast<const Sext::xSimpleObjAsset*>(ent->asset);
                    transparent = a->CameraCollisionOff.get() || a->GoTransparent.get();
                }
            });
        }
        return transparent;
    }
};

} // namespace CurveCameraCollision

} // namespace zCam2PlayerNS

using namespace zCam2PlayerNS;

namespace {

// Yaw in the XZ plane from one point to another, 0 along +z and a quarter turn along +x: from
// (0,0,0) to (1,0,0) it is pi/2. Height is ignored.
float Direction(const xVec3& from, const xVec3& to)
{
    return xatan2(to.x - from.x, to.z - from.z);
}

// Counts occupied player slots, including hidden players and those that are no camera focus;
// FramedPlayer is the stricter test.
int PlayerCount()
{
    int count = 0;
    for (int i = 0; i < 4; ++i)
        count += zPlayers().Player(i) ? 1 : 0;
    return count;
}

bool FramedPlayer(int i)
{
    return zPlayers().Player(i) && zCamIsCameraFocus(i) && !zPlayers().IsHidden(i);
}

xVec3 ModelPos(int i)
{
    // Zeroed first, and the call's result is not checked, so the world origin is returned if no
    // position gets written.
    xVec3 p{};
    zPlayers().ModelPosition(i, p);
    return p;
}

} // namespace

// theta is the yaw around the origin and phi the elevation above it. With theta 0, phi 0.2618 (15
// degrees) and dist 9, the offset is about (0, 2.33, 8.69). sync_polar_goals does the reverse.
xVec3 zCam2PlayerPolarToCart(const xVec3& origin, float theta, float phi, float dist)
{
    const float c = dist * std::cos(phi);
    return origin + xVec3{c * std::sin(theta), dist * std::sin(phi), c * std::cos(theta)};
}

zCam2Player::rest_config zCam2Player::get_rest_default()
{
    return {9.0f, 0.2617994f, 0.0f, 0.0f, 0.0f};
}

// Callers write the goals first and snap afterwards, so that a reset or an inherited basis does
// not swing in from old values.
void zCam2Player::basis_traits::snap_springs()
{
    origin.Reset();
    theta.Reset();
    phi.Reset();
    dist.Reset();
    yaw.Reset();
    thetaRestore.Reset();
    phiRestore.Reset();
    distRestore.Reset();
}

void zCam2Player::create()
{
    xCam::create();
    flags |= XCAM_COLL_SPATIAL;
    coord_type = XCAM_COORD_CART;
    orient_type = XCAM_ORIENT_QUAT;
    mHaveSecondary = false;
    // Height of the pivot above the smoothed floor mount, added whenever the origin goal is built.
    mPivotYOffset = 2.0f;
}

void zCam2Player::start()
{
    xCam::start();
    // Each start puts the default rest pose back, so a configuration given through set_rest has to
    // come after start to last.
    set_rest(get_rest_default());
    // Only a curve camera's record has the centre-line flag; any other owner
    // (a point of interest, none) leaves it off.
    mCurveAsCenter = false;
    if (World::EntityManager* manager = World::GetEntityManager())
    {
        if (const auto* record = static_cast<const Sext::CurveCamera*>(manager->FindAssetOfType(owner, kCurveCameraType)))
            mCurveAsCenter = record->CurveAsCenter.get();
    }
}

void zCam2Player::set_rest(const rest_config& config)
{
    rest = config;
}

void zCam2Player::set_secondary_target(const xVec3& position, float radius, float marginAngle)
{
    mHaveSecondary = true;
    // With a null entity the position stays as passed; the overload below stores the entity, and
    // its centre is read again whenever the target is used.
    mSecondary = {nullptr, position, radius, marginAngle};
}

void zCam2Player::set_secondary_target(xEnt& ent, float radius, float marginAngle)
{
    mHaveSecondary = true;
    // Only the pointer is kept, so the entity has to stay alive for as long as it is the secondary
    // target.
    mSecondary = {&ent, xEntGetCenter(&ent), radius, marginAngle};
}

void zCam2Player::reset()
{
    mIsLocked = false;
    reset_springs();
    // Replaced after the springs were snapped: the goal takes the look-at's own height, while the
    // location below is still built from the springs' current values.
    mBasis.origin.mGoal = mTargetPos.mGoal;
    mBasis.location = sprung_position();
    xCamSupportLOSBar::cfg = {-1.6f, 0.0f, 0.5f, 0.7f, 0.495f, 3.0f};
    mLOSBar.reset(mBasis.origin.mCurrent, mBasis.location);
}

// The order matters. reset_basis subtracts the yaw offset's goal and snaps the origin to its goal,
// so the offsets and the target info have to be in place before it runs.
void zCam2Player::reset_springs()
{
    mMountY.mResponse = 17.5f;
    mYawOffset.mGoal = rest.yaw_offset;
    mYawOffset.Reset();
    mRollOffset.mGoal = rest.roll_offset;
    mRollOffset.Reset();
    reset_target_info();
    reset_basis();
}

void zCam2Player::update_target_info(float dt)
{
    zCam& manager = zViewportGetCamera(viewportIndex);
    mTargetPos.mGoal = manager.cameraLookAt;
    mTargetPos.Update(dt);
    mMountY.mGoal = manager.blendedFloorMount.mResult.y;
    mMountY.Update(dt);
    // The pivot takes x and z from the look-at point but its height from the floor mount's spring,
    // so the look-at's own height does not move it.
    mBasis.origin.mGoal = {mTargetPos.mGoal.x, mPivotYOffset + mMountY.mCurrent, mTargetPos.mGoal.z};
}

void zCam2Player::reset_target_info()
{
    zCam& manager = zViewportGetCamera(viewportIndex);
    mTargetPos.mGoal = manager.cameraLookAt;
    mTargetPos.Reset();
    mMountY.mGoal = manager.blendedFloorMount.mResult.y;
    mMountY.Reset();
    mBasis.origin.mGoal = {mTargetPos.mGoal.x, mPivotYOffset + mMountY.mCurrent, mTargetPos.mGoal.z};
}

xVec3 zCam2Player::goal_position() const
{
    return zCam2PlayerPolarToCart(mBasis.origin.mGoal, mBasis.theta.mGoal, mBasis.phi.mGoal, mBasis.dist.mGoal);
}

xVec3 zCam2Player::sprung_position() const
{
    return zCam2PlayerPolarToCart(mBasis.origin.mCurrent, mBasis.theta.mCurrent, mBasis.phi.mCurrent,
                                  mBasis.dist.mCurrent);
}

float zCam2Player::theta_to_yaw_goal(float theta) const
{
    // The camera sits at angle theta from the pivot and has to look back at it, hence the half
    // turn: at theta 0 it stands on the +z side and faces yaw pi. reset_basis and clamp_secondary
    // use the inverse, yaw - offset - pi.
    return xClampAngle0_2PI(PI + theta + mYawOffset.mGoal);
}

// Builds a rest pose behind the pivot. The facing is towards the secondary target if there is one,
// else the camera matrix's present heading; a facing of pi/2 without yaw offset gives theta 3pi/2.
// Needs the origin goal to be set already.
void zCam2Player::reset_basis()
{
    float a = 0.0f;
    if (mHaveSecondary)
    {
        if (mSecondary.ent)
            mSecondary.position = xEntGetCenter(mSecondary.ent);
        a = Direction(mBasis.origin.mGoal, mSecondary.position);
    }
    else
        a = xatan2(mat.at.x, mat.at.z);
    basis_traits& b = mBasis;
    b.theta.mGoal = xClampAngle0_2PI(a - mYawOffset.mGoal - PI);
    b.yaw.mGoal = a;
    b.thetaRestore.mGoal = b.theta.mGoal;
    b.dist.mGoal = b.distRestore.mGoal = rest.dist;
    b.phi.mGoal = b.phiRestore.mGoal = rest.input_center_phi;
    b.snap_springs();
    mPreCollideThetaRestoreGoal = b.thetaRestore.mGoal;
    b.location = goal_position();
    b.theta.mVelocityMax = b.yaw.mVelocityMax = b.dist.mVelocityMax = 2.0f;
    b.thetaRestore.mResponse = 15.0f;
    b.phiRestore.mResponse = 10.0f;
    b.distRestore.mResponse = 10.0f;
}

// Rebuilds the polar goals from a location that was set directly, as after a collision. The
// restore springs are snapped as well, because update_camera_goals copies phi and distance from
// their current values and would otherwise undo the move on the next frame.
void zCam2Player::sync_polar_goals()
{
    basis_traits& b = mBasis;
    const xVec3 d = b.location - b.origin.mGoal;
    const float dist = d.length();
    b.theta.mGoal = xAngleClampFast(xatan2(d.x, d.z));
    b.dist.mGoal = dist;
    b.phi.mGoal = dist > 0.001f ? xasin(d.y / dist) : d.z;
    b.thetaRestore.mGoal = b.theta.mGoal;
    b.phiRestore.mGoal = b.phi.mGoal;
    b.distRestore.mGoal = b.dist.mGoal;
    b.thetaRestore.Reset();
    b.phiRestore.Reset();
    b.distRestore.Reset();
}

// Takes over the view being blended from. Another two-player camera hands over its whole basis,
// pivot and spring state included; for any other source the polar goals are derived from the
// collision matrix around this camera's own pivot.
void zCam2Player::inherit_basis()
{
    zCam2Player* from = blender && blender->src ? blender->src->get_zCam2Player() : nullptr;
    if (from && from != this)
        mBasis = from->mBasis;
    else
    {
        mBasis.location = coll_mat.pos;
        sync_polar_goals();
        mBasis.yaw.mGoal = xatan2(coll_mat.at.x, coll_mat.at.z);
    }
    mBasis.snap_springs();
}

// Tests the goal pose against half the field of view less the margin. Returns 0 when the players
// fit, 1 when turning can bring the worse one in, and 2 when the pair is wider than the view.
// `excess` is the signed angle to subtract from the yaw, 0 when they fit.
int zCam2Player::yaw_past_limit(float& excess, float margin)
{
    excess = 0.0f;
    const xVec3 c = goal_position();
    const float yaw = mBasis.yaw.mGoal;
    int pair[2] = {-1, -1};
    if (PlayerCount() == 1)
    {
        for (int i = 0; i < 4; ++i)
        {
            if (zPlayers().Player(i))
                pair[0] = pair[1] = i;
        }
    }
    else
    {
        // Larger than any dot product of unit vectors, so the first framed pair is always taken.
        // The smallest dot then picks the two players farthest apart as seen from the camera.
        float smallest = 99.0f;
        for (int i = 0; i < 4; ++i)
        {
            for (int j = i + 1; j < 4 && FramedPlayer(i); ++j)
            {
                if (!FramedPlayer(j))
                    continue;
                xVec3 di = ModelPos(i) - c, dj = ModelPos(j) - c;
                di.safe_normalize({0, 0, 1});
                dj.safe_normalize({0, 0, 1});
                const float dot = di.dot(dj);
                if (dot < smallest)
                {
                    smallest = dot;
                    pair[0] = i;
                    pair[1] = j;
                }
            }
        }
    }
    // Several players but fewer than two framed ones: nothing to limit.
    if (pair[0] < 0)
        return 0;
    float a[2], h[2];
    for (int k = 0; k < 2; ++k)
    {
        const xVec3 p = ModelPos(pair[k]);
        h[k] = xatan2(kPlayerHalfWidth, (p - c).length());
        a[k] = xClampAnglePI_PI(yaw - Direction(c, p));
    }
    const float limit = 0.5f * fov - margin;
    if (std::fabs(a[0]) + h[0] <= limit && std::fabs(a[1]) + h[1] <= limit)
        return 0;
    // Players on opposite sides whose outer edges span more than the view. With limit 0.395,
    // angles 0.5 and -0.4 and half widths 0.05, half the span is 0.5; the excess of 0.05 centres
    // the pair at +/-0.45.
    if (a[0] * a[1] < 0.0f && (std::fabs(a[0]) + std::fabs(a[1]) + h[0] + h[1]) * 0.5f > limit)
    {
        excess = 0.5f * (a[0] > a[1] ? (a[0] + h[0]) + (a[1] - h[1]) : (a[0] - h[0]) + (a[1] + h[1]));
        return 2;
    }
    const int k = std::fabs(a[0]) >= std::fabs(a[1]) ? 0 : 1;
    // Just enough to bring the worse player's outer edge to the limit: angle 0.5 and half width
    // 0.05 against 0.395 give 0.155.
    excess = std::copysign(std::fabs(a[k]) + h[k] - limit, a[k]);
    return 1;
}

void zCam2Player::clamp_players()
{
    // No clamping while neither of the first two players is a focus, or while the look-at point is
    // still blending to a new set of targets.
    const bool focus = zCamIsCameraFocus(0) || (PlayerCount() > 1 && zCamIsCameraFocus(1));
    if (!focus || zViewportGetCamera(viewportIndex).blendedLookat.mBlending)
        return;
    // Distance first: the yaw clamp measures from goal_position, which the push moves.
    clamp_players_nearwall();
    clamp_players_yawoffset();
}

// Backs the camera away when a focused player is nearer than the near wall, measured along the
// view direction. Only the first two players count.
void zCam2Player::clamp_players_nearwall()
{
    basis_traits& b = mBasis;
    const float yaw = b.yaw.mGoal;
    const xVec3 f{std::sin(yaw), 0.0f, std::cos(yaw)};
    const xVec3 c = goal_position();
    float m = zPlayerConstrainer::sFarWall;
    for (int i = 0; i < 2; ++i)
    {
        if (zPlayers().Player(i) && zCamIsCameraFocus(i))
            m = std::min(m, f.dotXZ(ModelPos(i) - c));
    }
    if (!(m < zPlayerConstrainer::sNearWall))
        return;
    xVec3 p = b.origin.mGoal - c;
    p.y = 0.0f;
    // Zero when the camera is straight above or below the pivot; the cosine is then 0 and the
    // branch below avoids dividing by it.
    p.safe_normalize({0, 0, 0});
    const float cosine = f.dotXZ(p);
    if (std::fabs(cosine) <= 1e-5f)
    {
        b.dist.mGoal = kMaxPushDist;
        return;
    }
    const float cosPhi = std::cos(b.phi.mGoal);
    // The missing depth is converted to orbit distance through the view angle and the elevation.
    // With a near wall of 3, a player at depth 2, cosine 1, phi 0.2618 and distance 9, it is 9 + 1
    // / 0.966, about 10.04.
    float need = std::fabs(cosPhi) > 1e-5f ? b.dist.mGoal + (zPlayerConstrainer::sNearWall - m) / cosine / cosPhi
                                           : kMaxPushDist;
    need = std::max(std::min(need, kMaxPushDist), rest.dist);
    // avoid_walls sets this flag when it shortens the distance under an obstacle; pushing back out
    // would undo that.
    if (!mCancelNearWall)
    {
        b.dist.mGoal = need;
        b.distRestore.mGoal = need;
        b.distRestore.Reset();
    }
}

void zCam2Player::clamp_players_yawoffset()
{
    basis_traits& b = mBasis;
    float excess = 0.0f;
    // With a yaw offset the camera first moves around the pivot, and the new theta is kept in the
    // restore spring. The limit is then tested again, since the viewpoint has changed, and only
    // what remains is turned out by yaw.
    if (std::fabs(mYawOffset.mGoal) >= 1e-5f && yaw_past_limit(excess, kFramingMargin) != 0)
    {
        b.theta.mGoal = xClampAngle0_2PI(b.theta.mGoal + excess);
        b.thetaRestore.mGoal = b.theta.mGoal;
        b.thetaRestore.Reset();
    }
    if (yaw_past_limit(excess, kFramingMargin) != 0)
        b.yaw.mGoal = xClampAngle0_2PI(b.yaw.mGoal - excess);
}

void zCam2Player::clamp_secondary()
{
    if (!mHaveSecondary)
        return;
    basis_traits& b = mBasis;
    if (mSecondary.ent)
        mSecondary.position = xEntGetCenter(mSecondary.ent);
    xVec3 d = mSecondary.position - b.origin.mGoal;
    d.y = 0.0f;
    // Angular half size of the target, less its margin and not below 0, seen as if the camera
    // stood across the pivot. Radius 2, target 6 from the pivot, camera 9 out at phi 0:
    // atan(2/15), about 0.133.
    const float s = std::max(xAngleClampFast(xatan2(mSecondary.radius,
                                                    d.length() + b.dist.mGoal * std::fabs(std::cos(b.phi.mGoal)))) -
                                 mSecondary.marginAngle,
                             0.0f);
    // Near the pivot the target's direction means nothing: the camera holds.
    if (!(d.length2() > kSecondaryDeadZone2))
        return;
    const float yawOffset = mYawOffset.mGoal;
    if (s >= 0.5f * fov)
    {
        // It cannot fit: look at it across the pivot.
        const float t = xrmod(Direction(mSecondary.position, b.origin.mGoal) - yawOffset);
        b.yaw.mGoal = xClampAngle0_2PI(PI + t + yawOffset);
        b.thetaRestore.mGoal = t;
    }
    else
    {
        float yaw = theta_to_yaw_goal(b.theta.mGoal);
        const float toTarget = Direction(goal_position(), mSecondary.position);
        const float off = xClampAnglePI_PI(toTarget - yaw);
        const float allowed = 0.5f * fov - s;
        // Turns only by the part beyond the allowed angle: 0.6 off with 0.417 allowed turns the
        // yaw by 0.183 and leaves the target at the edge.
        if (std::fabs(off) > allowed)
            yaw = xClampAngle0_2PI(yaw + off - std::copysign(allowed, off));
        b.yaw.mGoal = yaw;
        b.thetaRestore.mGoal = xClampAngle0_2PI(yaw - yawOffset - PI);
    }
    // The orbit follows the restore spring's current value, not its goal, so a jump in the wanted
    // angle becomes a smooth swing.
    b.theta.mGoal = b.thetaRestore.mCurrent;
}

// Works out this frame's goal pose: distance and elevation from the restore springs, then the
// secondary target, the players and last the collision bar. update may run it several times a
// frame, putting mBasis back before each trial.
void zCam2Player::update_camera_goals(float)
{
    basis_traits& b = mBasis;
    b.phi.mGoal = b.phiRestore.mCurrent;
    b.dist.mGoal = b.distRestore.mCurrent;
    clamp_secondary();
    clamp_players();
    mLOSBar.begin_update(b.origin.mGoal);
    mLOSBar.precollide();
    mPreCollideThetaRestoreGoal = b.thetaRestore.mGoal;
    mLOSBar.stern_loc = goal_position();
    if (mLOSBar.collide_pivot())
    {
        // The bar's stern is the camera end: it goes in as the goal position and is read back
        // after the collision. The polar goals are rebuilt from it, and the framing is tested
        // again from the new place.
        b.location = mLOSBar.stern_loc;
        sync_polar_goals();
        float excess = 0.0f;
        if (yaw_past_limit(excess, kFramingMargin) != 0)
            b.yaw.mGoal = xClampAngle0_2PI(b.yaw.mGoal - excess);
    }
    b.location = goal_position();
    mLOSBar.stern_loc = b.location;
}

// Tries a camera place without moving anything. The ray starts at the pivot goal, and hitFraction
// is the share of the way that is free, 1 when nothing is hit.
bool zCam2Player::ray_clear(float theta, float phi, float dist, float& hitFraction) const
{
    const xVec3 from = mBasis.origin.mGoal;
    const xVec3 to = zCam2PlayerPolarToCart(from, theta, phi, dist);
    CurveCameraCollision::zRayHitCollector collector;
    collector.reset();
    xHavok_TestRayInSimWorldPerFace(hkVector4(from.x, from.y, from.z), hkVector4(to.x, to.y, to.z), collector,
                                    eCameraLayer);
    hitFraction = collector.nearDist;
    return !collector.hitIt;
}

// Looks for a free line from the pivot to the rest pose, keeping its chosen way round between
// frames: a side step of theta, or a raise of phi, grown and shrunk by 0.1 a frame. Keeping the
// method stops the camera from switching sides each frame.
void zCam2Player::avoid_walls()
{
    constexpr float kTop = 0.5f * PI;
    constexpr float kStep = 0.1f;
    basis_traits& b = mBasis;
    float theta = b.thetaRestore.mGoal;
    float phi = rest.input_center_phi;
    float dist = rest.dist;
    float hit = 1.0f;
    COLLISION_AVOID_METHOD& method = mCollisionAvoidMethod;
    float& value = mCollisionAvoidValue;

    if (ray_clear(theta, phi, dist, hit))
    {
        method = no_collision;
        value = 0.0f;
        mCancelNearWall = false;
    }
    else if (method == no_collision)
    {
        // A side is chosen only if it is free at the full 0.5 radian and 1.2 times the distance
        // (10.8 for 9). Otherwise the camera rises, provided the ray straight up is free or gets
        // past 30 percent.
        if (ray_clear(theta + 0.5f, phi, 1.2f * dist, hit))
            method = increase_theta;
        else if (ray_clear(theta - 0.5f, phi, 1.2f * dist, hit))
            method = decrease_theta;
        else if (ray_clear(theta, kTop, dist, hit) || hit > 0.3f)
            method = increase_phi;
        if (method != no_collision)
            value = kStep;
        if (method == increase_theta || method == decrease_theta)
            theta += method == increase_theta ? value : -value;
        else if (method == increase_phi)
            phi += value;
    }
    else if (method == increase_theta || method == decrease_theta)
    {
        const float side = method == increase_theta ? 1.0f : -1.0f;
        if (!ray_clear(theta + side * value, phi, dist, hit))
        {
            value += kStep;
            // The small tolerance absorbs rounding from adding 0.1 repeatedly, so the fifth step
            // still counts as 0.5. Beyond it the side step is dropped and raising starts.
            if (value > 0.5f + 1e-5f)
            {
                method = increase_phi;
                value = kStep;
                phi += value;
            }
            else
                theta += side * value;
        }
        else
        {
            // Steps back only if the place one step nearer is free too, and keeps at least one
            // step; a clear ray to the rest pose ends the method.
            if (value > kStep && ray_clear(theta + side * (value - kStep), phi, dist, hit))
                value -= kStep;
            theta += side * value;
        }
    }
    else
    {
        if (!ray_clear(theta, phi + value, dist, hit))
        {
            if (phi + value < kTop - 1e-5f)
                value += kStep;
            else
            {
                value = kTop - phi;
                // Nothing left to raise. If over 30 percent of the ray was free the camera moves
                // in to the hit, 9 * 0.6 = 5.4 for instance; otherwise the method is dropped and
                // the search starts afresh next frame.
                if (hit > 0.3f)
                {
                    dist *= hit;
                    mCancelNearWall = true;
                }
                else
                {
                    method = no_collision;
                    value = 0.0f;
                }
            }
        }
        else if (ray_clear(theta, phi + value - kStep, dist, hit))
        {
            value = std::max(value - kStep, 0.0f);
            mCancelNearWall = false;
        }
        phi += value;
    }
    // Only restore goals are written; elevation and distance reach the camera through their
    // springs when update_camera_goals next copies the current values.
    b.thetaRestore.mGoal = theta;
    b.phiRestore.mGoal = phi;
    b.distRestore.mGoal = dist;
}

void zCam2Player::update_springs(float dt)
{
    basis_traits& b = mBasis;
    b.origin.Update(dt);
    b.theta.Update(dt);
    b.phi.Update(dt);
    b.dist.Update(dt);
    b.yaw.Update(dt);
    b.thetaRestore.Update(dt);
    b.phiRestore.Update(dt);
    b.distRestore.Update(dt);
    mMountY.Update(dt);
    mPitchOffset.Update(dt);
    mYawOffset.Update(dt);
    mRollOffset.Update(dt);
}

// Writes two poses: the goals into coll_spatial and the sprung values into spatial. The elevation
// phi doubles as the pitch in both.
void zCam2Player::apply_basis()
{
    basis_traits& b = mBasis;
    xMat3x3 m{};
    b.location = goal_position();
    coll_spatial.coord.cart = b.location;
    xMat3x3Euler(&m, b.yaw.mGoal, b.phi.mGoal, mRollOffset.mGoal);
    xQuatFromMat(&coll_spatial.orient.quat, &m);
    spatial.coord.cart = sprung_position();
    xMat3x3Euler(&m, b.yaw.mCurrent, b.phi.mCurrent, mRollOffset.mCurrent);
    xQuatFromMat(&spatial.orient.quat, &m);
}

void zCam2Player::update(xScene&, float dt)
{
    mLastBasis = mBasis;
    mYawOffset.mGoal = rest.yaw_offset;
    mRollOffset.mGoal = rest.roll_offset;
    update_target_info(dt);
    float excess = 0.0f;
    if (mFirstFrame)
    {
        reset_target_info();
        reset_basis();
        const bool blendedInto = blender && blender->src && blender->src != this;
        // Used only if the fresh pose cannot hold the players and another camera is being blended
        // from; its view is then a better start than the rest pose.
        if (yaw_past_limit(excess, kLockMargin) == 2 && blendedInto)
            inherit_basis();
        // Taken again so that the pivot search below does not start from a basis older than the
        // reset.
        mLastBasis = mBasis;
        mFirstFrame = false;
        mCollisionAvoidMethod = no_collision;
        mCollisionAvoidValue = 0.0f;
        mCancelNearWall = false;
    }
    const basis_traits before = mBasis;
    update_camera_goals(dt);

    if (yaw_past_limit(excess, kLockMargin) == 2)
    {
        // The players spread beyond the view: the pivot moves only as far
        // towards this frame's as keeps them framable.
        const xVec3 target = before.origin.mGoal;
        xVec3 last = mLastBasis.origin.mGoal;
        // Only the horizontal movement is held back; the height follows this frame's pivot in
        // full.
        last.y = target.y;
        auto runAt = [&](float t) {
            mBasis = before;
            mBasis.origin.mGoal = last + (target - last) * t;
            update_camera_goals(dt);
            return yaw_past_limit(excess, kLockMargin) != 2;
        };
        xVec3 highPos = mBasis.location;
        // The old pivot is the fallback and is accepted whatever its result, so `good` is always
        // filled.
        runAt(0.0f);
        basis_traits good = mBasis;
        xVec3 lowPos = mBasis.location;
        float lo = 0.0f, hi = 1.0f;
        // Halves the interval until the camera places of both ends lie within 0.5 units, at most 8
        // times. If the limit is at 0.6, the trials run 0.5 (kept), 0.75 and 0.625 (refused).
        for (int step = 0; step < 8 && (highPos - lowPos).length2() > 0.25f; ++step)
        {
            const float mid = 0.5f * (lo + hi);
            if (runAt(mid))
            {
                lo = mid;
                good = mBasis;
                lowPos = mBasis.location;
            }
            else
            {
                hi = mid;
                highPos = mBasis.location;
            }
        }
        // The last trial may have been a refused one, so the last accepted basis is put back.
        mBasis = good;
        mIsLocked = true;
    }

    // Has to follow the search, whose trials overwrite mBasis and would discard the restore goals
    // set here.
    avoid_walls();
    mBasis.yaw.mGoal = theta_to_yaw_goal(mBasis.thetaRestore.mCurrent);
    update_springs(dt);
    apply_basis();
}

void zCam2Player::FinalAdjust(float)
{
    // With the curve as centre the player constrainer is bypassed, and GetTargets projects the
    // players' centre onto the curve instead.
    if (mCurveAsCenter)
        return;
    zPlayerConstrainer::AdjustCameraPosition(mat);
    zPlayerConstrainer::AdjustCameraMatrix(mat);
}

// Fills only the centre; the second output is left untouched, and a null centre makes the call do
// nothing.
void zCam2Player::GetTargets(xVec3* center, xVec3*)
{
    if (!center)
        return;
    *center = zPlayerConstrainer::GetPlayerCenter();
    if (mCurveAsCenter)
        ProjectOnPlayerCurve(*center);
}
