// Graphics::Viewport: one rectangle of a view with its own camera, projection,
// depth range, fog, level-of-detail switch, frustum planes and this frame's
// hardware lights. The scene refreshes it each frame, the render loop starts and
// finishes it around its batch; game code changes it through the Amend calls.
#pragma once

#include "Engine/Graphics/Node.h"
#include "Engine/Math/Matrix.h"
#include "Platform/GX/GX.h"
#include "Shared/Container/NodeList.h"

#include <cstdint>

namespace Graphics {

class RenderTarget;
class Scene;
class View;
class LightPointSpot;

struct Rect2D
{
    int x, y, w, h;
};

// A 4x4 matrix: the three stored rows of `mat` and a fourth row `col3`.
struct ViewMatrix
{
    Math::Matrix43 mat;
    Math::Vector4 col3;
};

// (v.row0, v.row1, v.row2, v.col3): the four dot products.
void Mul(Math::Vector4& out, const Math::Vector4& v, const ViewMatrix& m);
// (p, 1) through m, divided by w.
void MulProject(Math::Vector& out, const Math::Vector& p, const ViewMatrix& m);
// a x b as 4x4 matrices: b applies first.
void Mul(ViewMatrix& out, const ViewMatrix& a, const ViewMatrix& b);

// A world-space box.
struct BroadBound
{
    Math::Vector lower, upper;
};

// Six planes (x, y, z, w) holding the inside points p with x px + y py + z pz - w
// >= 0: left, right, top, bottom, near, far; the split arrays repeat them
// component by component.
class FrustumPlanes
{
public:
    // Outside some plane by more than the radius (sphere = centre, radius in w).
    bool Cull(const Math::Vector4& sphere) const;
    // Cull, then by distance: lodData from InitLodData. fade is 1 near, 0 at the
    // cut-off distance; vertLOD 1 beyond the vertex level-of-detail distance.
    bool CullLOD(const Math::Vector4& sphere, const Math::Vector4& lodData, float& fade, uint8_t& vertLOD) const;
    // Distance constants: never culled with offDist 0; otherwise full fade up to
    // offDist - fadeBand, none at offDist, culled just inside offDist.
    static void InitLodData(Math::Vector4& lod, float offDist, float fadeBand, float vertLodDist);
    // The eight corners: near plane (0-3), far plane (4-7).
    void GetCorners(Math::Vector corners[8]) const;

    Math::Vector4 campos;
    Math::Vector4 planes[6];
    float wiiPlaneX[6], wiiPlaneY[6], wiiPlaneZ[6], wiiPlaneW[6];
};

// Four point lights, one lane each.
struct LightPointSoA
{
    Math::Vector4 posx, posy, posz, rad;
    uint16_t sceneIdx[4];
    uint16_t lightMask[4];
};

// Four spot lights, one lane each; the direction points from the lit point back
// towards the light.
struct LightSpotSoA
{
    Math::Vector4 posx, posy, posz, rad;
    Math::Vector4 dirx, diry, dirz, spotCosSqr, spotSin;
    uint16_t sceneIdx[4];
    uint16_t lightMask[4];
};

struct MoBlurSettings
{
    bool enabled = false;
    float blurAmt = 0.5f;
    float zoomAmt = 1.0f;
    Math::Vector2 blurCenter{{0, 0}};
    float blurMaskScale = 1.0f;
};

// The depth of field of the frame, written by the camera group each frame (the
// pass that draws it is not built: nothing reads it yet). Distances are world
// units from the camera: sharp between nearPlaneEnd and farPlaneStart, fully
// blurred before nearPlaneStart and beyond farPlaneEnd.
struct DoFEffectSettings
{
    bool enabled = false;
    float blurAmt = 1.0f;
    float nearPlaneStart = 0.0f, nearPlaneEnd = 0.0f;
    float farPlaneStart = 10000.0f, farPlaneEnd = 10000.0f;
};

extern DoFEffectSettings GlobalDoFSettings;

class Viewport : public Node, public Util::NodeHeader
{
public:
    enum VisibilityMask : uint16_t
    {
        VISIBILITY_MASK_DEFAULT = 0x1,
        VISIBILITY_MASK_UI = 0x2,
        VISIBILITY_MASK_SHADOW = 0x4,
        VISIBILITY_MASK_UI_VIEW1 = 0x10,
        VISIBILITY_MASK_UI_VIEW2 = 0x20,
        VISIBILITY_MASK_UI_VIEW3 = 0x40,
        VISIBILITY_MASK_UI_VIEW4 = 0x80,
        VISIBILITY_MASK_3D_BITS = 0x0F0D, // the bits of 3D renderables
        VISIBILITY_MASK_UI_BITS = 0x00F2, // the user-interface bits
    };

    enum ViewportIndex
    {
        VIEWPORT_3D,
        VIEWPORT_UI,
        VIEWPORT_SHADOWMAP,
        VIEWPORT_COLLISION,
        VIEWPORT_PROJECTSHADOW,
        VIEWPORT_CLOUD,
    };

    enum Category
    {
        CATEGORY_3D,
        CATEGORY_UI,
        CATEGORY_OTHER,
        CATEGORY_COUNT
    };

    enum AspectMode
    {
        ASPECT_NONE,
        ASPECT_WIDTH,  // width follows height
        ASPECT_HEIGHT, // height follows width
    };

    enum ProjectionMode
    {
        PROJ_EXPLICIT,
        PROJ_PERSP,
        PROJ_ORTHO,
    };

    enum FogInterpolationMode
    {
        FOGMODE_None,
        FOGMODE_Linear,
        FOGMODE_Exponential,
        FOGMODE_Exponential2,
        FOGMODE_InverseExponential,
        FOGMODE_InverseExponential2,
    };

    // Bytes of one hardware light object in the light array.
    static constexpr int kLightStride = 64;
    // Lights a scene gives the viewports at most.
    static constexpr int kMaxSceneLights = 64;
    static constexpr int kMaxLightGroups = kMaxSceneLights / 4;

    explicit Viewport(ViewportIndex index);

    void Create();

    void SetRendering(bool on) { rendering = on; }
    bool GetRendering() const { return rendering; }
    void SetCameraMatrix(const Math::Matrix43& camera) { cameraMat = camera; }
    // Radians; the aspect is width over height.
    void SetPerspProjection(float fovy, float aspect);
    void SetPerspProjectionZ(float fovy, float aspect, float nearZ, float farZ);
    void SetProjectionZ(float w, float h, float nearZ, float farZ);
    void SetFOVY(float fovy);
    void SetZPlanes(float nearZ, float farZ);
    void SetLodEnabled(bool on) { isLodEnabled = on; }
    bool GetLodEnabled() const { return isLodEnabled; }
    void SetRelativeCorner(float x0, float y0, float x1, float y1);
    void SetFogStartEnd(float start, float end, int mode);
    void SetFogMode(int mode);
    void SetFogColor(float r, float g, float b);
    void SetHeightFogStartEnd(float start, float end, int mode);
    void SetHeightFogMode(int mode);
    void SetMoBlurSettings(const MoBlurSettings& settings) { moBlurSettings = settings; }
    // What the camera asked of motion blur (no pass draws it yet).
    const MoBlurSettings& GetMoBlurSettings() const { return moBlurSettings; }

    // Changes from game code, applied at once.
    void AmendRendering(bool on) { SetRendering(on); }
    void AmendCameraMatrix(const Math::Matrix43& camera) { SetCameraMatrix(camera); }
    void AmendPerspProjection(float fovy, float aspect) { SetPerspProjection(fovy, aspect); }
    void AmendFOVY(float fovy) { SetFOVY(fovy); }
    void AmendLodEnabled(bool on) { SetLodEnabled(on); }
    void AmendZPlanes(float nearZ, float farZ) { SetZPlanes(nearZ, farZ); }
    void AmendFogStartEnd(float start, float end, int mode) { SetFogStartEnd(start, end, mode); }
    void AmendFogColor(float r, float g, float b) { SetFogColor(r, g, b); }
    void AmendHeightFogStartEnd(float start, float end, int mode) { SetHeightFogStartEnd(start, end, mode); }
    void AmendRelativeCorner(float x0, float y0, float x1, float y1) { SetRelativeCorner(x0, y0, x1, y1); }
    void AmendMoBlurSettings(const MoBlurSettings& settings) { SetMoBlurSettings(settings); }

    const FrustumPlanes& GetFrustumPlanes() const { return frust; }
    Category GetCategory() const;

    // Per frame: rectangle, matrices and planes for `target`.
    void Refresh(const RenderTarget* target);
    // This frame's hardware lights and light groups of the scene's lights.
    void UpdateLightArrays(const Scene* scene);
    void Start(RenderTarget* target);
    void Finish();

    // The pixel rectangle (x, y, w, h) of a world box, from the frustum corners
    // of GetCorners; false when none of the box can be seen.
    bool ComputeScissorAABB(int rect[4], const BroadBound& box, const Math::Vector corners[8]) const;

    // Height = 2 tan(fovy / 2) at unit distance; width = aspect x height.
    static void ConvertFovyAspectToWidthHeight(float& w, float& h, float fovy, float aspect);
    // The projection of `mode` (not PROJ_EXPLICIT) for extents w x h and clip
    // planes n, f: z/w is -1 at the near plane and 0 at the far plane.
    static void MakeProjection(ViewMatrix& p, ProjectionMode mode, float w, float h, float n, float f);
    // Loads a projection built by MakeProjection into the graphics processor.
    static void LoadProjection(const ViewMatrix& p, ProjectionMode mode);
    // The pixel rectangle of `relative` fractions of the target plus `absolute` pixels.
    static void ComputeViewportRectangle(Rect2D& rect, const RenderTarget* target, const float relative[2][2],
                                         const float absolute[2][2]);
    // The direction d turned by the rotation of m (no translation).
    static Math::Vector RotateDirection(const Math::Vector4& d, const Math::Matrix43& m);
    // Halved r, g, b as a hardware colour; channels above 1 scale all three
    // down and return the scale.
    static void AdjustLightColor(GXColor& color, float& scale, float r, float g, float b);

    uint16_t visibleMask = VISIBILITY_MASK_DEFAULT;
    AspectMode aspectMode = ASPECT_WIDTH;
    bool isLodEnabled = true;
    bool rendering = true;
    View* parent = nullptr;
    float absoluteCorner[2][2] = {};
    float relativeCorner[2][2] = {{0, 0}, {1, 1}};
    float zmin = 0.0f, zmax = 1.0f;
    Rect2D rect = {0, 0, 0, 0};
    ProjectionMode projMode = PROJ_PERSP;
    float width = 2.0f, height = 2.0f;
    float znear = 1.0f, zfar = 200.0f;
    float perspScale = 0.0f, orthoScale = 0.0f;
    float pixel_aspect = 1.0f;
    float fogStart = 0.0f, fogEnd = 0.0f;
    float heightFogStart = 0.0f, heightFogEnd = 0.0f;
    ViewportIndex viewportIndex;
    bool hackTransparentDepthWrite = false;
    bool isCullViewport = false;
    uint8_t cullViewportIndex = 0;
    Math::Matrix43 cameraMat = Math::_matIdentity;
    Math::Matrix43 invCameraMat = Math::_matIdentity;
    ViewMatrix viewMat[2] = {}; // [0] projection x world-to-camera, [1] projection
    Math::Vector4 fogLerpParam{1e-6f, 1e-6f, 0, 0};
    Math::Vector4 fogColor{0.5f, 0.5f, 0.5f, 0};
    Math::Vector4 fogModeParam{0, 0, 0, 1};
    Math::Vector4 heightFogLerpParam{1e-6f, 1e-6f, 0, 0};
    Math::Vector4 heightFogModeParam{0, 0, 0, 1};
    FogInterpolationMode fogMode = FOGMODE_None;
    FogInterpolationMode heightFogMode = FOGMODE_None;
    FrustumPlanes frust = {};
    float depthFirstPerspFudgeFactor = 0.0f, depthFirstOrthoFudgeFactor = 0.0f;
    GXLightObj* lights = nullptr; // this frame's lights
    int lightObjectCount = 0;     // objects in `lights`
    int kitLightIndex = 0;        // first light-kit light in `lights`
    int sectorSlotsFilled = 0;    // light-sector slots its lights filled this frame
    GXFogAdjTable fogTable = {};
    bool wiiRGBA6 = false;
    MoBlurSettings moBlurSettings;

    // The light groups of the viewport whose batch is being made, and each
    // scene light's light mask.
    static LightPointSoA lightPointSec[kMaxLightGroups], lightPointDyn[kMaxLightGroups];
    static LightSpotSoA lightSpotSec[kMaxLightGroups], lightSpotDyn[kMaxLightGroups];
    static int pointSecCount, pointDynCount, spotSecCount, spotDynCount;
    static uint16_t lightSceneMasks[kMaxSceneLights];

    // viewMat[0] (and invCameraMat) from cameraMat and the projection in
    // viewMat[1]; game code that projects points between frames calls it after
    // changing the camera.
    void ComputeCameraAndProjectionMatrix();

private:
    void ComputePlanes();
    void InitWiiLight(GXLightObj& hw, const LightPointSpot& light) const;
};

} // namespace Graphics
