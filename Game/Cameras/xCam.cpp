// The camera base: its reset state, the spatial forms and their conversions,
// the matrices built from them, the angle blend and the replacement of
// finished blends.
#include "Game/Cameras/xCam.h"

#include "Core/x/xMath.h"
#include "Engine/Graphics/Viewport.h"
#include "Game/Cameras/zPlayerConstrainer.h"

#include <cmath>

// With both types invalid, refresh_mat leaves the matrix untouched until a coordinate and an
// orientation form are chosen.
void xCam::create()
{
    flags = 0;
    viewportIndex = 0;
    group = nullptr;
    transitionID = 0;
    coord_type = XCAM_COORD_INVALID;
    orient_type = XCAM_ORIENT_INVALID;
    dofEnabled = false;
    dofBlur = 1.0f;
    dofNearFocusPoint = 0.0f;
    dofNearFocusFalloff = 0.0f;
    dofFarFocusPoint = 10000.0f;
    dofFarFocusFalloff = 0.0f;
}

xCam* xCam::get_next()
{
    // A plain camera follows itself while started and has no successor otherwise.
    // do_transient_replacement relies on both answers to stop.
    return (flags & XCAM_STARTED) ? this : nullptr;
}

xCam* xCam::find_camera(uint64_t id)
{
    return owner == id ? this : nullptr;
}

void xCam::GetTargets(xVec3* a, xVec3* b)
{
    const xVec3 center = zPlayerConstrainer::GetPlayerCenter();
    *a = center;
    *b = center;
}

// coord_type and orient_type say which form of the data is read. They serve both spatial and
// coll_spatial, so the two must be kept in the same forms.
void xCam::refresh_mat(xMat4x3& m, const xCamSpatialInfo& info) const
{
    switch (coord_type)
    {
    case XCAM_COORD_CART: m.pos = info.coord.cart; break;
    case XCAM_COORD_CYLINDER:
    {
        const xCamCoordCylinder& c = info.coord.cylinder;
        // Theta is measured from +z towards +x: at pi/2 with distance 5 and height 2, the camera
        // stands at origin + (5, 2, 0).
        m.pos = c.origin + xVec3{std::sin(c.theta) * c.dist, c.height, std::cos(c.theta) * c.dist};
        break;
    }
    case XCAM_COORD_SPHERE:
    {
        const xCamCoordSphere& s = info.coord.sphere;
        xVec3 forward;
        xQuatToLookVec(&s.dir, &forward);
        m.pos = s.origin + forward * s.dist;
        break;
    }
    default: break;
    }
    switch (orient_type)
    {
    case XCAM_ORIENT_QUAT: xQuatToMat(&info.orient.quat, &m); break;
    case XCAM_ORIENT_EULER:
        xMat3x3Euler(&m, info.orient.euler.yaw, info.orient.euler.pitch, info.orient.euler.roll);
        break;
    default: break;
    }
}

void xCam::refresh_mat()
{
    refresh_mat(mat, spatial);
    // Without a collision result of its own, the collision copy mirrors the wanted camera, so its
    // readers needn't test the flag.
    if (flags & XCAM_COLL_SPATIAL)
        refresh_mat(coll_mat, coll_spatial);
    else
    {
        coll_mat = mat;
        coll_spatial = spatial;
    }
}

void xCam::refresh_dof_effect() const
{
    // These settings are global, so the last camera to call this decides. A near focus of 3 with
    // falloff 1 blurs from 2 to 3; a far focus of 20 with falloff 5 blurs from 20 to 25.
    Graphics::DoFEffectSettings& dof = Graphics::GlobalDoFSettings;
    dof.enabled = dofEnabled;
    dof.blurAmt = dofBlur;
    dof.nearPlaneStart = dofNearFocusPoint - dofNearFocusFalloff;
    dof.nearPlaneEnd = dofNearFocusPoint;
    dof.farPlaneStart = dofFarFocusPoint;
    dof.farPlaneEnd = dofFarFocusPoint + dofFarFocusFalloff;
}

xCam* xCam::do_transient_replacement(xCam* cam)
{
    while (cam && (cam->flags & XCAM_TRANSIENT))
    {
        // The successor must be fetched before stop(), because get_next may depend on the camera
        // still being started. A camera that names itself ends the loop, which would otherwise
        // never finish.
        xCam* following = cam->get_next();
        if (following == cam)
            break;
        if (cam->flags & XCAM_STARTED)
            cam->stop();
        cam->group = nullptr;
        cam = following;
    }
    return cam;
}

void xCam::convert(xCamCoordCylinder& out, const xCamCoordSphere& in)
{
    xVec3 forward;
    xQuatToLookVec(&in.dir, &forward);
    const xVec3 v = forward * in.dist;
    // The slanted distance is split into a flat one and a height: a forward of (0, 0.6, 0.8) at
    // distance 5 gives distance 4, height 3 and theta 0.
    out.origin = in.origin;
    out.dist = std::sqrt(v.x * v.x + v.z * v.z);
    out.height = v.y;
    out.theta = xatan2(v.x, v.z);
}

namespace {

// The sphere around `origin` whose point lies at `origin` - v: its forward axis
// is -v.
void SphereFromOffset(xCamCoordSphere& out, const xVec3& origin, const xVec3& v)
{
    out.origin = origin;
    out.dist = v.length();
    xMat3x3 look;
    xMat3x3LookVec(&look, &v);
    xQuatFromMat(&out.dir, &look);
}

} // namespace

void xCam::convert(xCamCoordSphere& out, const xCamCoordCylinder& in)
{
    // This is the cylinder's offset negated, since SphereFromOffset places the point at origin -
    // v.
    const xVec3 v = {-std::sin(in.theta) * in.dist, -in.height, -std::cos(in.theta) * in.dist};
    SphereFromOffset(out, in.origin, v);
}

void xCam::convert(xQuat& out, const xCamOrientEuler& in)
{
    xMat3x3 m;
    xMat3x3Euler(&m, in.yaw, in.pitch, in.roll);
    xQuatFromMat(&out, &m);
}

void xCam::convert(xCamOrientEuler& out, const xQuat& in)
{
    xMat3x3 m;
    xQuatToMat(&in, &m);
    xVec3 euler;
    xMat3x3GetEuler(&m, &euler);
    out = {euler.x, euler.y, euler.z};
}

void xCam::coord_to_local(xCamCoordSphere& out, const xVec3& from, const xVec3& to)
{
    // With v = to - from, the point to - v is `from` again, so the sphere is centred on the
    // target.
    SphereFromOffset(out, to, to - from);
}

float xCam::blend_radian(float a, float b, float t)
{
    // The difference taken in [-pi, pi): the short way round.
    const float diff = xrmod(b - a + PI) - PI;
    // From 6.0 to 0.2 the difference is about 0.483 rather than -5.8, so halfway gives about 6.24.
    return xrmod(a + t * diff);
}

xVec3 xCamHorizontalAt(const xMat3x3& m)
{
    xVec3 at = {m.at.x, 0.0f, m.at.z};
    at.NormalizeSafe();
    return at;
}
