// Renderables: one drawable piece of geometry with its parameter data, colour
// multiplier and visibility (Renderable), and the 3D renderable with a world
// transform, bound, level-of-detail data, light state, shadow settings and
// camera-relative modes (Renderable3D).
#pragma once

#include "Engine/Graphics/Effect.h"
#include "Engine/Graphics/Node.h"
#include "Engine/Graphics/Sampler.h"
#include "Engine/Graphics/View.h"
#include "Engine/Graphics/Viewport.h"
#include "Engine/Math/Matrix.h"

#include <cstdint>

namespace World {
class ModelInstanceArticle;
}

namespace Graphics {

class Geometry;
class LightKitData;
class RenderMode;
class Renderable3D;
class Scene;
struct RenderableSceneRef;
struct ShadowSimpleCache;

// A world transform with 1/|X|, 1/|Y|, 1/|Z| of its axes and, in w, the
// largest axis length.
class Renderable3DTransform
{
public:
    void RefreshScale();

    Math::Matrix43 worldMat = Math::_matIdentity;
    Math::Vector4 recipScale{1, 1, 1, 1};

    // The shared identity: a renderable with it has slot flag bit 30 set.
    static Renderable3DTransform g_identity;
};

// A link of a projected shadow to the renderable it falls on; a renderable
// heads the list of links attached to it (an empty list links to itself).
struct Renderable3DLink
{
    // Takes the link out of the list it is in; it then links to no renderable.
    void Unlink();

    Renderable3D* rend = nullptr;
    Renderable3DLink* rendPrev = nullptr;
    Renderable3DLink* rendNext = nullptr;
};

// The lights a 3D renderable takes: its kit, the mask the lights must meet, and
// the (at most six) point and spot lights found by the last refresh.
struct LightingState
{
    static constexpr int kMaxPointSpot = 6;

    const LightKitData* kit = nullptr;
    uint16_t lightMask = 0;
    uint8_t pointSpotCount = 0;
    uint8_t pointSpotIdx[kMaxPointSpot] = {};
    const uint8_t* lightSectorIndices = nullptr; // static level geometry only
    uint32_t lightSector = 0;                    // sector bytes, low byte first; 0xFF ends
};

class Renderable : public Node
{
public:
    static constexpr uint16_t kNoHandle = 0xFFFF;

    Renderable() : Node(T_Renderable) {}

    void Create(Geometry* geometry, Effect::ParamData* params);
    void InitLocalColorMultiplier();

    // The effect must have a colour-multiplier parameter.
    void SetColorMultiplier(const Math::Vector4& c);
    void SetColorMulAlpha(float a);
    void SetTextureBlendFactor(float f);
    // Sets a parameter of the renderable's own level (`handle` an offset from
    // Effect::FindParam). Defined for samplers: a handle that is not a sampler
    // parameter of the effect is refused with a report.
    template <class T>
    void SetEffectParam(uint16_t handle, const T& value);
    void SetViewportVisibleMask(uint16_t mask);
    void SetViewAttrib(Space::RenderAttrib attrib);
    void SetViewAttribSpaceFilter(uint8_t bits, uint8_t mask);
    // The bound sphere of the renderable's slot, null outside a scene.
    const Math::Vector4* GetBoundSphere() const;

    void AmendColorMultiplier(const Math::Vector4& c) { SetColorMultiplier(c); }
    void AmendColorMulAlpha(float a) { SetColorMulAlpha(a); }
    void AmendViewportVisibleMask(uint16_t mask) { SetViewportVisibleMask(mask); }

    Scene* scene = nullptr;
    RenderableSceneRef* sceneRef = nullptr;
    Effect::ParamData* paramData = nullptr;
    RenderMode* instRenderMode = nullptr;
    Math::Vector4 localColorMul{1, 1, 1, 1};
    Geometry* geom = nullptr;
    float hackAlphaFade = 1.0f; // distance fade of the current draw
    uint16_t colorMulHandle = kNoHandle, textureBlendFactorHandle = kNoHandle;
    uint16_t textureBlendTextureHandle = kNoHandle, textureBlendSpecularHandle = kNoHandle;
    float textureBlendFactor = 0.0f;
    uint16_t viewportVisibleMask = Viewport::VISIBILITY_MASK_DEFAULT;
    uint16_t extraData = 0xFFFF; // the owner's
    uint8_t hackVertLOD = 0;     // vertex level of detail of the current draw
    uint8_t activeTechIndex = 0;
    Space::RenderAttrib viewAttrib = {0};

protected:
    explicit Renderable(NodeTypeEnum nodeType) : Node(nodeType) {}
};

template <>
void Renderable::SetEffectParam<Sampler>(uint16_t handle, const Sampler& sampler);

class Renderable3D : public Renderable
{
public:
    // cameraRelativeFlags: orientation, translation and scale that follow the
    // camera (ComputeObjectMatrix).
    enum CameraRelativeFlags
    {
        CAMREL_ORIENT = 0x001,
        CAMREL_TRANSLATE_CAMERA_SPACE = 0x002,
        CAMREL_SCALE_WITH_DEPTH = 0x004,
        CAMREL_BILLBOARD = 0x010,
        CAMREL_BILLBOARD_UP = 0x020,
        CAMREL_BILLBOARD_AXIS = 0x040,
        CAMREL_BILLBOARD_UP2 = 0x080,
        CAMREL_HEADING = 0x100,
        CAMREL_FOLLOW_HEIGHT = 0x200,
        CAMREL_FOLLOW_GROUND = 0x400,
        CAMREL_FOLLOW = 0x800,
    };

    // Shadow bits of projectShadowFlags.
    static constexpr unsigned kShadowCast = 0x7;
    static constexpr unsigned kShadowReceive = 0x10;

    Renderable3D();

    void Create(Geometry* geometry, Effect::ParamData* params, const uint8_t* lightSectorIndices);

    void SetTransform(Renderable3DTransform* transform, bool refreshScale);
    void SetTransformInternal(Renderable3DTransform* transform) { SetTransform(transform, false); }
    void AmendTransform(Renderable3DTransform* transform, bool refreshScale) { SetTransform(transform, refreshScale); }
    void ComputeBoundSphere(Math::Vector4& sphere) const;
    void SetLOD(float offDist, float vertLodDist);
    void AmendLOD(float offDist, float vertLodDist) { SetLOD(offDist, vertLodDist); }
    void SetLightKit(const LightKitData* kit) { lightState.kit = kit; }
    void SetShadowCastDepth(float depth) { shadowCastDepth = depth; }
    void SetProjectShadowFlag(unsigned flags) { projectShadowFlags = flags; }
    void AmendProjectShadowFlag(unsigned flags) { SetProjectShadowFlag(flags); }
    void SetProjectShadowCast(void* bucket) { projectShadowCast = bucket; }
    void SetProjectShadowReceive(void* bucket) { projectShadowReceive = bucket; }
    void SetCameraRelative(int flags);

    const Math::Matrix43& GetWorldMatrix() const { return xform->worldMat; }
    // The world matrix, or its camera-relative form for the viewport's camera.
    void ComputeObjectMatrix(Math::Matrix43& out, const Viewport& viewport) const;
    static void ComputeObjectMatrix(Math::Matrix43& out, const Math::Matrix43& camera, float nearZ, float perspScale,
                                    float orthoScale, const Math::Matrix43& world, int flags);
    // The viewport's world-to-camera matrix times the object matrix.
    void ComputeViewMatrix(ViewMatrix& out, const Viewport& viewport) const;
    // The point and spot lights of the viewport that reach `sphere` (at most six).
    void RefreshLightState(const Math::Vector4& sphere, const Viewport& viewport);

    // Removes every shadow link attached to the renderable.
    void UnlinkShadowLinks();
    // Moves `link` out of any list into this renderable's.
    void AttachShadowLink(Renderable3DLink& link);

    Math::Vector4 lodData{0, 1, 0, 1e38f};
    BroadBound worldBound = {};
    LightingState lightState;
    Math::Vector4 postColorMul{1, 1, 1, 0};
    Math::Vector4 shadowColor{0, 0, 0, 1};
    float shadowCastDepth = 10.0f;
    float shadowCastStartDepth = 1.0f;
    uint16_t shadowMinBlur = 256, shadowMaxBlur = 256;
    int cameraRelativeFlags = 0;
    float shadowCastBlurDepth = 0.0f;
    unsigned shadowPriority = 0;
    Renderable3DTransform* xform = &Renderable3DTransform::g_identity;
    void* projectShadowCast = nullptr;
    void* projectShadowReceive = nullptr;
    Scene* showScene = nullptr;
    World::ModelInstanceArticle* parentInstance = nullptr;
    Renderable3DLink links;
    unsigned projectShadowCache = 0xFFFFFFFF;
    unsigned* projectShadowCachePtr = nullptr;
    unsigned projectShadowFlags = 0, previousProjectShadowFlags = 0;
    ShadowSimpleCache* simpleShadowCachePtr = nullptr;
};

} // namespace Graphics
