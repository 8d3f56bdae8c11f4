// Blend cameras and their biases: the weight over time, the weight along a
// curve, and the blend that mixes two cameras' positions, orientations, fields
// of view and depth of field by it.
#include "Game/Cameras/xCamBlend.h"

#include "Core/x/xMath.h"
#include "Engine/Entities/CurveEntity.h"
#include "Game/Cameras/xCamGroup.h"
#include "Game/Cameras/xCamTransition.h"
#include "Game/Cameras/zCam.h"
#include "Game/Cameras/zPlayerConstrainer.h"
#include "Game/Frame/zViewport.h"
#include "Game/Services/zGameServices.h"

#include <algorithm>
#include <utility>

// --- Biases -----------------------------------------------------------------------

xCamBias* xCamBias::GetBiasObject(xCamTransition* transition, xCamTimeBias& timeBias)
{
    // A bias held by the transition wins, and timeBias is then left untouched. The result is
    // borrowed either way, so the blend must not free it.
    if (transition->mCamBlendBias)
        return transition->mCamBlendBias;
    xCamTransitionParams params;
    transition->GetParams(params);
    // Only the length is set here. Start zeroes the elapsed time and the weight, so nothing left
    // from an earlier use of the same blend camera counts.
    timeBias.blendTime = params.blend_time;
    return &timeBias;
}

void xCamTimeBias::Start(int)
{
    time = 0.0f;
    bias = 0.0f;
}

void xCamTimeBias::Update(float dt)
{
    time += dt;
    CalcBias();
}

void xCamTimeBias::Reverse()
{
    // Mirroring the time mirrors the weight, because the easing curve is symmetric about its
    // middle. With blendTime 2 and time 0.5 the weight is 0.125; reversed, time is 1.5 and the
    // weight 0.875. As the blend swaps its cameras too, the picture does not jump.
    time = std::max(0.0f, blendTime - time);
    CalcBias();
}

void xCamTimeBias::CalcBias()
{
    // A blend of no time is complete at once.
    const float u = blendTime > 0.0f ? std::min(time / blendTime, 1.0f) : 1.0f;
    // The two parabolas meet at u 0.5 with the same value and slope, so the weight has no kink
    // half way.
    bias = u <= 0.5f ? 2.0f * u * u : 1.0f - 2.0f * (1.0f - u) * (1.0f - u);
}

void xCamPathBias::Init(World::CurveEntity* curve, xCamTransition* transition)
{
    mCurve = curve;
    mTrans = transition;
    // The ends are read once and reused by each search, so the curve is taken as fixed after Init.
    // Init must run before Start, which already searches the curve.
    mCurveEnd0 = CurvePoint(0.0f);
    mCurveEnd1 = CurvePoint(1.0f);
    // The plane through the look-at point across the chord maps each point to
    // the part of the curve level with it.
    mMappingPlaneNormal = mCurveEnd1 - mCurveEnd0;
    // A curve whose ends coincide has no chord. The z axis then stands in, so that the plane still
    // has a unit normal.
    if (mMappingPlaneNormal.NormalizeSafe() == 0.0f)
        mMappingPlaneNormal = {0.0f, 0.0f, 1.0f};
    mGuessSpanU = 0.1f;
    mBias = xSpringyF32();
}

xVec3 xCamPathBias::CurvePoint(float u) const
{
    xVec3 p;
    p = mCurve->spline->GetPoint(u);
    return p;
}

bool xCamPathBias::LookAtInVolume(xVec3& lookAt) const
{
    // lookAt is filled in even when the result is false. Without a transition or a volume the
    // result is false, which ends the blend at its first Update.
    lookAt = zViewportGetCamera(viewportIndex).cameraLookAt;
    return mTrans && mTrans->mTransitionVolume && g_game.world->TriggerContains(mTrans->mTransitionVolume, lookAt);
}

void xCamPathBias::Start(int viewport)
{
    viewportIndex = viewport;
    mDirection = mReversed ? -1 : 1;
    mIsActive = true;
    float u = 0.0f;
    // There is no earlier parameter to search near yet, so the huge guess asks for the whole
    // curve. The result seeds the narrow searches in Update.
    CurveIntersectPlane(zViewportGetCamera(viewport).cameraLookAt, u, 1e38f);
    mLastU = u;
    // From the source: the spring carries the weight to where the point lies.
    mBias.mVelocity = 0.0f;
    mBias.mCurrent = 0.0f;
    mBias.mGoal = Weight(u);
}

void xCamPathBias::Update(float dt)
{
    if (!mIsActive)
        return;
    xVec3 lookAt;
    if (!LookAtInVolume(lookAt))
    {
        // Out of the volume the blend ends on the side the weight is on.
        mIsActive = false;
        return;
    }
    float u = mLastU;
    // Searching near the last parameter takes fewer halvings, and favours the crossing followed so
    // far where the curve meets the plane more than once.
    CurveIntersectPlane(lookAt, u, mLastU);
    mLastU = u;
    mBias.mGoal = Weight(u);
    mBias.Update(dt);
    // A spring can run past its goal, and a weight outside 0 to 1 would push the mix beyond either
    // camera.
    mBias.mCurrent = std::clamp(mBias.mCurrent, 0.0f, 1.0f);
}

void xCamPathBias::Reverse()
{
    // Flipping mReversed makes Weight return 1 - u, so the spring's state has to be mirrored with
    // it. A current of 0.3 heading for 0.4 becomes 0.7 heading for 0.6, with the velocity's sign
    // turned; the motion seen stays the same.
    mReversed = !mReversed;
    mDirection = -mDirection;
    mBias.mCurrent = 1.0f - mBias.mCurrent;
    mBias.mGoal = 1.0f - mBias.mGoal;
    mBias.mVelocity = -mBias.mVelocity;
}

float xCamPathBias::GetInitialRawBias()
{
    float u = 0.0f;
    CurveIntersectPlane(zViewportGetCamera(viewportIndex).cameraLookAt, u, 1e38f);
    // This is the bare curve parameter: mReversed is not applied, and mLastU is left alone.
    return u;
}

void xCamPathBias::CurveIntersectPlane(const xVec3& point, float& u, float guess)
{
    const xVec3& n = mMappingPlaneNormal;
    const float offset = n.dot(point);
    // Signed distance from the plane. The normal points from end 0 to end 1, so points towards the
    // curve's start come out negative and those towards its end positive.
    auto side = [&](const xVec3& p) { return n.dot(p) - offset; };
    auto sameSide = [](float a, float b) { return (a < 0.0f && b < 0.0f) || (a > 0.0f && b > 0.0f); };

    const float side0 = side(mCurveEnd0);
    if (sameSide(side0, side(mCurveEnd1)))
    {
        // With both ends on the negative side the point lies beyond end 1, so u is 1; with both on
        // the positive side it lies before end 0, so u is 0.
        u = side0 < 0.0f ? 1.0f : 0.0f;
        return;
    }
    float lo = 0.0f, hi = 1.0f;
    xVec3 pLo = mCurveEnd0, pHi = mCurveEnd1;
    if (guess <= 5e37f)
    {
        // A guess of 0.45 with a span of 0.1 gives the window 0.35 to 0.55. It replaces the whole
        // curve only if its ends lie on different sides of the plane or touch it; otherwise the
        // point has moved too far and the full range stays.
        const float guessLo = std::clamp(guess - mGuessSpanU, 0.0f, 1.0f);
        const float guessHi = std::clamp(guess + mGuessSpanU, 0.0f, 1.0f);
        const xVec3 a = CurvePoint(guessLo), b = CurvePoint(guessHi);
        const float sa = side(a), sb = side(b);
        if (!sameSide(sa, sb) || sa == 0.0f || sb == 0.0f)
        {
            lo = guessLo;
            hi = guessHi;
            pLo = a;
            pHi = b;
        }
    }
    // Halve the span until its end points are within 0.25 of each other; a
    // bound on the steps keeps a curve whose points jump from halving forever.
    for (int step = 0; step < 32 && (pHi - pLo).length2() > 0.0625f; ++step)
    {
        const float mid = 0.5f * (lo + hi);
        const xVec3 pMid = CurvePoint(mid);
        const float sMid = side(pMid);
        if (sMid < 0.0f)
        {
            lo = mid;
            pLo = pMid;
        }
        else if (sMid > 0.0f)
        {
            hi = mid;
            pHi = pMid;
        }
        else
        {
            u = mid;
            return;
        }
    }
    const float across = n.dot(pHi - pLo);
    // The short piece left is treated as a straight line. With lo 0.4, hi 0.5, side(pLo) -0.05 and
    // across 0.2, u is 0.4 + 0.1 * 0.05 / 0.2 = 0.425. A piece parallel to the plane would divide
    // by zero, so lo is taken.
    u = across != 0.0f ? lo + (hi - lo) * -side(pLo) / across : lo;
    u = std::clamp(u, 0.0f, 1.0f);
}

// --- The blend camera ---------------------------------------------------------------

xCamCoordType xCamBlendCoordType(xCamCoordType src, xCamCoordType dst)
{
    auto known = [](xCamCoordType t) { return t == XCAM_COORD_CYLINDER || t == XCAM_COORD_SPHERE; };
    if (!known(src) || !known(dst))
        return XCAM_COORD_CART;
    return src == XCAM_COORD_SPHERE || dst == XCAM_COORD_SPHERE ? XCAM_COORD_SPHERE : XCAM_COORD_CYLINDER;
}

namespace {

// A camera's orientation as a quaternion: converted from Euler angles, or
// taken from its matrix when it keeps no orientation form.
xQuat OrientQuat(const xCam& cam, const xCamSpatialInfo& info, const xMat3x3& m)
{
    xQuat q;
    if (cam.orient_type == XCAM_ORIENT_QUAT)
        q = info.orient.quat;
    else if (cam.orient_type == XCAM_ORIENT_EULER)
        xCam::convert(q, info.orient.euler);
    else
        xQuatFromMat(&q, &m);
    return q;
}

// A camera's position as a sphere (a cylinder converted).
xCamCoordSphere CoordSphere(const xCam& cam, const xCamSpatialInfo& info)
{
    // Any form but the sphere is read as a cylinder, so callers must rule out cart and unset forms
    // first; xCamBlendCoordType does that by choosing cart for them.
    if (cam.coord_type == XCAM_COORD_SPHERE)
        return info.coord.sphere;
    xCamCoordSphere out;
    xCam::convert(out, info.coord.cylinder);
    return out;
}

void BlendCoord(xCamCoordType type, xCamCoord& out, const xCam& a, const xCamSpatialInfo& ia, const xVec3& posA,
                const xCam& b, const xCamSpatialInfo& ib, const xVec3& posB, float t)
{
    switch (type)
    {
    case XCAM_COORD_CYLINDER:
    {
        const xCamCoordCylinder &ca = ia.coord.cylinder, &cb = ib.coord.cylinder;
        out.cylinder.origin = xCam::blend(ca.origin, cb.origin, t);
        out.cylinder.dist = xCam::blend(ca.dist, cb.dist, t);
        out.cylinder.height = xCam::blend(ca.height, cb.height, t);
        // The angle goes the short way round: half way from 3.0 to -3.0 is about 3.14, not 0.
        out.cylinder.theta = xCam::blend_radian(ca.theta, cb.theta, t);
        break;
    }
    case XCAM_COORD_SPHERE:
    {
        const xCamCoordSphere sa = CoordSphere(a, ia), sb = CoordSphere(b, ib);
        out.sphere.origin = xCam::blend(sa.origin, sb.origin, t);
        out.sphere.dist = xCam::blend(sa.dist, sb.dist, t);
        xQuatSlerp(&out.sphere.dir, &sa.dir, &sb.dir, t);
        break;
    }
    // Positions come from the matrices, not from the spatial infos, so this works for cameras of
    // any form, even an unset one.
    default: out.cart = xCam::blend(posA, posB, t); break;
    }
}

void BlendOrient(xCamOrientType type, xCamOrient& out, const xCam& a, const xCamSpatialInfo& ia,
                 const xMat3x3& ma, const xCam& b, const xCamSpatialInfo& ib, const xMat3x3& mb, float t)
{
    // Euler is chosen only when both cameras use it, so both unions can be read as Euler angles
    // without a conversion.
    if (type == XCAM_ORIENT_EULER)
    {
        out.euler.yaw = xCam::blend_radian(ia.orient.euler.yaw, ib.orient.euler.yaw, t);
        out.euler.pitch = xCam::blend_radian(ia.orient.euler.pitch, ib.orient.euler.pitch, t);
        out.euler.roll = xCam::blend_radian(ia.orient.euler.roll, ib.orient.euler.roll, t);
        return;
    }
    const xQuat qa = OrientQuat(a, ia, ma), qb = OrientQuat(b, ib, mb);
    xQuatSlerp(&out.quat, &qa, &qb, t);
}

} // namespace

void xCamBlend::create()
{
    xCam::create();
    // This must follow the base create, which clears the flags. Without the bit,
    // do_transient_replacement would never swap the finished blend for its result.
    flags |= XCAM_TRANSIENT;
    coord_type = XCAM_COORD_INVALID;
    orient_type = XCAM_ORIENT_INVALID;
}

void xCamBlend::attach(xCam* source, xCam* destination)
{
    for (xCam* cam : {source, destination})
    {
        cam->blender = this;
        // The flag must be set before the blend becomes the group's primary: set_primary stops the
        // old primary unless it carries this bit, and the source has to run on inside the blend.
        cam->group_flags |= XCAM_GROUP_BLENDING;
    }
    group_flags = 1;
    src = source;
    dst = destination;
}

void xCamBlend::start()
{
    for (xCam* cam : {src, dst})
    {
        // The source is usually running already and must not be restarted. A camera that is not
        // takes over the view the blend was given by set_primary.
        if (!cam || (cam->flags & XCAM_STARTED))
            continue;
        cam->group = group;
        cam->mat = mat;
        cam->coll_mat = coll_mat;
        cam->fov = fov;
        cam->start();
    }
    cfg_common.priority = std::max(src->cfg_common.priority, dst->cfg_common.priority);
    // The forms are read after both cameras have started, since a start may set them, as this one
    // does. They are not chosen again when update swaps an inner blend for its result.
    coord_type = xCamBlendCoordType(src->coord_type, dst->coord_type);
    orient_type = src->orient_type == XCAM_ORIENT_EULER && dst->orient_type == XCAM_ORIENT_EULER ? XCAM_ORIENT_EULER
                                                                                                 : XCAM_ORIENT_QUAT;
    if ((src->flags | dst->flags) & XCAM_COLL_SPATIAL)
        flags |= XCAM_COLL_SPATIAL;
    else
        flags &= ~XCAM_COLL_SPATIAL;
    bias->Start(viewportIndex);
    xCam::start();
}

void xCamBlend::stop()
{
    for (xCam* cam : {src, dst})
    {
        if (!cam)
            continue;
        cam->group_flags &= ~XCAM_GROUP_BLENDING;
        cam->blender = nullptr;
    }
    blender = nullptr;
    const bool complete = bias && bias->DidComplete();
    auto groupStop = [this](xCam* cam) {
        if (!cam)
            return;
        // The group's stop also clears the camera's group. It calls a blend's stop before clearing
        // that blend's own group, so the pointer is still valid here.
        if (group)
            group->stop(*cam);
        else if (cam->flags & XCAM_STARTED)
            cam->stop();
    };
    // The 0.5 threshold must match get_next, so that the camera left running is the one that
    // replaces the blend.
    if (complete)
        groupStop(bias->GetBias() < 0.5f ? dst : src);
    else
    {
        groupStop(src);
        groupStop(dst);
    }
    if (transition)
    {
        transition->Completed(complete);
        transition = nullptr;
        transitionID = 0;
    }
    xCam::stop();
}

void xCamBlend::update(xScene& scene, float dt)
{
    bias->Update(dt);
    const float b = bias->GetBias();
    for (xCam** cam : {&src, &dst})
    {
        xCam* replaced = do_transient_replacement(*cam);
        if (replaced && replaced != *cam)
        {
            // A finished inner blend gives way to its result, which now takes
            // part in this blend.
            replaced->blender = this;
            // The inner blend's stop has just cleared these links on its winner. Without them
            // get_blend could not find this blend when asked to turn back to that camera.
            replaced->group_flags |= XCAM_GROUP_BLENDING;
        }
        *cam = replaced;
    }
    // A replacement can come back null. The blend then keeps the matrices of its last full update.
    if (!src || !dst)
        return;
    for (xCam* cam : {src, dst})
    {
        cam->analog = analog;
        cam->update(scene, dt);
        // The group calls FinalAdjust only on its primary, so the blend does it for its two
        // cameras, before their matrices are read below.
        cam->FinalAdjust(dt);
    }
    blend_coord(b);
    blend_orient(b);
    fov = blend(src->fov, dst->fov, b);
    dofBlur = blend(src->dofBlur, dst->dofBlur, b);
    dofNearFocusPoint = blend(src->dofNearFocusPoint, dst->dofNearFocusPoint, b);
    dofNearFocusFalloff = blend(src->dofNearFocusFalloff, dst->dofNearFocusFalloff, b);
    // The far values mix only when both cameras use depth of field. Otherwise an unused default
    // would leak in: 20 mixed half way with 10000 gives 5010.
    if (src->dofEnabled && dst->dofEnabled)
    {
        dofFarFocusPoint = blend(src->dofFarFocusPoint, dst->dofFarFocusPoint, b);
        dofFarFocusFalloff = blend(src->dofFarFocusFalloff, dst->dofFarFocusFalloff, b);
        dofEnabled = true;
    }
    else
    {
        dofFarFocusPoint = dst->dofFarFocusPoint;
        dofFarFocusFalloff = dst->dofFarFocusFalloff;
        dofEnabled = dst->dofEnabled;
    }
    // This builds the matrices from the forms mixed above, so it must come after them and before
    // the constraints, which it would overwrite.
    refresh_mat();
    // The constraints the destination applies in its own FinalAdjust, kept
    // while blending away from a camera that applies them.
    if (src->IsSplineCam() || src->Is2PlayerCam())
    {
        if (dst->Is2PlayerCam())
            zPlayerConstrainer::AdjustCameraPosition(mat);
        if (dst->Is2PlayerCam() || dst->IsSplineCam())
            zPlayerConstrainer::AdjustCameraMatrix(mat);
    }
}

void xCamBlend::blend_coord(float b)
{
    BlendCoord(coord_type, spatial.coord, *src, src->spatial, src->mat.pos, *dst, dst->spatial, dst->mat.pos, b);
    // The collision side mixes in the same form but from the collision data, so it can differ from
    // the visible camera.
    BlendCoord(coord_type, coll_spatial.coord, *src, src->coll_spatial, src->coll_mat.pos, *dst, dst->coll_spatial,
               dst->coll_mat.pos, b);
}

void xCamBlend::blend_orient(float b)
{
    BlendOrient(orient_type, spatial.orient, *src, src->spatial, src->mat, *dst, dst->spatial, dst->mat, b);
    BlendOrient(orient_type, coll_spatial.orient, *src, src->coll_spatial, src->coll_mat, *dst, dst->coll_spatial,
                dst->coll_mat, b);
}

void xCamBlend::pre_update(xScene& scene)
{
    if (src)
        src->pre_update(scene);
    if (dst)
        dst->pre_update(scene);
}

void xCamBlend::post_update(xScene& scene)
{
    if (src)
        src->post_update(scene);
    if (dst)
        dst->post_update(scene);
}

xCam* xCamBlend::get_next()
{
    if (bias->IsActive())
        return this;
    return bias->GetBias() < 0.5f ? src : dst;
}

xCam* xCamBlend::find_camera(uint64_t id)
{
    xCam* found = src ? src->find_camera(id) : nullptr;
    return found ? found : (dst ? dst->find_camera(id) : nullptr);
}

void xCamBlend::GetTargets(xVec3* a, xVec3* b)
{
    // The destination's targets count from the start of the blend, whatever the weight.
    if (dst)
        dst->GetTargets(a, b);
    else
        xCam::GetTargets(a, b);
}

void xCamBlend::reverse()
{
    // Swap and mirrored weight cancel out: a destination at 0.3 becomes the source of a blend at
    // 0.7 and still counts 0.3. The chosen forms do not depend on which camera is which, so they
    // stay valid.
    std::swap(src, dst);
    bias->Reverse();
}
