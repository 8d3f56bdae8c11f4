// Viewports: projection, camera matrices, frustum planes and distance culling,
// fog constants, this frame's hardware lights, and the scissor box of a world box.
#include "Engine/Graphics/Viewport.h"

#include "Engine/Graphics/LightKit.h"
#include "Engine/Graphics/LightPointSpot.h"
#include "Engine/Graphics/LightingServices.h"
#include "Engine/Graphics/PostProcess.h"
#include "Engine/Graphics/RenderTarget.h"
#include "Engine/Graphics/Scene.h"
#include "Engine/Math/MathUtil.h"
#include "Engine/Memory/StackAllocator.h"
#include "Platform/OS/OS.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>

namespace Graphics {

DoFEffectSettings GlobalDoFSettings;

// Static, so all viewports share these groups and each call of UpdateLightArrays overwrites them:
// they describe the viewport updated last. The Sec arrays take the lights the sector manager
// accepted, the Dyn arrays the lights it turned down.
LightPointSoA Viewport::lightPointSec[kMaxLightGroups];
LightPointSoA Viewport::lightPointDyn[kMaxLightGroups];
LightSpotSoA Viewport::lightSpotSec[kMaxLightGroups];
LightSpotSoA Viewport::lightSpotDyn[kMaxLightGroups];
// The four counters count lights, not groups: 6 lights fill group 0 and lanes 0 and 1 of group 1.
int Viewport::pointSecCount = 0;
int Viewport::pointDynCount = 0;
int Viewport::spotSecCount = 0;
int Viewport::spotDynCount = 0;
// Indexed by a light's place in the scene list and written before the visibility test, so hidden
// lights have their mask here too.
uint16_t Viewport::lightSceneMasks[kMaxSceneLights];

namespace {

// Row i of a 4x4 view matrix.
Math::Vector4 ViewRow(const ViewMatrix& m, int i)
{
    // The matrix keeps rows 0-2 in mat and the fourth in col3, despite that member's name.
    return i < 3 ? m.mat.v[i] : m.col3;
}

void SetViewRow(ViewMatrix& m, int i, const Math::Vector4& row)
{
    if (i < 3)
        m.mat.v[i] = row;
    else
        m.col3 = row;
}

// The plane of the points where the 4-vector r dotted with (p, 1) is >= 0, in
// the (x, y, z, w) form of FrustumPlanes, unit normal.
Math::Vector4 PlaneOf(const Math::Vector4& r)
{
    // The sign of w flips because planes are stored as n.p - w. For r = (0, 0, -2, -2), inside
    // means z <= -1; the result is normal (0, 0, -1) with w = 1, and z = -3 gives distance 2.
    const float len = Math::sqrt(Math::Dot3(r, r));
    // A normal of length zero gives an all-zero plane, which culls no sphere of non-negative
    // radius, instead of a division by zero.
    const float k = len > 0.0f ? 1.0f / len : 0.0f;
    return Math::Vector4(r.x() * k, r.y() * k, r.z() * k, -r.w() * k);
}

// x px + y py + z pz - w: positive inside.
float PlaneDistance(const Math::Vector4& plane, const Math::Vector& p)
{
    return Math::Dot3(plane, p) - plane.w();
}

// The groups are static and keep the lanes of earlier updates, so the unused lanes of the last,
// partly filled group must be cleared. With 6 lights, lanes 2 and 3 of group 1 are zeroed.
void ZeroGroupTail(LightPointSoA* groups, int count)
{
    // With a multiple of four there is no partial group, and groups[count / 4] would be one past
    // the last group in use.
    if (count % 4 == 0)
        return;
    LightPointSoA& g = groups[count / 4];
    for (int lane = count % 4; lane < 4; ++lane)
    {
        for (Math::Vector4* v : {&g.posx, &g.posy, &g.posz, &g.rad})
            v->data[lane] = 0.0f;
        g.sceneIdx[lane] = 0;
        g.lightMask[lane] = 0;
    }
}

void ZeroGroupTail(LightSpotSoA* groups, int count)
{
    if (count % 4 == 0)
        return;
    LightSpotSoA& g = groups[count / 4];
    for (int lane = count % 4; lane < 4; ++lane)
    {
        for (Math::Vector4* v : {&g.posx, &g.posy, &g.posz, &g.rad, &g.dirx, &g.diry, &g.dirz, &g.spotCosSqr, &g.spotSin})
            v->data[lane] = 0.0f;
        g.sceneIdx[lane] = 0;
        g.lightMask[lane] = 0;
    }
}

// Works for point and spot groups alike, as both have these members. Positions are stored as the
// light has them, not moved into camera space as InitWiiLight does for the hardware objects.
template <class SoA>
void FillLane(SoA& group, int lane, const LightPointSpot& light, int sceneIndex)
{
    group.posx.data[lane] = light.posInvRadius.x();
    group.posy.data[lane] = light.posInvRadius.y();
    group.posz.data[lane] = light.posInvRadius.z();
    group.rad.data[lane] = light.boundData.x();
    group.sceneIdx[lane] = static_cast<uint16_t>(sceneIndex);
    group.lightMask[lane] = light.lightMask;
}

// The per-frame memory of the viewports' light arrays: the update frame's
// scratch, which is emptied only after the frame has been drawn (the render
// frame's own allocator has no room on this system).
GXLightObj* AllocFrameLights(int bytes)
{
    void* p = Memory::updateFrameAllocator.AllocAligned(static_cast<unsigned long>(bytes), 32);
    // Failure is reported once per run, not once per frame. The null goes back to
    // UpdateLightArrays, which then leaves lights null and the object count at zero.
    if (!p)
    {
        static bool reported = false;
        if (!reported)
        {
            reported = true;
            OSReport("Graphics: no frame memory for %d bytes of viewport lights; the viewport draws unlit\n", bytes);
        }
    }
    return static_cast<GXLightObj*>(p);
}

const Math::Vector4 kFogModeParams[] = {
    {0, 0, 0, 1}, {0, 1, 0, 1}, {1, 0, -1, 1}, {1, 0, -1, 2}, {0, 0, 1, 1}, {0, 0, 1, 2},
};

// Modes outside the table (0-5) switch the fog off.
int FogTableMode(int mode)
{
    return mode >= 0 && mode < int(std::size(kFogModeParams)) ? mode : 0;
}

// Start and end in order; the (x, y) interpolation pair of a fog range, or
// fog off when the range is empty.
void FogRange(float& start, float& end, int& mode)
{
    // Works on the caller's variables, so a swapped range and a mode forced to 0 carry on into the
    // caller's own formulas. An empty range must become mode 0, because the other modes divide by
    // end - start.
    if (start > end)
        std::swap(start, end);
    if (start == end)
        mode = 0;
}

} // namespace

void Mul(Math::Vector4& out, const Math::Vector4& v, const ViewMatrix& m)
{
    // The result is built in a local first, so out may be the same object as v.
    const Math::Vector4 r(Math::Dot(v, m.mat.v[0]), Math::Dot(v, m.mat.v[1]), Math::Dot(v, m.mat.v[2]),
                          Math::Dot(v, m.col3));
    out = r;
}

// Divides by the transformed w without testing it, so p must not map to w = 0. With the
// perspective matrix of MakeProjection w is the distance in front of the camera, so a point in the
// camera's own plane has no projection.
void MulProject(Math::Vector& out, const Math::Vector& p, const ViewMatrix& m)
{
    Math::Vector4 h;
    Mul(h, Math::Vector4(p.x(), p.y(), p.z(), 1.0f), m);
    const float k = 1.0f / h.w();
    out = Math::Vector(h.x() * k, h.y() * k, h.z() * k);
}

// The product applies b first and then a to a column vector. Building it in r lets out be the same
// matrix as a or b.
void Mul(ViewMatrix& out, const ViewMatrix& a, const ViewMatrix& b)
{
    ViewMatrix r;
    for (int i = 0; i < 4; ++i)
    {
        const Math::Vector4 ai = ViewRow(a, i);
        Math::Vector4 row(0, 0, 0, 0);
        for (int k = 0; k < 4; ++k)
        {
            const Math::Vector4 bk = ViewRow(b, k);
            for (int j = 0; j < 4; ++j)
                row.data[j] += ai.data[k] * bk.data[j];
        }
        SetViewRow(r, i, row);
    }
    out = r;
}

// --- Frustum ------------------------------------------------------------------------

bool FrustumPlanes::Cull(const Math::Vector4& sphere) const
{
    // The sphere holds its centre in xyz and its radius in w. It is culled once it lies wholly
    // outside one plane: at distance -3, radius 2 is culled and radius 4 is kept. A sphere outside
    // near a frustum corner can pass all six tests, so a false result does not prove it is
    // visible.
    for (const Math::Vector4& plane : planes)
    {
        if (Math::Dot3(plane, sphere) + sphere.w() - plane.w() < 0.0f)
            return true;
    }
    return false;
}

// Writes fade and vertLOD only when it returns false; a culled sphere leaves both as they were.
bool FrustumPlanes::CullLOD(const Math::Vector4& sphere, const Math::Vector4& lodData, float& fade,
                            uint8_t& vertLOD) const
{
    if (Cull(sphere))
        return true;
    Math::Vector4 d;
    Math::Sub(d, campos, sphere);
    const float d2 = Math::Dot3(d, d);
    // Distances stay squared throughout, which saves the square root; the z and w of lodData are
    // squared to match.
    if (lodData.w() < d2)
        return true;
    // Not clamped: nearer than the start of the band the fade goes above 1. With an off distance
    // of 100 and a band of 20 it is 1 at distance 80 and about 2.8 at the camera.
    fade = lodData.x() * d2 + lodData.y();
    vertLOD = d2 > lodData.z() ? 1 : 0;
    return false;
}

void FrustumPlanes::InitLodData(Math::Vector4& lod, float offDist, float fadeBand, float vertLodDist)
{
    // An off distance of zero means no cutoff: the fade is 1 at all distances and the limit is too
    // large to reach.
    if (offDist == 0.0f)
    {
        lod.Assign(0.0f, 1.0f, vertLodDist * vertLodDist, 1e38f);
        return;
    }
    // Without this a band longer than the distance would start behind the camera. For off 10 and
    // band 30, k would be 400 - 100, a positive number, and the fade would run the wrong way.
    if (offDist < fadeBand)
        offDist = fadeBand + 0.1f;
    // fade = (d^2 - off^2) / k with k = (off - band)^2 - off^2: 1 at the start of
    // the band, 0 at off; culled from off^2 + k/512 (just inside off, k < 0).
    const float off2 = offDist * offDist;
    // For off 100 and band 20, k is 6400 - 10000 = -3600. The cutoff is then about 9993 in squared
    // distance, where the fade has come down to 1/512.
    const float k = (offDist - fadeBand) * (offDist - fadeBand) - off2;
    lod.Assign(1.0f / k, -off2 / k, vertLodDist * vertLodDist, off2 + k / 512.0f);
}

void FrustumPlanes::GetCorners(Math::Vector corners[8]) const
{
    // Indices into planes, in the order ComputePlanes writes them: 0 and 1 bound x, 2 and 3 bound
    // y. The pairs go round the rectangle, so consecutive corners share an edge. The edge table in
    // ComputeScissorAABB relies on this order: corners 0-3 on the near plane, 4-7 behind them on
    // the far plane.
    static const int kPairs[4][2] = {{0, 2}, {1, 2}, {1, 3}, {0, 3}};
    for (int c = 0; c < 8; ++c)
    {
        const Math::Vector4& a = planes[c < 4 ? 4 : 5];
        const Math::Vector4& b = planes[kPairs[c % 4][0]];
        const Math::Vector4& d = planes[kPairs[c % 4][1]];
        // Cramer's rule for n_a.p = w_a, n_b.p = w_b, n_d.p = w_d.
        Math::Vector na(a), nb(b), nd(d);
        Math::Vector bxd, dxa, axb;
        Math::Cross(bxd, nb, nd);
        Math::Cross(dxa, nd, na);
        Math::Cross(axb, na, nb);
        // Nonzero only when the three normals are independent, so the planes must come from a
        // proper projection before corners are asked for.
        const float det = Math::Dot3(na, bxd);
        Math::Vector p;
        Math::Mul(p, bxd, a.w());
        Math::AddMul(p, p, dxa, b.w());
        Math::AddMul(p, p, axb, d.w());
        Math::Mul(corners[c], p, 1.0f / det);
    }
}

// --- Viewport ----------------------------------------------------------------------

Viewport::Viewport(ViewportIndex index) : Node(T_Viewport), viewportIndex(index)
{
    prev = next = nullptr;
}

void Viewport::Create()
{
    visibleMask = VISIBILITY_MASK_DEFAULT;
    SetRelativeCorner(0, 0, 1, 1);
    zmin = 0.0f;
    zmax = 1.0f;
    // A field of view of 90 degrees gives a height of 2 and, at aspect 1, a width of 2. The width
    // is provisional, since ASPECT_WIDTH makes Refresh derive it from the rectangle.
    SetPerspProjectionZ(std::numbers::pi_v<float> / 2.0f, 1.0f, 0.0f, 1.0f);
    cameraMat = Math::_matIdentity;
    aspectMode = ASPECT_WIDTH;
    pixel_aspect = 1.0f;
    isLodEnabled = true;
    hackTransparentDepthWrite = false;
    wiiRGBA6 = false;
    moBlurSettings = MoBlurSettings();
}

void Viewport::ConvertFovyAspectToWidthHeight(float& w, float& h, float fovy, float aspect)
{
    float s, c;
    Math::SinCos(s, c, fovy / 2.0f);
    // The extent at distance 1 from the camera, 2 tan(fovy / 2), with fovy in radians.
    h = 2.0f * s / c;
    w = aspect * h;
}

void Viewport::SetPerspProjection(float fovy, float aspect)
{
    ConvertFovyAspectToWidthHeight(width, height, fovy, aspect);
    projMode = PROJ_PERSP;
}

void Viewport::SetPerspProjectionZ(float fovy, float aspect, float nearZ, float farZ)
{
    SetPerspProjection(fovy, aspect);
    SetZPlanes(nearZ, farZ);
}

// Leaves projMode alone: under PROJ_PERSP, w and h are the extents at distance 1, otherwise they
// are the full size of the view box.
void Viewport::SetProjectionZ(float w, float h, float nearZ, float farZ)
{
    width = w;
    height = h;
    SetZPlanes(nearZ, farZ);
}

void Viewport::SetFOVY(float fovy)
{
    // Keeps the present ratio of width to height, so height must already be nonzero.
    ConvertFovyAspectToWidthHeight(width, height, fovy, width / height);
}

void Viewport::SetZPlanes(float nearZ, float farZ)
{
    znear = nearZ;
    zfar = farZ;
}

void Viewport::SetRelativeCorner(float x0, float y0, float x1, float y1)
{
    relativeCorner[0][0] = x0;
    relativeCorner[0][1] = y0;
    relativeCorner[1][0] = x1;
    relativeCorner[1][1] = y1;
}

void Viewport::SetFogStartEnd(float start, float end, int mode)
{
    // The mode is settled before the formulas below: an unknown mode or an empty range both end in
    // the mode 0 branch.
    mode = FogTableMode(mode);
    FogRange(start, end, mode);
    fogStart = start;
    fogEnd = end;
    if (mode == 0)
    {
        fogLerpParam.x() = fogLerpParam.y() = 1e-6f;
    }
    else if (mode <= 3)
    {
        // Makes x + y * d rise from 0 at start to 1 at end. For 20 to 120, y is 0.01 and x is
        // -0.2, so distance 70 gives 0.5.
        fogLerpParam.y() = 1.0f / (end - start);
        fogLerpParam.x() = -start * fogLerpParam.y();
    }
    else
    {
        // Modes 4 and 5 run the other way, from 1 at start to 0 at end: for 20 to 120, y is -0.01
        // and x is 1.2.
        fogLerpParam.y() = -1.0f / (end - start);
        fogLerpParam.x() = -end * fogLerpParam.y();
    }
    SetFogMode(mode);
}

void Viewport::SetFogMode(int mode)
{
    mode = FogTableMode(mode);
    fogMode = static_cast<FogInterpolationMode>(mode);
    fogModeParam = kFogModeParams[mode];
}

void Viewport::SetFogColor(float r, float g, float b)
{
    fogColor.Assign(r, g, b, 0.0f);
}

void Viewport::SetHeightFogStartEnd(float start, float end, int mode)
{
    mode = FogTableMode(mode);
    FogRange(start, end, mode);
    heightFogStart = start;
    heightFogEnd = end;
    if (mode == 0)
    {
        heightFogLerpParam.x() = heightFogLerpParam.y() = 1e-6f;
    }
    else if (mode <= 3)
    {
        // Unlike the distance fog, x is the value at start, not at zero, so y is a slope to be
        // applied to height - start. That is why start and end are stored in z and w below.
        heightFogLerpParam.x() = 0.0f;
        heightFogLerpParam.y() = 1.0f / (end - start);
    }
    else
    {
        heightFogLerpParam.x() = 1.0f;
        heightFogLerpParam.y() = -1.0f / (end - start);
    }
    SetHeightFogMode(mode);
    heightFogLerpParam.z() = start;
    heightFogLerpParam.w() = end;
}

void Viewport::SetHeightFogMode(int mode)
{
    mode = FogTableMode(mode);
    heightFogMode = static_cast<FogInterpolationMode>(mode);
    heightFogModeParam = kFogModeParams[mode];
}

Viewport::Category Viewport::GetCategory() const
{
    // A mask with both 3D and UI bits counts as 3D, because this test comes first.
    if (visibleMask & VISIBILITY_MASK_3D_BITS)
        return CATEGORY_3D;
    if (visibleMask & VISIBILITY_MASK_UI_BITS)
        return CATEGORY_UI;
    return CATEGORY_OTHER;
}

void Viewport::ComputeViewportRectangle(Rect2D& r, const RenderTarget* target, const float relative[2][2],
                                        const float absolute[2][2])
{
    const float W = static_cast<float>(target->width);
    const float H = static_cast<float>(target->height);
    // Each edge is a fraction of the target plus a pixel offset. Sizes are taken between truncated
    // edges, so viewports that share an edge leave no gap: on a target 853 wide split at 0.5, the
    // left one spans 0-426 and the right one starts at 426 with width 427.
    r.x = static_cast<int>(relative[0][0] * W + absolute[0][0]);
    r.y = static_cast<int>(relative[0][1] * H + absolute[0][1]);
    r.w = static_cast<int>(relative[1][0] * W + absolute[1][0]) - r.x;
    r.h = static_cast<int>(relative[1][1] * H + absolute[1][1]) - r.y;
}

void Viewport::MakeProjection(ViewMatrix& p, ProjectionMode mode, float w, float h, float n, float f)
{
    // Depth comes out as -1 at the near plane and 0 at the far plane, the range GX clips to; w, h
    // and n - f must be nonzero. With n = 1 and f = 101, the depth row is -0.01 z - 1.01 and w is
    // -z, so z = -1 gives -1 and z = -101 gives 0.
    p.mat.v[0].Assign(2.0f / w, 0, 0, 0);
    p.mat.v[1].Assign(0, 2.0f / h, 0, 0);
    if (mode == PROJ_PERSP)
    {
        p.mat.v[2].Assign(0, 0, n / (n - f), n * f / (n - f));
        p.col3.Assign(0, 0, -1, 0);
    }
    else
    {
        p.mat.v[2].Assign(0, 0, 1.0f / (n - f), f / (n - f));
        p.col3.Assign(0, 0, 0, 1);
    }
}

void Viewport::LoadProjection(const ViewMatrix& p, ProjectionMode mode)
{
    Mtx44 m;
    for (int i = 0; i < 3; ++i)
        std::memcpy(m[i], p.mat.v[i].data, sizeof m[i]);
    std::memcpy(m[3], p.col3.data, sizeof m[3]);
    GXSetProjection(m, mode == PROJ_PERSP ? GX_PERSPECTIVE : GX_ORTHOGRAPHIC);
}

void Viewport::Refresh(const RenderTarget* target)
{
    // The steps build on each other: the rectangle sets the aspect, the aspect the projection in
    // viewMat[1], that and the camera the combined viewMat[0], and the planes are read from
    // viewMat[0].
    ComputeViewportRectangle(rect, target, relativeCorner, absoluteCorner);
    // An empty rectangle (a target without a size) keeps the extents and scales
    // it had: they are ratios of the rectangle's sides.
    const bool sized = rect.w > 0 && rect.h > 0;
    // An explicit projection is left as it is in viewMat[1], so it has to be there before this
    // call; its width and height are not adjusted either.
    if (projMode != PROJ_EXPLICIT)
    {
        // Height is kept and width follows the rectangle: height 2 on 640 by 480 gives a width of
        // about 2.67 with square pixels.
        if (sized && aspectMode == ASPECT_WIDTH)
            width = pixel_aspect * height * static_cast<float>(rect.w) / static_cast<float>(rect.h);
        else if (sized && aspectMode == ASPECT_HEIGHT)
            height = width * (static_cast<float>(rect.h) / static_cast<float>(rect.w)) / pixel_aspect;
        MakeProjection(viewMat[1], projMode, width, height, znear, zfar);
    }
    ComputeCameraAndProjectionMatrix();
    if (sized)
    {
        const float rw = static_cast<float>(rect.w), rh = static_cast<float>(rect.h);
        if (projMode == PROJ_PERSP)
        {
            perspScale = 1.0f / rh;
            orthoScale = 0.0f;
            depthFirstPerspFudgeFactor = 250.0f * width / (2.0f * rw);
            depthFirstOrthoFudgeFactor = 0.0f;
        }
        else
        {
            perspScale = 0.0f;
            depthFirstPerspFudgeFactor = 0.0f;
            orthoScale = height / rh;
            depthFirstOrthoFudgeFactor = 2.0f * 250.0f / rw;
        }
    }
    ComputePlanes();
}

void Viewport::ComputeCameraAndProjectionMatrix()
{
    // The renderer's camera looks down its -z axis: negate the x and z axes,
    // then invert (rigidly when the result is orthonormal).
    Math::Matrix43 m = cameraMat;
    // Elements 0 and 2 of the rows are the camera's x and z axes; element 3, its position, stays.
    // Negating two axes together is a half turn about y, so handedness and triangle winding are
    // kept.
    for (Math::Vector4& row : m.v)
    {
        row.data[0] = -row.data[0];
        row.data[2] = -row.data[2];
    }
    m.Invert(Math::HintOrthonormal);
    invCameraMat = m;
    ViewMatrix view;
    view.mat = invCameraMat;
    view.col3.Assign(0, 0, 0, 1);
    // Projection times view: takes world points straight to clip space. It needs viewMat[1] to be
    // up to date.
    Mul(viewMat[0], viewMat[1], view);
}

void Viewport::ComputePlanes()
{
    // Each plane is a sum or difference of matrix rows, from the clip tests -w <= x <= w, -w <= y
    // <= w and -w <= z <= 0. The matrix starts from world space, so the planes are in world space
    // too. GetCorners depends on the order: x pair, y pair, near, far.
    const ViewMatrix& m = viewMat[0];
    const Math::Vector4 p0 = m.mat.v[0], p1 = m.mat.v[1], p2 = m.mat.v[2], p3 = m.col3;
    Math::Vector4 r;
    Math::Add(r, p3, p0);
    frust.planes[0] = PlaneOf(r);
    Math::Sub(r, p3, p0);
    frust.planes[1] = PlaneOf(r);
    Math::Sub(r, p3, p1);
    frust.planes[2] = PlaneOf(r);
    Math::Add(r, p3, p1);
    frust.planes[3] = PlaneOf(r);
    Math::Add(r, p3, p2);
    frust.planes[4] = PlaneOf(r);
    // The far limit is z <= 0, not z <= w, so the w row takes no part here.
    Math::Negate(r, p2);
    frust.planes[5] = PlaneOf(r);
    frust.campos = cameraMat.GetPos();
    // A second copy of the planes by component. It must be refilled whenever planes changes, or
    // the two would cull differently.
    for (int i = 0; i < 6; ++i)
    {
        frust.wiiPlaneX[i] = frust.planes[i].x();
        frust.wiiPlaneY[i] = frust.planes[i].y();
        frust.wiiPlaneZ[i] = frust.planes[i].z();
        frust.wiiPlaneW[i] = frust.planes[i].w();
    }
}

// --- Lights -------------------------------------------------------------------------

void Viewport::AdjustLightColor(GXColor& color, float& scale, float r, float g, float b)
{
    // Stored colours count 2.0 as full brightness. Anything brighter is divided by its largest
    // channel and the factor handed back in scale: (4, 2, 1) halves to (2, 1, 0.5), giving scale 2
    // and channels of 255, 127.5 and 63.75 before conversion to bytes, so the hue is kept.
    r *= 0.5f;
    g *= 0.5f;
    b *= 0.5f;
    const float m = std::max(r, std::max(g, b));
    float k = 255.0f;
    scale = 1.0f;
    if (m > 1.0f)
    {
        scale = m;
        k = 255.0f / m;
    }
    // A light of stored colours may hold anything: channels outside 0-255 (NaN
    // too) end at their nearest bound.
    color = GXColor{Math::TruncateToByte(r * k), Math::TruncateToByte(g * k), Math::TruncateToByte(b * k), 255};
}

Math::Vector Viewport::RotateDirection(const Math::Vector4& d, const Math::Matrix43& m)
{
    // Leaves out the translation in the fourth column, which must not affect a direction.
    return Math::Vector(Math::Dot3(m.v[0], d), Math::Dot3(m.v[1], d), Math::Dot3(m.v[2], d));
}

void Viewport::InitWiiLight(GXLightObj& hw, const LightPointSpot& light) const
{
    GXColor color;
    float scale;
    AdjustLightColor(color, scale, light.color.x(), light.color.y(), light.color.z());
    GXInitLightColor(&hw, color);
    Math::Vector pos;
    // GX lights live in camera space, so invCameraMat must already hold this frame's camera, as
    // Refresh leaves it.
    Math::Mul(pos, Math::Vector(light.posInvRadius), invCameraMat);
    GXInitLightPos(&hw, pos.x(), pos.y(), pos.z());
    const float invRadius = light.posInvRadius.w();
    // GX divides the light by k0 + k1 d + k2 d^2. At d equal to the radius this is 1 - 5 + 14 =
    // 10, a tenth of the light. The divisor's lowest value is about 0.55, so it never reaches
    // zero.
    GXInitLightAttnK(&hw, 1.0f, -5.0f * invRadius, 14.0f * invRadius * invRadius);
    if (light.IsSpot())
    {
        const Math::Vector dir = RotateDirection(light.spotDirection, invCameraMat);
        GXInitLightDir(&hw, dir.x(), dir.y(), dir.z());
        GXInitLightAttnA(&hw, 0.0f, 0.0f, 0.0f);
        // Must follow GXInitLightAttnA, because it sets the same angle coefficients from the
        // cutoff angle.
        GXInitLightSpot(&hw, light.spotDirection.w(), GX_SP_FLAT);
    }
    else
    {
        // The constant angle term carries the brightness that the 8-bit colour cannot hold.
        GXInitLightAttnA(&hw, scale, 0.0f, 0.0f);
    }
}

void Viewport::UpdateLightArrays(const Scene* scene)
{
    // The sector indices are refilled by the loop below, so last update's entries have to go
    // first.
    g_lightSectorManager.ClearAllIndices();
    pointSecCount = pointDynCount = spotSecCount = spotDynCount = 0;

    // The cap protects lightSceneMasks, which has kMaxSceneLights entries; scene lights past it
    // are ignored.
    const int lightCount = std::min(scene->lightsPointSpot.Size(), int(kMaxSceneLights));
    const int fxCount = scene->fxLightsPointSpot.Size();
    const int kitCount = LightKitManager::g_instance ? LightKitManager::g_instance->count : 0;
    // The layout is scene lights, then effect lights, then four slots per light kit. With 10 scene
    // lights, 2 effect lights and 3 kits there are 24 slots, and the kits start at 12.
    const int bytes = (lightCount + fxCount + 4 * kitCount) * kLightStride;
    // Cleared first so that an empty scene or a failed allocation does not leave a pointer into an
    // earlier frame's memory.
    lights = nullptr;
    lightObjectCount = 0;
    if (bytes > 0)
    {
        lights = AllocFrameLights(bytes);
        kitLightIndex = lightCount + fxCount;
        lightObjectCount = lights ? bytes / kLightStride : 0;
    }

    // A black light adds nothing and is treated as hidden. A hidden light keeps its slot in
    // lights, unwritten, so the indices of the others do not shift.
    auto visible = [this](const LightPointSpot& light) {
        return (visibleMask & light.viewportVisibleMask) != 0 &&
               (light.color.x() != 0.0f || light.color.y() != 0.0f || light.color.z() != 0.0f);
    };

    for (int i = 0; i < lightCount; ++i)
    {
        const LightPointSpot& light = *scene->lightsPointSpot[i];
        lightSceneMasks[i] = light.lightMask;
        if (!visible(light))
            continue;
        // The sector manager gets the index as a byte, so scene indices must stay below 256.
        const uint8_t sceneIndex = static_cast<uint8_t>(i);
        if (light.IsSpot())
        {
            const bool sector = g_lightSectorManager.SectorLightSpot(&light, sceneIndex);
            // A reference, so the increment below advances whichever counter was chosen.
            int& count = sector ? spotSecCount : spotDynCount;
            LightSpotSoA* groups = sector ? lightSpotSec : lightSpotDyn;
            LightSpotSoA& group = groups[count / 4];
            const int lane = count % 4;
            FillLane(group, lane, light, i);
            // Read from the scene's parallel array, so pointSpotData must keep the same order as
            // lightsPointSpot.
            const Math::Vector4& dir = scene->pointSpotData[i].spotDirection;
            group.dirx.data[lane] = dir.x();
            group.diry.data[lane] = dir.y();
            group.dirz.data[lane] = dir.z();
            group.spotCosSqr.data[lane] = light.boundData.y() * light.boundData.y();
            group.spotSin.data[lane] = light.boundData.z();
            ++count;
        }
        else
        {
            const bool sector = g_lightSectorManager.SectorLightPoint(&light, sceneIndex);
            int& count = sector ? pointSecCount : pointDynCount;
            LightPointSoA* groups = sector ? lightPointSec : lightPointDyn;
            FillLane(groups[count / 4], count % 4, light, i);
            ++count;
        }
        // Stored by scene index, not by lane, so the sceneIdx of a group also finds the hardware
        // object.
        if (lights)
            InitWiiLight(lights[i], light);
    }
    // Effect lights get hardware objects only; they enter neither the sectors nor the groups of
    // four.
    for (int j = 0; j < fxCount; ++j)
    {
        const LightPointSpot& light = *scene->fxLightsPointSpot[j];
        if (visible(light) && lights)
            InitWiiLight(lights[lightCount + j], light);
    }
    sectorSlotsFilled = g_lightSectorManager.filledCount;
    ZeroGroupTail(lightPointSec, pointSecCount);
    ZeroGroupTail(lightPointDyn, pointDynCount);
    ZeroGroupTail(lightSpotSec, spotSecCount);
    ZeroGroupTail(lightSpotDyn, spotDynCount);

    if (!lights || kitCount == 0)
        return;
    // Each kit's directional lights 2 and 3, at the kit's index, far away along
    // their directions.
    for (const LightKitData* kit = LightKitManager::g_instance->head; kit; kit = kit->next)
    {
        for (int l = 0; l < 2; ++l)
        {
            // With the kits starting at 12, kit 1 writes slots 18 and 19; the first two slots of
            // each kit are not written here. The kit's index must be below the manager's count, or
            // the write leaves the array.
            GXLightObj& hw = lights[kitLightIndex + 4 * kit->index + 2 + l];
            GXColor color;
            float scale;
            const Math::Vector4& c = kit->lookupColor[l];
            AdjustLightColor(color, scale, c.x(), c.y(), c.z());
            GXInitLightColor(&hw, color);
            const Math::Vector dir = RotateDirection(kit->lookupVec[1 + l], invCameraMat);
            // At this distance the direction to the light is practically the same for the whole
            // scene, which turns a positional GX light into a directional one. The attenuation
            // below has no distance terms, so the light does not fade to nothing.
            GXInitLightPos(&hw, dir.x() * 1e18f, dir.y() * 1e18f, dir.z() * 1e18f);
            GXInitLightAttn(&hw, scale, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f);
        }
    }
}

void Viewport::Start(RenderTarget* target)
{
    // Runs before the UI viewport draws, so the post effects do not touch the UI drawn after it.
    if (viewportIndex == VIEWPORT_UI && target->GetNodeType() == T_ScreenRenderTarget)
        static_cast<ScreenRenderTargetCommon*>(target)->RenderPostEffects();
    if (viewportIndex == VIEWPORT_3D)
        WiiDynamicEnvMap::Update(this);
    if (lights)
        GXSetArray(GX_LIGHT_ARRAY, lights, kLightStride);
    Mtx44 projection;
    for (int i = 0; i < 4; ++i)
        std::memcpy(projection[i], ViewRow(viewMat[1], i).data, sizeof projection[i]);
    // Fog range adjustment corrects for pixels away from the centre column being farther from the
    // eye at equal depth. It needs the projection and the rectangle that Refresh computed.
    GXInitFogAdjTable(&fogTable, static_cast<uint16_t>(rect.w), projection);
    GXSetFogRangeAdj(true, static_cast<uint16_t>(rect.x + rect.w / 2), &fogTable);
    // Changes the frame buffer format until Finish sets it back, so wiiRGBA6 must not change
    // between the two calls.
    if (wiiRGBA6)
        GXSetPixelFmt(GX_PF_RGBA6_Z24, GX_ZC_LINEAR);
}

void Viewport::Finish()
{
    if (viewportIndex == VIEWPORT_3D)
        g_PostProcess.AddViewport(this, relativeCorner[0][0], relativeCorner[0][1], relativeCorner[1][0],
                                  relativeCorner[1][1]);
    if (wiiRGBA6)
        GXSetPixelFmt(GX_PF_RGB8_Z24, GX_ZC_LINEAR);
}

// --- Scissor box ----------------------------------------------------------------------

bool Viewport::ComputeScissorAABB(int out[4], const BroadBound& box, const Math::Vector corners[8]) const
{
    // Serves both the box and the frustum, so the corners argument must use the same numbering: a
    // ring of four, a second ring of four, and 0-4, 1-5, 2-6, 3-7 joined. The method projects the
    // corner points of the overlap of the two solids and returns their bounds in pixels.
    static const int kEdges[12][2] = {{0, 1}, {1, 2}, {2, 3}, {3, 0}, {4, 5}, {5, 6},
                                      {6, 7}, {7, 4}, {0, 4}, {1, 5}, {2, 6}, {3, 7}};
    // The empty result, with width and height -1, that the early false returns leave behind.
    out[0] = out[1] = 0;
    out[2] = out[3] = -1;
    // Starts inside out so that the first projected point sets both; an untouched lo is how the
    // end of the clipping recognises no overlap.
    Math::Vector lo(1e38f, 1e38f, 1e38f), hi(-1e38f, -1e38f, -1e38f);
    auto project = [&](const Math::Vector& p) {
        Math::Vector s;
        MulProject(s, p, viewMat[0]);
        Math::Min(lo, lo, s);
        Math::Max(hi, hi, s);
    };
    // Clips the segment a-b by the signed distances of `planes` (positive
    // inside) and projects the endpoints that moved; false when it is dropped.
    auto clipEdge = [&](Math::Vector a, Math::Vector b, unsigned planeBits, auto distance) {
        // The ends are copies and shrink plane by plane, so later planes test the part that is
        // left. An end that never moves was inside from the start and has already been projected
        // as a corner.
        bool movedA = false, movedB = false;
        for (int j = 0; j < 6; ++j)
        {
            if (!(planeBits & (1u << j)))
                continue;
            const float da = distance(j, a), db = distance(j, b);
            if (da > 0.0f && db < 0.0f)
            {
                // With da = 3 and db = -1 the cut lies at 3 / 4 of the way from a to b. The signs
                // differ, so the divisor is not zero.
                Math::Lerp(b, a, b, da / (da - db));
                movedB = true;
            }
            else if (da <= 0.0f)
            {
                // Nothing is left in front of this plane, which can happen even when the edge's
                // two codes share no bit.
                if (db <= 0.0f)
                    return;
                Math::Lerp(a, a, b, da / (da - db));
                movedA = true;
            }
        }
        if (movedA)
            project(a);
        if (movedB)
            project(b);
    };

    // The box's corners against the frustum.
    Math::Vector boxCorner[8];
    unsigned boxCode[8];
    unsigned all = 0x3F, any = 0;
    for (int c = 0; c < 8; ++c)
    {
        // Goes round the lower z face as (low, low), (high, low), (high, high), (low, high), then
        // repeats at the upper z, to match kEdges.
        const bool x1 = c == 1 || c == 2 || c == 5 || c == 6, y1 = (c & 3) >= 2, z1 = c >= 4;
        boxCorner[c] = Math::Vector(x1 ? box.upper.x() : box.lower.x(), y1 ? box.upper.y() : box.lower.y(),
                                    z1 ? box.upper.z() : box.lower.z());
        boxCode[c] = 0;
        for (int j = 0; j < 6; ++j)
        {
            if (frust.planes[j].w() > Math::Dot3(frust.planes[j], boxCorner[c]))
                boxCode[c] |= 1u << j;
        }
        if (boxCode[c] == 0)
            project(boxCorner[c]);
        // A bit left in all means the whole box is outside one plane. If any stays zero the box is
        // wholly inside, and its eight projected corners are enough.
        all &= boxCode[c];
        any |= boxCode[c];
    }
    if (all)
        return false;
    auto frustumDistance = [this](int j, const Math::Vector& p) { return PlaneDistance(frust.planes[j], p); };
    if (any)
    {
        for (const auto& e : kEdges)
        {
            const unsigned ca = boxCode[e[0]], cb = boxCode[e[1]];
            // Skips edges wholly inside, whose ends are already projected, and edges with both
            // ends outside the same plane.
            if ((ca | cb) && !(ca & cb))
                clipEdge(boxCorner[e[0]], boxCorner[e[1]], ca | cb, frustumDistance);
        }

        // The frustum's corners against the box: bits 0-2 below the minimum in
        // x, y, z, bits 3-5 above the maximum.
        unsigned frustCode[8];
        all = 0x3F;
        bool cornerInside = false;
        for (int c = 0; c < 8; ++c)
        {
            frustCode[c] = 0;
            for (int a = 0; a < 3; ++a)
            {
                if (corners[c].data[a] < box.lower.data[a])
                    frustCode[c] |= 1u << a;
                if (corners[c].data[a] > box.upper.data[a])
                    frustCode[c] |= 8u << a;
            }
            if (frustCode[c] == 0)
            {
                project(corners[c]);
                cornerInside = true;
            }
            all &= frustCode[c];
        }
        // The whole frustum lies beyond one face of the box, which the test against the frustum
        // planes can miss.
        if (all)
            return false;
        // A frustum corner inside the box makes the result the full rectangle: larger than needed
        // at times, but it cuts nothing off.
        if (cornerInside)
        {
            out[0] = rect.x;
            out[1] = rect.y;
            out[2] = rect.w;
            out[3] = rect.h;
            return true;
        }
        // Numbered like the bits of frustCode, since clipEdge uses one index for both.
        auto boxDistance = [&box](int j, const Math::Vector& p) {
            return j < 3 ? p.data[j] - box.lower.data[j] : box.upper.data[j - 3] - p.data[j - 3];
        };
        for (const auto& e : kEdges)
        {
            const unsigned ca = frustCode[e[0]], cb = frustCode[e[1]];
            if ((ca | cb) && !(ca & cb))
                clipEdge(corners[e[0]], corners[e[1]], ca | cb, boxDistance);
        }
        // No corner or clipped edge was projected, so the solids do not meet.
        if (lo.x() == 1e38f)
            return false;
    }

    const int X = rect.x, Y = rect.y, W = rect.w, H = rect.h;
    const int xa = static_cast<int>(W * (hi.x() + 1.0f) / 2.0f), xb = static_cast<int>(W * (lo.x() + 1.0f) / 2.0f);
    // Screen y grows downwards, so the lowest projected y gives the bottom edge.
    const int ya = static_cast<int>(H * (1.0f - lo.y()) / 2.0f), yb = static_cast<int>(H * (1.0f - hi.y()) / 2.0f);
    // One pixel is added before and two after to cover truncation, then the box is clamped to the
    // viewport. At X = 0 and W = 640, x from -0.5 to 0.5 gives 160 and 480, so x0 is 159, x1 is
    // 482 and the width 323.
    const int x0 = std::max(X + std::min(xa, xb) - 1, X), y0 = std::max(Y + std::min(ya, yb) - 1, Y);
    const int x1 = std::min(X + std::max(xa, xb) + 2, X + W), y1 = std::min(Y + std::max(ya, yb) + 2, Y + H);
    if (x1 < x0)
    {
        out[2] = -1;
        return false;
    }
    out[0] = x0;
    out[1] = y0;
    out[2] = x1 - x0;
    out[3] = y1 - y0;
    return true;
}

} // namespace Graphics
