// Renderables: creation from a geometry, the colour multiplier, visibility and
// view attributes written through to the scene slot, transforms and bounds, the
// light-state refresh and the camera-relative object matrix.
#include "Engine/Graphics/Renderable.h"

#include "Engine/Graphics/Material.h"
#include "Engine/Graphics/Scene.h"
#include "Engine/Graphics/SkinBuilder.h"
#include "Engine/Math/MathUtil.h"
#include "Platform/OS/OS.h"
#include "Schema/World/MaterialAsset.h"

#include <algorithm>
#include <cmath>

namespace Graphics {

// Ties a geometry and its parameter block into a drawable object and keeps the state that each
// draw needs. Create comes first, because the later calls read the geometry, handles and parameter
// block it stores. The setters change the object's own copy and, while it sits in a scene, carry
// the result over to its slot. Bounds follow from the transform through the scale that
// RefreshScale derives, so a changed matrix needs that scale before the bounds are right. Object
// matrices and the light list are worked out on request from the camera and from the light tables
// held by Viewport.
Renderable3DTransform Renderable3DTransform::g_identity;

// The rows of worldMat are the object's axes. Axis lengths of 2, 1 and 4 give recipScale (0.5, 1,
// 0.25, 4). Run it after worldMat changes, since ComputeBoundSphere scales the radius by w.
void Renderable3DTransform::RefreshScale()
{
    float largest = 0.0f;
    for (int axis = 0; axis < 3; ++axis)
    {
        const Math::Vector row = worldMat.GetRowInternal(axis);
        // The floor keeps a collapsed axis from dividing by zero: its reciprocal comes out near
        // 1e12 instead of infinite.
        const float sq = std::max(Math::Dot3(row, row), 1e-24f);
        recipScale.data[axis] = Math::rsqrt(sq);
        largest = std::max(largest, sq);
    }
    // `largest` holds a squared length up to here, so one root at the end is enough.
    recipScale.w() = Math::sqrt(largest);
}

// --- Renderable -------------------------------------------------------------------------

void Renderable::Create(Geometry* geometry, Effect::ParamData* params)
{
    geom = geometry;
    paramData = params;
    activeTechIndex = 0;
    viewportVisibleMask = Viewport::VISIBILITY_MASK_DEFAULT;
    // With no scene the setters leave sceneRef alone, so both are cleared before anything below
    // could write through them.
    scene = nullptr;
    sceneRef = nullptr;
    instRenderMode = nullptr;
    hackAlphaFade = 1.0f;
    hackVertLOD = 0;
    extraData = 0xFFFF;
    // White has to be in place first, because InitLocalColorMultiplier leaves the value as it is
    // when the effect has no such parameter.
    localColorMul = Math::vec4One;
    const Effect* effect = geometry->effect;
    // The handles are offsets into the parameter block, so `params` must be laid out for this
    // geometry's effect.
    colorMulHandle = effect->colorMulHandle;
    textureBlendFactorHandle = effect->textureBlendFactorHandle;
    textureBlendTextureHandle = effect->textureBlendTextureHandle;
    textureBlendSpecularHandle = effect->textureBlendSpecularHandle;
    InitLocalColorMultiplier();
}

void Renderable::InitLocalColorMultiplier()
{
    if (colorMulHandle == kNoHandle)
        return;
    // Four floats in the order red, green, blue, alpha. The slot is not told of the alpha here;
    // the two setters below do that.
    const float* c = paramData->GetArray<float>(colorMulHandle);
    localColorMul.Assign(c[0], c[1], c[2], c[3]);
}

void Renderable::SetColorMultiplier(const Math::Vector4& c)
{
    // Without a colour-multiplier parameter the base multiplier is 1 (reading
    // the parameter data at the absent handle would run past the block).
    Math::Vector4 base = Math::vec4One;
    if (colorMulHandle != kNoHandle)
    {
        const float* p = paramData->GetArray<float>(colorMulHandle);
        base.Assign(p[0], p[1], p[2], p[3]);
    }
    // The product starts from the parameter block's colour and not from the last result, so
    // repeated calls do not pile up: a base alpha of 0.5 and a `c` alpha of 0.5 give 0.25 however
    // often it is called.
    Math::Mul(localColorMul, base, c);
    // The slot's alpha state depends on the final alpha, so it is updated after the product is
    // stored.
    if (scene)
        sceneRef->UpdateIsAlpha(localColorMul.w());
}

void Renderable::SetColorMulAlpha(float a)
{
    // Element 3 is the base alpha. The red, green and blue from the last SetColorMultiplier stay
    // as they are.
    const float base = colorMulHandle != kNoHandle ? paramData->GetArray<float>(colorMulHandle)[3] : 1.0f;
    localColorMul.w() = a * base;
    if (scene)
        sceneRef->UpdateIsAlpha(localColorMul.w());
}

void Renderable::SetTextureBlendFactor(float f)
{
    if (textureBlendFactorHandle != kNoHandle)
        *paramData->GetArray<float>(textureBlendFactorHandle) = f;
}

template <>
void Renderable::SetEffectParam<Sampler>(uint16_t handle, const Sampler& sampler)
{
    // An absent parameter or a renderable without data is passed over quietly; the report below is
    // kept for a real handle that matches no sampler.
    if (handle == Effect::kNoParam || !paramData || !geom || !geom->effect)
        return;
    // Only a sampler slot takes a sampler: anywhere else its texture pointer
    // would land on numbers or past the block.
    const Effect::ParamFormatTable& table = geom->effect->params[Effect::EXPOSURE_RENDERABLE];
    for (int i = 0; i < table.count; ++i)
    {
        const Effect::ParamFormat& format = table.formats[i];
        // The offset must match a table entry exactly, and the whole Sampler must end within the
        // block, before anything is written.
        if (format.offset == handle && format.type == World::MaterialParam::TYPE_SAMPLER &&
            size_t(handle) + sizeof(Sampler) <= size_t(table.dataSize))
        {
            *paramData->GetArray<Sampler>(handle) = sampler;
            return;
        }
    }
    OSReport("Graphics: a sampler set at offset %u of a renderable's parameters, which holds no sampler there, is "
             "left out\n",
             unsigned(handle));
}

void Renderable::SetViewportVisibleMask(uint16_t mask)
{
    viewportVisibleMask = mask;
    // Only the visibility bits are replaced, so the other slot flags keep their values. The mask
    // is merged in unshifted.
    if (scene)
        sceneRef->flags = (sceneRef->flags & ~RenderableSceneRef::kVisibleBits) | mask;
}

void Renderable::SetViewAttrib(Space::RenderAttrib attrib)
{
    viewAttrib = attrib;
    if (scene)
        sceneRef->UpdateViewAttrib(attrib);
}

void Renderable::SetViewAttribSpaceFilter(uint8_t bits, uint8_t mask)
{
    // Bits under `mask` are cleared, then `bits` are merged in: a filter of 0x0F with mask 0x03
    // and bits 0x01 becomes 0x0D. A bit set in `bits` but not in `mask` is still switched on.
    SetViewAttrib({static_cast<uint8_t>(bits | (viewAttrib.spaceFilter & ~mask))});
}

const Math::Vector4* Renderable::GetBoundSphere() const
{
    // The pointer leads into the slot itself, so it shows later bound updates and is good only
    // while the renderable keeps that slot.
    return scene ? &sceneRef->boundSphere : nullptr;
}

// --- Renderable3D -----------------------------------------------------------------------

Renderable3D::Renderable3D() : Renderable(T_Renderable3D)
{
    // An empty ring points at its own head, which lets attaching and unlinking work without null
    // checks.
    links.rendPrev = links.rendNext = &links;
    projectShadowCachePtr = &projectShadowCache;
}

void Renderable3D::Create(Geometry* geometry, Effect::ParamData* params, const uint8_t* lightSectorIndices)
{
    Renderable::Create(geometry, params);
    FrustumPlanes::InitLodData(lodData, geometry->offDist, 4.0f, geometry->vertLodDist);
    // This clears the light kit and the light mask as well, so both must be set after Create; with
    // the mask at 0 no light passes the mask tests in RefreshLightState.
    lightState = LightingState();
    lightState.lightSectorIndices = lightSectorIndices;
    lightState.lightSector = geometry->sectorLight;
    postColorMul.Assign(1, 1, 1, 0);
    shadowColor.Assign(0, 0, 0, 1);
    shadowCastDepth = 10.0f;
    shadowCastStartDepth = 1.0f;
    shadowMinBlur = shadowMaxBlur = 256;
    cameraRelativeFlags = 0;
    xform = &Renderable3DTransform::g_identity;
    projectShadowCast = projectShadowReceive = nullptr;
    parentInstance = nullptr;
    links.rend = nullptr;
    // The ring is reset without visiting links that may still hang on it, so detach those with
    // UnlinkShadowLinks before creating the same object again.
    links.rendPrev = links.rendNext = &links;
    projectShadowCache = 0xFFFFFFFF;
    projectShadowCachePtr = &projectShadowCache;
    simpleShadowCachePtr = nullptr;

    const Effect* effect = geometry->effect;
    projectShadowFlags = 0;
    // Casting depends on the effect alone, while receiving also needs a suitable material and
    // layer.
    if (effect->GetStandardTechniqueHandle(Effect::TECH_SHADOW_CAST) != Effect::kNoShader)
        projectShadowFlags = kShadowCast;
    if (const Material* material = geometry->material)
    {
        const RenderMode* mode = material->renderMode;
        // A material without a render mode, or with no valid layer, counts as opaque.
        const bool opaqueLayer = !mode || mode->spaceLayer == SPACE_LAYER_INVALID ||
                                 mode->spaceLayer == SPACE_LAYER_OCCLUDE || mode->spaceLayer == SPACE_LAYER_OPAQUE;
        if (opaqueLayer && (material->materialFlags & 2) &&
            effect->GetStandardTechniqueHandle(Effect::TECH_SHADOW_RECEIVE) != Effect::kNoShader)
            projectShadowFlags |= kShadowReceive;
    }
}

// The pointer is kept, not the matrix, so the transform must outlive its use here. After changing
// its matrix in place, call this again with refreshScale true, or the bounds keep the old
// placement.
void Renderable3D::SetTransform(Renderable3DTransform* transform, bool refreshScale)
{
    if (refreshScale)
        transform->RefreshScale();
    xform = transform;
    if (scene)
    {
        ComputeBoundSphere(sceneRef->boundSphere);
        // The flag goes by address: another transform that happens to hold an identity matrix does
        // not get it.
        if (transform == &Renderable3DTransform::g_identity)
            sceneRef->flags |= RenderableSceneRef::kIdentity;
        else
            sceneRef->flags &= ~RenderableSceneRef::kIdentity;
    }
    // A skinned geometry only has its bound marked stale, and worldBound is not written here. A
    // degenerate bound is copied untransformed; any other is turned into a world-aligned box
    // around the transformed one.
    if (geom->GetNodeType() == T_SkinGeometry)
        static_cast<SkinGeometry*>(geom)->dirtyBound = true;
    else if (geom->degenerateBound)
        worldBound = geom->bbound;
    else
        Math::ConvertOBBToAABB(worldBound.lower, worldBound.upper, geom->bbound.lower, geom->bbound.upper,
                               xform->worldMat);
}

// Scaling the radius by the longest axis keeps the sphere large enough under uneven scale: a
// radius of 2 with axis lengths 1, 3 and 1 becomes 6.
void Renderable3D::ComputeBoundSphere(Math::Vector4& sphere) const
{
    const Math::Vector4& local = geom->boundSphere;
    if (geom->degenerateBound)
    {
        sphere = local;
    }
    else
    {
        Math::Vector centre;
        Math::Mul(centre, Math::Vector(local), xform->worldMat);
        sphere.Assign(centre.x(), centre.y(), centre.z(), local.w() * xform->recipScale.w());
    }
    // A camera-relative object is drawn somewhere other than its world matrix says, so the centre
    // means little and the radius is made practically unlimited.
    if (cameraRelativeFlags)
        sphere.w() = 1e38f;
}

void Renderable3D::SetLOD(float offDist, float vertLodDist)
{
    FrustumPlanes::InitLodData(lodData, offDist, 4.0f, vertLodDist);
    if (scene)
        sceneRef->lodData = lodData;
}

void Renderable3D::SetCameraRelative(int flags)
{
    cameraRelativeFlags = flags;
    // Switching the flags on or off changes the radius, so the slot's sphere is rebuilt; clearing
    // them brings the real radius back.
    if (scene)
        ComputeBoundSphere(sceneRef->boundSphere);
}

void Renderable3DLink::Unlink()
{
    // Null neighbours mean a link that was never in a ring. A link that points to itself passes
    // through unchanged.
    if (rendPrev && rendNext)
    {
        rendPrev->rendNext = rendNext;
        rendNext->rendPrev = rendPrev;
    }
    rend = nullptr;
    rendPrev = rendNext = this;
}

// Inserts directly after the head: a ring of head and A becomes head, link, A.
void Renderable3D::AttachShadowLink(Renderable3DLink& link)
{
    link.Unlink();
    link.rend = this;
    link.rendPrev = &links;
    link.rendNext = links.rendNext;
    // The old first link must be patched before the head's rendNext is overwritten, as that is the
    // only way to reach it here.
    links.rendNext->rendPrev = &link;
    links.rendNext = &link;
}

void Renderable3D::UnlinkShadowLinks()
{
    for (Renderable3DLink* link = links.rendNext; link != &links;)
    {
        // The next link is read before this one is pointed at itself; otherwise the loop would
        // never leave it.
        Renderable3DLink* following = link->rendNext;
        link->rend = nullptr;
        link->rendPrev = link->rendNext = link;
        link = following;
    }
    links.rendPrev = links.rendNext = &links;
}

// --- Object matrices ----------------------------------------------------------------------

void Renderable3D::ComputeObjectMatrix(Math::Matrix43& out, const Viewport& viewport) const
{
    if (!cameraRelativeFlags)
    {
        out = xform->worldMat;
        return;
    }
    ComputeObjectMatrix(out, viewport.cameraMat, viewport.znear, viewport.perspScale, viewport.orthoScale,
                        xform->worldMat, cameraRelativeFlags);
}

void Renderable3D::ComputeObjectMatrix(Math::Matrix43& out, const Math::Matrix43& camera, float nearZ,
                                       float perspScale, float orthoScale, const Math::Matrix43& world, int flags)
{
    // The positions and the z axis are read before `out` is written, because the steps below still
    // need them.
    const Math::Vector worldPos = world.GetPos();
    const Math::Vector cameraPos = camera.GetPos();
    const Math::Vector worldZ = world.GetRowInternal(2);
    // The unit direction from the object to the camera (the object's z axis
    // when they coincide).
    auto towardsCamera = [&](const Math::Vector* removeAxis) {
        Math::Vector d;
        Math::Sub(d, cameraPos, worldPos);
        // Removing the part along the axis leaves a direction square to it: (3, 4, 0) without X
        // becomes (0, 4, 0), then (0, 1, 0). The axis must have unit length for this to hold.
        if (removeAxis)
            Math::AddMul(d, d, *removeAxis, -Math::Dot3(d, *removeAxis));
        d.SafeNormalize(worldZ, 0.0f);
        return d;
    };

    Math::Matrix43 r;
    // The orientation modes exclude each other and the first match in this order wins. The
    // object's own rotation and scale apply first, then the camera's or the look matrix.
    if (flags & CAMREL_ORIENT)
    {
        Math::Mul(out, world, camera);
    }
    else if (flags & CAMREL_HEADING)
    {
        const Math::Vector cameraZ = camera.GetRowInternal(2);
        // The angle is measured from +Z towards +X, so a camera z axis of (1, 0, 0) gives a
        // quarter turn. The camera's pitch and roll are left out.
        r.MakeEulerInternal(std::atan2(cameraZ.x(), cameraZ.z()), 0.0f, 0.0f);
        Math::Mul(out, world, r);
    }
    else if (flags & (CAMREL_BILLBOARD | CAMREL_BILLBOARD_UP | CAMREL_BILLBOARD_UP2))
    {
        // The plain billboard takes the camera's up axis and so rolls with it; the other two stay
        // upright along world Y.
        const Math::Vector up = (flags & CAMREL_BILLBOARD) ? camera.GetRowInternal(1) : Math::vec3OneY;
        r.MakeLookInternal(2, towardsCamera(nullptr), 1, up);
        Math::Mul(out, world, r);
    }
    else if (flags & CAMREL_BILLBOARD_AXIS)
    {
        // The object's x axis stays fixed and it only turns about that axis to face the camera.
        // The axis is normalised because towardsCamera projects onto it.
        Math::Vector axis = world.GetRowInternal(0);
        axis.Normalize();
        r.MakeLookInternal(2, towardsCamera(&axis), 0, axis);
        Math::Mul(out, world, r);
    }
    else
    {
        out = world;
    }

    Math::Vector pos = worldPos;
    Math::Vector inCamera;
    // The camera matrix must be orthonormal for this inverse. The result is needed even without a
    // translation flag, since the depth scale below reads its z.
    Math::MulInvert(inCamera, worldPos, camera, Math::HintOrthonormal);
    // Translation modes also go by first match. With the object at (1, 2, 3) and the camera at
    // (10, 20, 30), ground gives (11, 2, 33), height (1, 22, 3) and follow (11, 22, 33).
    if (flags & CAMREL_TRANSLATE_CAMERA_SPACE)
        pos = inCamera;
    else if (flags & CAMREL_FOLLOW_GROUND)
        pos = Math::Vector(worldPos.x() + cameraPos.x(), worldPos.y(), worldPos.z() + cameraPos.z());
    else if (flags & CAMREL_FOLLOW_HEIGHT)
        pos = Math::Vector(worldPos.x(), worldPos.y() + cameraPos.y(), worldPos.z());
    else if (flags & CAMREL_FOLLOW)
        Math::Add(pos, worldPos, cameraPos);
    // The products above also moved the translation, so it is replaced here in every mode.
    out.SetPos(pos);

    if (flags & CAMREL_SCALE_WITH_DEPTH)
    {
        // The depth is that of the original world position, held at the near plane or beyond, so
        // an object behind the camera is not flipped by a negative depth. A perspScale of 0.01 and
        // orthoScale of 0 at depth 50 give 0.5.
        const float scale = perspScale * std::max(inCamera.z(), nearZ) + orthoScale;
        Math::Mul(out, Math::MatrixOpScale, out, scale);
    }
}

void Renderable3D::ComputeViewMatrix(ViewMatrix& out, const Viewport& viewport) const
{
    Math::Matrix43 object;
    ComputeObjectMatrix(object, viewport);
    // Object to world first, then world to camera.
    Math::Mul(out.mat, object, viewport.invCameraMat);
    out.col3.Assign(0, 0, 0, 1);
}

// --- Light state ---------------------------------------------------------------------------

namespace {

// Collects up to six scene light indices; full once a seventh is offered.
struct LightCollector
{
    LightingState& state;
    bool full = false;

    void Take(int sceneIndex)
    {
        // Lights are kept in the order offered, not by distance, so the order of the scans in
        // RefreshLightState decides which six win.
        if (state.pointSpotCount == LightingState::kMaxPointSpot)
        {
            full = true;
            return;
        }
        state.pointSpotIdx[state.pointSpotCount++] = static_cast<uint8_t>(sceneIndex);
    }

    void Points(const LightPointSoA* groups, int count, const Math::Vector4& sphere)
    {
        for (int i = 0; i < count && !full; ++i)
        {
            // Each group packs four lights: light 5 is lane 1 of group 1.
            const LightPointSoA& g = groups[i / 4];
            const int lane = i % 4;
            if (!(g.lightMask[lane] & state.lightMask))
                continue;
            const Math::Vector d(g.posx.data[lane] - sphere.x(), g.posy.data[lane] - sphere.y(),
                                 g.posz.data[lane] - sphere.z());
            const float reach = g.rad.data[lane] + sphere.w();
            // Comparing squares avoids a root, and touching counts: radii 3 and 1 at distance 4
            // give 16 <= 16.
            if (Math::Dot3(d, d) <= reach * reach)
                Take(g.sceneIdx[lane]);
        }
    }

    void Spots(const LightSpotSoA* groups, int count, const Math::Vector4& sphere)
    {
        for (int i = 0; i < count && !full; ++i)
        {
            const LightSpotSoA& g = groups[i / 4];
            const int lane = i % 4;
            if (!(g.lightMask[lane] & state.lightMask))
                continue;
            const float r = sphere.w();
            const Math::Vector d(g.posx.data[lane] - sphere.x(), g.posy.data[lane] - sphere.y(),
                                 g.posz.data[lane] - sphere.z());
            // `d` runs from the sphere to the light, so this unit vector points back against the
            // beam, and `h` is how far the sphere's centre lies in front of the light.
            const Math::Vector u(g.dirx.data[lane], g.diry.data[lane], g.dirz.data[lane]);
            const float reach = g.rad.data[lane] + r;
            const float h = Math::Dot3(d, u);
            // Within reach, not behind the light, and inside the cone widened by
            // the sphere's radius.
            Math::Vector across;
            Math::AddMul(across, d, u, -h);
            // Multiplying by the cosine avoids a tangent. With a half angle of 30 degrees, h = 4
            // and r = 1, widened is 3, and a squared sideways distance up to 9 / 0.75 = 12 passes.
            const float widened = r + g.spotSin.data[lane] * h;
            if (Math::Dot3(d, d) <= reach * reach && h + r >= 0.0f &&
                Math::Dot3(across, across) * g.spotCosSqr.data[lane] <= widened * widened)
                Take(g.sceneIdx[lane]);
        }
    }
};

} // namespace

void Renderable3D::RefreshLightState(const Math::Vector4& sphere, const Viewport&)
{
    // Resetting the count is enough, as entries past it are stale.
    lightState.pointSpotCount = 0;
    LightCollector lights{lightState};
    if (lightState.lightSectorIndices)
    {
        for (int shift = 0; shift < 32 && !lights.full; shift += 8)
        {
            // A lightSector of 0xFFFF0702 yields 0x02, then 0x07, then stops at 0xFF.
            const uint8_t b = static_cast<uint8_t>(lightState.lightSector >> shift);
            if (b == 0xFF)
                break;
            const uint8_t s = lightState.lightSectorIndices[b];
            // 0xFF: the slot holds no light this frame.
            if (s == 0xFF || s >= Viewport::kMaxSceneLights)
                continue;
            // The mask lookup follows the range check because `s` is its index. Sector lights get
            // no distance test; the sector already chose them.
            if (Viewport::lightSceneMasks[s] & lightState.lightMask)
                lights.Take(s);
        }
    }
    else
    {
        lights.Points(Viewport::lightPointSec, Viewport::pointSecCount, sphere);
        lights.Spots(Viewport::lightSpotSec, Viewport::spotSecCount, sphere);
    }
    // Dynamic lights come last and only fill the places left over.
    lights.Points(Viewport::lightPointDyn, Viewport::pointDynCount, sphere);
    lights.Spots(Viewport::lightSpotDyn, Viewport::spotDynCount, sphere);
}

} // namespace Graphics
