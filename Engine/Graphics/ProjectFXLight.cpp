// Projected effect lights: the frame's choice of up to six effect point lights,
// the gathering of what each falls on (static world triangles with their vertex
// normals, transformed static models as whole receivers, skinned and fading
// renderables as hardware lights) and the additive pass at the receiver marker.
//
// The pass lights a surface with the light's colour times about 1 - d^2 / r^2
// (d the distance from the light, r its radius): texture coordinate 0 reads the
// light circle seen from above, coordinate 1 its middle row by height, and the
// second combiner stage takes (1 - the height texel) off the first, so the two
// falloffs add up to the sphere's. The colour channel's signed diffuse with an
// ambient of 192/255 and a gain of 2 keeps about three quarters of the colour
// on faces edge-on to the light and none past about 112 degrees.
#include "Engine/Graphics/GXMatrix.h"
#include "Engine/Graphics/LightPointSpot.h"
#include "Engine/Graphics/LightingServices.h"
#include "Engine/Graphics/RenderState.h"
#include "Engine/Graphics/Renderable.h"
#include "Engine/Graphics/Scene.h"
#include "Engine/Graphics/Shader.h"
#include "Engine/Graphics/StaticBuilder.h"
#include "Engine/Math/CollKDTreeQuery.h"
#include "Platform/GX/GX.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace Graphics {

ProjectFXLight* ProjectFXLight::g_current = nullptr;

namespace {

// The light circle: a 64 x 64 8-bit intensity image and its 32 x 32 second
// level, in the graphics processor's 8 x 4 texel tiles.
constexpr int kCircleSize = 64;
constexpr int kCirclePixelBytes = kCircleSize * kCircleSize + (kCircleSize / 2) * (kCircleSize / 2);
alignas(32) uint8_t s_lightCirclePixels[kCirclePixelBytes];
GXTexObj s_lightCircleTexObj;

// One level of n x n texels: 255 (1 - r^2 / c^2) from the centre c = (n - 1) / 2,
// 0 at the rim and beyond.
void BuildCircleLevel(uint8_t* out, int n)
{
    const float c = float(n - 1) * 0.5f;
    const int tilesX = n / 8;
    for (int y = 0; y < n; ++y)
    {
        for (int x = 0; x < n; ++x)
        {
            const float d2 = ((float(x) - c) * (float(x) - c) + (float(y) - c) * (float(y) - c)) / (c * c);
            const uint8_t v = uint8_t(std::floor(255.0f * std::max(0.0f, 1.0f - d2)));
            const int tile = (y / 4) * tilesX + x / 8;
            out[tile * 32 + (y % 4) * 8 + x % 8] = v;
        }
    }
}

bool BoxesOverlap(const BroadBound& a, const BroadBound& b)
{
    for (int i = 0; i < 3; ++i)
    {
        if (a.lower.data[i] > b.upper.data[i] || b.lower.data[i] > a.upper.data[i])
            return false;
    }
    return true;
}

void GrowBound(BroadBound& into, const BroadBound& b)
{
    for (int i = 0; i < 3; ++i)
    {
        into.lower.data[i] = std::min(into.lower.data[i], b.lower.data[i]);
        into.upper.data[i] = std::max(into.upper.data[i], b.upper.data[i]);
    }
}

// The light joins the renderable's point and spot lights, unless it holds six.
void AppendHardwareLight(Renderable3D& rend, uint8_t sceneIndex)
{
    LightingState& state = rend.lightState;
    if (state.pointSpotCount >= LightingState::kMaxPointSpot)
        return;
    state.pointSpotIdx[state.pointSpotCount++] = sceneIndex;
}

} // namespace

// --- The frame ---------------------------------------------------------------------------

void ProjectFXLight::Create(Scene* scene)
{
    parentScene = scene;
    cacheCount = 0;
    BuildCircleLevel(s_lightCirclePixels, kCircleSize);
    BuildCircleLevel(s_lightCirclePixels + kCircleSize * kCircleSize, kCircleSize / 2);
    GXInitTexObj(&s_lightCircleTexObj, s_lightCirclePixels, kCircleSize, kCircleSize, GX_TF_I8, GX_CLAMP, GX_CLAMP,
                 true);
    GXInitTexObjLOD(&s_lightCircleTexObj, GX_LINEAR, GX_LINEAR, 0.0f, 1.0f, 0.0f, false, false, GX_ANISO_1);
}

void ProjectFXLight::PreProcess()
{
    cacheAllBound.lower = Math::Vector(1e38f, 1e38f, 1e38f);
    cacheAllBound.upper = Math::Vector(-1e38f, -1e38f, -1e38f);
    cacheCount = 0;
    if (!parentScene)
        return;
    const int count = std::min(parentScene->fxLightsPointSpot.Size(), kMaxCaches);
    const int ordinary = parentScene->lightsPointSpot.Size();
    for (int i = 0; i < count; ++i)
    {
        const LightPointSpot* light = parentScene->fxLightsPointSpot[i];
        FXLightCache& cache = caches[i];
        const Math::Vector pos(light->posInvRadius);
        const float r = light->boundData.x();
        cache.boundSphere.Assign(pos.x(), pos.y(), pos.z(), r);
        cache.bound.lower = Math::Vector(pos.x() - r, pos.y() - r, pos.z() - r);
        cache.bound.upper = Math::Vector(pos.x() + r, pos.y() + r, pos.z() + r);
        cache.light = light;
        cache.sceneIndex = uint8_t(std::min(ordinary + i, 255));
        cache.lightMask = light->lightMask;
        cache.polyCount = 0;
        cache.entCount = 0;
        cache.entLast = 0;
        cache.identityMat = false;
        GrowBound(cacheAllBound, cache.bound);
    }
    cacheCount = uint32_t(count);
}

void ProjectFXLight::CacheCollide(RenderableSceneRef& ref, unsigned viewportMask)
{
    const uint32_t f = ref.flags;
    if (!(f & RenderableSceneRef::kUpdated) || !(f & viewportMask & RenderableSceneRef::kVisibleBits) ||
        !(f & RenderableSceneRef::kDistanceSort) || !(f & (1u << RenderableSceneRef::kSpaceFilterShift)))
        return;
    if (!ref.rend || ref.rend->GetNodeType() != T_Renderable3D)
        return;
    const Math::Vector4& s = ref.boundSphere;
    const BroadBound refBox = {Math::Vector(s.x() - s.w(), s.y() - s.w(), s.z() - s.w()),
                               Math::Vector(s.x() + s.w(), s.y() + s.w(), s.z() + s.w())};
    if (!BoxesOverlap(refBox, cacheAllBound))
        return;
    Renderable3D& rend = *static_cast<Renderable3D*>(ref.rend);
    if (rend.lightState.lightMask == 0)
        return;
    Geometry* geom = rend.geom;

    for (uint32_t i = 0; i < cacheCount; ++i)
    {
        FXLightCache& cache = caches[i];
        if (!(cache.lightMask & rend.lightState.lightMask))
            continue;
        const Math::Vector4& c = cache.boundSphere;
        const float dx = c.x() - s.x(), dy = c.y() - s.y(), dz = c.z() - s.z();
        const float reach = c.w() + s.w();
        if (dx * dx + dy * dy + dz * dz > reach * reach || !BoxesOverlap(cache.bound, rend.worldBound))
            continue;

        // A fading renderable is drawn see-through: lit by a hardware light.
        if (f & RenderableSceneRef::kAlpha)
        {
            AppendHardwareLight(rend, cache.sceneIndex);
            continue;
        }
        const NodeTypeEnum type = geom ? geom->GetNodeType() : T_UNKNOWN;
        if (type == T_SkinGeometry)
        {
            AppendHardwareLight(rend, cache.sceneIndex);
            continue;
        }
        if (type != T_StaticGeometry || !geom->builder || geom->builder->GetNodeType() != T_StaticBuilder)
            continue;
        const StaticBuilder& builder = *static_cast<const StaticBuilder*>(geom->builder);
        const Math::CollKDTree* tree = builder.GetCollTree();
        const World::Wii_GeometryStateOp* op = geom->wiiGeomStateOp;
        if (!tree || !op)
            continue;
        // Geometry without indexed normals is not lit: the triangles name their
        // normals through the display list's 16-bit indices.
        const World::ChannelInfo& norm = op->norm;
        const int normBuffer = norm.vindex.get();
        const IndexBufferHandle& list = geom->indexLods[0].indexBuffer.handle;
        if (norm.ifmt.get() != GX_INDEX16 || op->pos.ifmt.get() != GX_INDEX16 || normBuffer >= geom->vertexBufferCount ||
            !geom->vertexBuffers[normBuffer].handle || norm.voffset.get() > geom->vertexBuffers[normBuffer].size ||
            !list.displayList)
            continue;
        const VertexBuffer& nb = geom->vertexBuffers[normBuffer];
        // The normals the array holds whole: an index at or past them reads as none.
        const uint8_t normType = norm.vtype.get();
        const uint32_t element = 3 * (normType == GX_F32 ? 4u : normType >= GX_U16 ? 2u : 1u);
        const uint32_t bytes = uint32_t(nb.size - norm.voffset.get());
        const uint32_t stride = std::max<uint32_t>(norm.vstride.get(), 1);
        const uint32_t count = bytes >= element ? (bytes - element) / stride + 1 : 0;
        cache.SetGeometry(list.displayList, list.Size(), int16_t(geom->wiiIndexStride),
                          static_cast<const uint8_t*>(nb.handle) + norm.voffset.get(), count,
                          int16_t(norm.vstride.get()), normType, norm.vfrac.get());

        if (f & RenderableSceneRef::kIdentity)
        {
            cache.identityMat = true;
            Math::CollKDTree_CollideBox(*tree, cache.bound.lower, cache.bound.upper, cache, rend);
        }
        else
        {
            // The sphere in the geometry's space: its centre through the inverse
            // world matrix, its radius by the largest inverse axis scale.
            Math::Matrix43 inverse;
            Math::Invert(inverse, rend.GetWorldMatrix(), Math::HintInvertible);
            Math::Vector centre;
            Math::Mul(centre, Math::Vector(c), inverse);
            const Math::Vector4& rs = rend.xform->recipScale;
            const float r = c.w() * std::max({rs.x(), rs.y(), rs.z()});
            cache.identityMat = false;
            Math::CollKDTree_CollideBox(*tree, Math::Vector(centre.x() - r, centre.y() - r, centre.z() - r),
                                        Math::Vector(centre.x() + r, centre.y() + r, centre.z() + r), cache, rend);
        }
    }
}

// --- Drawing -----------------------------------------------------------------------------

namespace {

// The world-to-circle matrices of a light at c of radius r: matrix 0 gives the
// point seen from above (x, z), matrix 1 its height on the middle row.
void CircleMatrices(Math::Matrix43& above, Math::Matrix43& height, const Math::Vector4& c)
{
    const float m = 0.5f / c.w();
    above = Math::_matZero;
    above.v[0].data[0] = m;
    above.v[0].data[3] = 0.5f - m * c.x();
    above.v[1].data[2] = m;
    above.v[1].data[3] = 0.5f - m * c.z();
    above.v[2].data[3] = 1.0f;
    height = Math::_matZero;
    height.v[0].data[1] = m;
    height.v[0].data[3] = 0.5f - m * c.y();
    height.v[1].data[3] = 0.5f;
    height.v[2].data[3] = 1.0f;
}

void SetUpPass()
{
    RenderState::Flush();
    RenderState::BeginRenderMode();
    constexpr uint16_t kPriority = 0xFFFE;
    RenderState::SetStateInt(RS_SCISSOR, kPriority, 0);
    RenderState::SetStateInt(RS_DITHER, kPriority, 0);
    RenderState::SetStateInt(RS_ALPHABLEND, kPriority, 1);
    RenderState::SetStateInt(RS_SRCBLEND, kPriority, RSV_BLEND_ONE);
    RenderState::SetStateInt(RS_DSTBLEND, kPriority, RSV_BLEND_ONE);
    RenderState::SetStateInt(RS_ZWRITE, kPriority, 0);
    RenderState::SetStateInt(RS_ALPHATEST, kPriority, 0);
    RenderState::SetStateInt(RS_CULL, kPriority, GX_CULL_NONE);
    RenderState::Flush();
    GXSetTevSwapModeTable(GX_TEV_SWAP2, GX_CH_GREEN, GX_CH_GREEN, GX_CH_GREEN, GX_CH_GREEN);
    GXSetTevSwapMode(GX_TEVSTAGE0, GX_TEV_SWAP0, GX_TEV_SWAP2);
    GXSetTevSwapMode(GX_TEVSTAGE1, GX_TEV_SWAP0, GX_TEV_SWAP2);
    GXLoadTexObj(&s_lightCircleTexObj, GX_TEXMAP0);
    GXSetNumTexGens(2);
    GXSetTexCoordGen(GX_TEXCOORD0, GX_TG_MTX2x4, GX_TG_POS, GX_TEXMTX0);
    GXSetTexCoordGen(GX_TEXCOORD1, GX_TG_MTX2x4, GX_TG_POS, GX_TEXMTX1);
    GXSetNumIndStages(0);
    GXSetTevDirect(GX_TEVSTAGE0);
    GXSetTevDirect(GX_TEVSTAGE1);
    GXSetNumTevStages(2);
    // Stage 0: circle from above x lit colour.
    GXSetTevOrder(GX_TEVSTAGE0, GX_TEXCOORD0, GX_TEXMAP0, GX_COLOR0A0);
    GXSetTevColorIn(GX_TEVSTAGE0, GX_CC_ZERO, GX_CC_TEXC, GX_CC_RASC, GX_CC_ZERO);
    GXSetTevAlphaIn(GX_TEVSTAGE0, GX_CA_ZERO, GX_CA_TEXA, GX_CA_RASA, GX_CA_ZERO);
    GXSetTevColorOp(GX_TEVSTAGE0, GX_TEV_ADD, GX_TB_ZERO, GX_CS_SCALE_1, true, GX_TEVPREV);
    GXSetTevAlphaOp(GX_TEVSTAGE0, GX_TEV_ADD, GX_TB_ZERO, GX_CS_SCALE_1, true, GX_TEVPREV);
    // Stage 1: minus lit colour x (1 - circle by height).
    GXSetTevOrder(GX_TEVSTAGE1, GX_TEXCOORD1, GX_TEXMAP0, GX_COLOR0A0);
    GXSetTevColorIn(GX_TEVSTAGE1, GX_CC_RASC, GX_CC_ZERO, GX_CC_TEXC, GX_CC_CPREV);
    GXSetTevAlphaIn(GX_TEVSTAGE1, GX_CA_RASA, GX_CA_ZERO, GX_CA_TEXA, GX_CA_APREV);
    GXSetTevColorOp(GX_TEVSTAGE1, GX_TEV_SUB, GX_TB_ZERO, GX_CS_SCALE_1, true, GX_TEVPREV);
    GXSetTevAlphaOp(GX_TEVSTAGE1, GX_TEV_SUB, GX_TB_ZERO, GX_CS_SCALE_1, true, GX_TEVPREV);
    // One channel lit by light 0 with signed diffuse.
    GXSetNumChans(1);
    GXSetChanCtrl(GX_COLOR0A0, true, GX_SRC_REG, GX_SRC_REG, GX_LIGHT0, GX_DF_SIGN, GX_AF_SPOT);
}

void RestorePass()
{
    GXSetTevSwapMode(GX_TEVSTAGE0, GX_TEV_SWAP0, GX_TEV_SWAP0);
    GXSetTevSwapMode(GX_TEVSTAGE1, GX_TEV_SWAP0, GX_TEV_SWAP0);
    GXSetTexCoordGen(GX_TEXCOORD0, GX_TG_MTX2x4, GX_TG_TEX0, GX_IDENTITY);
    RenderState::EndRenderMode();
    RenderState::Flush();
}

} // namespace

void ProjectFXLight::DrawReceivers(Viewport* viewport)
{
    if (cacheCount == 0 || !viewport)
        return;
    const Math::Matrix43& view = viewport->invCameraMat;
    // Light 0 (white at the light, no angular falloff but the constant gain),
    // the light's colour and the circle matrices of cache i.
    auto loadLight = [&](const FXLightCache& cache, Math::Matrix43& above, Math::Matrix43& height) {
        GXLightObj light;
        GXInitLightColor(&light, GXColor{255, 255, 255, 255});
        Math::Vector pos;
        Math::Mul(pos, Math::Vector(cache.boundSphere), view);
        GXInitLightPos(&light, pos.x(), pos.y(), pos.z());
        GXInitLightDir(&light, 0.0f, 1.0f, 0.0f);
        GXInitLightAttn(&light, g_wiiBackfaceScale, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f);
        GXLoadLightObjImm(&light, GX_LIGHT0);
        const Math::Vector4& color = cache.light->GetColor();
        const float scale = 255.1f * cache.light->GetProjectScale();
        auto channel = [scale](float v) { return uint8_t(std::clamp(scale * v, 0.0f, 255.0f)); };
        GXSetChanMatColor(GX_COLOR0A0, GXColor{channel(color.x()), channel(color.y()), channel(color.z()), 255});
        const uint8_t o = g_wiiBackfaceOffset;
        GXSetChanAmbColor(GX_COLOR0A0, GXColor{o, o, o, o});
        CircleMatrices(above, height, cache.boundSphere);
    };

    SetUpPass();
    for (uint32_t i = 0; i < cacheCount; ++i)
    {
        const FXLightCache& cache = caches[i];
        if (cache.polyCount == 0)
            continue;
        Math::Matrix43 above, height;
        loadLight(cache, above, height);
        GXLoadTexMtxImm(GXMtxOf(above), GX_TEXMTX0, GX_MTX2x4);
        GXLoadTexMtxImm(GXMtxOf(height), GX_TEXMTX1, GX_MTX2x4);
        GXLoadPosMtxImm(GXMtxOf(view), GX_PNMTX0);
        GXLoadNrmMtxImm(GXMtxOf(view), GX_PNMTX0);
        GXSetCurrentMtx(GX_PNMTX0);
        GXClearVtxDesc();
        GXSetVtxDesc(GX_VA_POS, GX_DIRECT);
        GXSetVtxDesc(GX_VA_NRM, GX_DIRECT);
        GXSetVtxAttrFmt(GX_VTXFMT0, GX_VA_POS, GX_POS_XYZ, GX_F32, 0);
        GXSetVtxAttrFmt(GX_VTXFMT0, GX_VA_NRM, GX_NRM_XYZ, GX_S8, 6);
        GXBegin(GX_TRIANGLES, GX_VTXFMT0, uint16_t(3 * cache.polyCount));
        for (int t = 0; t < cache.polyCount; ++t)
        {
            const FXLightPoly& p = cache.poly[t];
            const Math::Vector3* v[3] = {&p.v0, &p.v1, &p.v2};
            const int8_t* n[3] = {p.n0, p.n1, p.n2};
            for (int k = 0; k < 3; ++k)
            {
                GXPosition3f32(v[k]->data[0], v[k]->data[1], v[k]->data[2]);
                GXNormal3s8(n[k][0], n[k][1], n[k][2]);
            }
        }
        GXEnd();
    }

    // Whole receivers: through their effect's light-receive technique, with the
    // light's colours and the circle matrices after their object matrix.
    for (uint32_t i = 0; i < cacheCount; ++i)
    {
        const FXLightCache& cache = caches[i];
        for (int e = 0; e < cache.entCount; ++e)
        {
            Renderable3D* rend = cache.receiver[e];
            const Effect* effect = rend->geom ? rend->geom->effect : nullptr;
            const uint8_t handle = effect ? effect->GetStandardTechniqueHandle(Effect::TECH_LIGHT_RECEIVE)
                                          : Effect::kNoShader;
            Shader* shader = effect ? effect->GetShaderObject(handle) : nullptr;
            const Math::Vector4* sphere = rend->GetBoundSphere();
            if (!shader || !sphere)
                continue;
            float fade = 1.0f;
            uint8_t vertLOD = 0;
            const FrustumPlanes& frust = viewport->GetFrustumPlanes();
            const bool culled = viewport->GetLodEnabled() ? frust.CullLOD(*sphere, rend->lodData, fade, vertLOD)
                                                          : frust.Cull(*sphere);
            if (culled || fade < 1.0f)
                continue;
            rend->hackVertLOD = vertLOD;
            shader->BeginRender();
            Math::Matrix43 above, height, object, t0, t1;
            loadLight(cache, above, height);
            rend->ComputeObjectMatrix(object, *viewport);
            Math::Mul(t0, object, above);
            Math::Mul(t1, object, height);
            GXLoadTexMtxImm(GXMtxOf(t0), GX_TEXMTX0, GX_MTX2x4);
            GXLoadTexMtxImm(GXMtxOf(t1), GX_TEXMTX1, GX_MTX2x4);
            Renderable* list[1] = {rend};
            shader->Render(effect, handle, list, 1, viewport);
            shader->EndRender();
        }
    }
    RestorePass();
}

} // namespace Graphics
