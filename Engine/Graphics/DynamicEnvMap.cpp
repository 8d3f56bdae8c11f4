// The dynamic environment maps: a cube texture's six face images redrawn, at
// the start of each 3D viewport, into a 256 x 256 sphere map seen from that
// viewport's camera. A fixed grid over the sphere-map disc carries the sphere's
// normals; per face, texture matrix 0 turns a normal by the camera and the
// face's rotation and projects it through a frustum onto the face image, and
// the border look-up (read at the same coordinate) with the lit alpha (a light
// along the face's axis, so the opposite hemisphere gets nothing) weights the
// faces as they are blended over each other. The result is copied out of the
// frame buffer into the texture's seventh object.
#include "Engine/Graphics/GXMatrix.h"
#include "Engine/Graphics/LightingServices.h"
#include "Engine/Graphics/RenderState.h"
#include "Engine/Graphics/Texture.h"
#include "Engine/Memory/GlobalHeap.h"
#include "Platform/OS/OS.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>

namespace Graphics {

Texture* WiiDynamicEnvMap::texList[WiiDynamicEnvMap::kSlots] = {};
uint8_t* WiiDynamicEnvMap::displayList = nullptr;
uint32_t WiiDynamicEnvMap::displayListSize = 0;

namespace {

// Rotation of each cube face: axis (0 x, 1 y) and angle in degrees.
constexpr int axis1[6] = {1, 1, 0, 0, 1, 1};
constexpr float angle1[6] = {270.0f, 90.0f, -90.0f, 90.0f, 0.0f, 180.0f};
constexpr int CubeFaceStart = 0, CubeFaceEnd = 6;

// The grid's vertex format: position x, y and the normal as 16-bit values
// with 14 fraction bits (10 bytes a vertex).
constexpr GXVtxFmt kGridFormat = GX_VTXFMT7;
constexpr int kGridFrac = 14;

// Where the maps' images live: one 128 KB area per slot.
constexpr size_t kSlotBytes = 128 * 1024;
alignas(32) uint8_t s_mapArea[WiiDynamicEnvMap::kSlots][kSlotBytes];
static_assert(WiiDynamicEnvMap::kMapBytes <= int(kSlotBytes));

alignas(32) uint8_t s_borderLookupPixels[WiiDynamicEnvMap::kBorderSize * WiiDynamicEnvMap::kBorderSize / 2];
GXTexObj s_borderLookupTexObj;
bool s_reportedNoList = false;

// The border look-up: full inside the face's square, falling to 0 over the
// three texels next to its edges (0 on the edge itself, so that coordinates
// clamped beyond the square read nothing). 4-bit intensity in 8 x 8 tiles.
void BuildBorderLookup()
{
    constexpr int n = WiiDynamicEnvMap::kBorderSize;
    std::memset(s_borderLookupPixels, 0, sizeof s_borderLookupPixels);
    auto ramp = [](int i) { return std::min(1.0f, float(std::min(i, n - 1 - i)) / 3.0f); };
    for (int y = 0; y < n; ++y)
    {
        for (int x = 0; x < n; ++x)
        {
            const int v = int(std::lround(15.0f * ramp(x) * ramp(y)));
            const int tile = (y / 8) * (n / 8) + x / 8;
            const int at = tile * 32 + (y % 8) * 4 + (x % 8) / 2;
            s_borderLookupPixels[at] |= uint8_t(x % 2 == 0 ? v << 4 : v);
        }
    }
    GXInitTexObj(&s_borderLookupTexObj, s_borderLookupPixels, n, n, GX_TF_I4, GX_CLAMP, GX_CLAMP, false);
    GXInitTexObjLOD(&s_borderLookupTexObj, GX_LINEAR, GX_LINEAR, 0.0f, 0.0f, 0.0f, false, false, GX_ANISO_1);
}

void SetGridFormat()
{
    GXSetVtxAttrFmt(kGridFormat, GX_VA_POS, GX_POS_XY, GX_S16, kGridFrac);
    GXSetVtxAttrFmt(kGridFormat, GX_VA_NRM, GX_NRM_XYZ, GX_S16, kGridFrac);
}

int16_t Fixed(float v)
{
    return int16_t(std::lround(v * float(1 << kGridFrac)));
}

using M33 = float[3][3];

void Mul33(M33 out, const M33 a, const M33 b)
{
    M33 r;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            r[i][j] = a[i][0] * b[0][j] + a[i][1] * b[1][j] + a[i][2] * b[2][j];
    std::memcpy(out, r, sizeof r);
}

// The rotation of a column vector by `degrees` about x (axis 0) or y (axis 1).
void Rotation(M33 out, int axis, float degrees)
{
    const float a = degrees * std::numbers::pi_v<float> / 180.0f;
    const float c = std::cos(a), s = std::sin(a);
    if (axis == 0)
    {
        const M33 r = {{1, 0, 0}, {0, c, -s}, {0, s, c}};
        std::memcpy(out, r, sizeof r);
    }
    else
    {
        const M33 r = {{c, 0, s}, {0, 1, 0}, {-s, 0, c}};
        std::memcpy(out, r, sizeof r);
    }
}

// Stage 0: alpha = border look-up x lit alpha; stage 1: the face's colour,
// that alpha kept.
void FaceStages()
{
    GXSetNumTevStages(2);
    GXSetTevOrder(GX_TEVSTAGE0, GX_TEXCOORD1, GX_TEXMAP1, GX_COLOR0A0);
    GXSetTevColorIn(GX_TEVSTAGE0, GX_CC_ZERO, GX_CC_ZERO, GX_CC_ZERO, GX_CC_RASC);
    GXSetTevAlphaIn(GX_TEVSTAGE0, GX_CA_ZERO, GX_CA_TEXA, GX_CA_RASA, GX_CA_ZERO);
    GXSetTevColorOp(GX_TEVSTAGE0, GX_TEV_ADD, GX_TB_ZERO, GX_CS_SCALE_1, true, GX_TEVPREV);
    GXSetTevAlphaOp(GX_TEVSTAGE0, GX_TEV_ADD, GX_TB_ZERO, GX_CS_SCALE_1, true, GX_TEVPREV);
    GXSetTevOrder(GX_TEVSTAGE1, GX_TEXCOORD0, GX_TEXMAP0, GX_COLOR0A0);
    GXSetTevColorIn(GX_TEVSTAGE1, GX_CC_ZERO, GX_CC_ZERO, GX_CC_ZERO, GX_CC_TEXC);
    GXSetTevAlphaIn(GX_TEVSTAGE1, GX_CA_ZERO, GX_CA_ZERO, GX_CA_ZERO, GX_CA_APREV);
    GXSetTevColorOp(GX_TEVSTAGE1, GX_TEV_ADD, GX_TB_ZERO, GX_CS_SCALE_1, true, GX_TEVPREV);
    GXSetTevAlphaOp(GX_TEVSTAGE1, GX_TEV_ADD, GX_TB_ZERO, GX_CS_SCALE_1, true, GX_TEVPREV);
}

} // namespace

void SphereMapPosToNormal(float& nx, float& ny, float& nz, float x, float y)
{
    const float d2 = x * x + y * y;
    if (d2 > 0.99f)
    {
        const float scale = 0.99f / std::sqrt(d2);
        x *= scale;
        y *= scale;
    }
    nx = x;
    ny = y;
    nz = std::sqrt(std::max(0.0f, 1.0f - x * x - y * y));
}

void WiiDynamicEnvMap::Init(unsigned short count)
{
    Shutdown();
    s_reportedNoList = false;
    const int n = count;
    // Room for the grid's strips, a whole number of 32-byte units; a grid too
    // fine for a 16-bit vertex count per strip is refused like a failed allocation.
    const uint64_t wanted = (uint64_t(n) * (24u * uint64_t(n + 1) + 16u) + 31u) & ~uint64_t(31);
    const uint32_t size = 2 * (n + 1) <= 0xFFFF ? uint32_t(wanted) : 0;
    displayList = size ? static_cast<uint8_t*>(
                             Memory::AllocGlobalHeap(size, Memory::GlobalHeapDefault, 32, eMemMgrTag_Graphics, false))
                       : nullptr;
    if (displayList)
    {
        SetGridFormat();
        GXBeginDisplayList(displayList, size);
        for (int r = 0; r < n; ++r)
        {
            GXBegin(GX_TRIANGLESTRIP, kGridFormat, uint16_t(2 * (n + 1)));
            for (int c = 0; c <= n; ++c)
            {
                for (int row = r; row <= r + 1; ++row)
                {
                    const float x = -1.0f + 2.0f * float(c) / float(n);
                    const float y = -1.0f + 2.0f * float(row) / float(n);
                    float nx, ny, nz;
                    SphereMapPosToNormal(nx, ny, nz, x, y);
                    GXPosition2s16(Fixed(x), Fixed(y));
                    GXNormal3s16(Fixed(nx), Fixed(ny), Fixed(nz));
                }
            }
            GXEnd();
        }
        displayListSize = GXEndDisplayList();
    }
    if (displayListSize == 0)
    {
        // The maps are left undrawn: the textures keep the images they loaded.
        OSReport("Error allocating display list (%d, %d)\n", int(size), int(displayListSize));
        Shutdown();
    }
    BuildBorderLookup();
}

void WiiDynamicEnvMap::Shutdown()
{
    if (displayList)
        Memory::FreeGlobalHeap(displayList, Memory::GlobalHeapDefault);
    displayList = nullptr;
    displayListSize = 0;
}

void WiiDynamicEnvMap::Register(Texture* texture)
{
    for (int i = 0; i < kSlots; ++i)
    {
        if (texList[i])
            continue;
        texList[i] = texture;
        if (texture->tex && texture->numTextures > Texture::kCubeFaces)
            GXInitTexObj(&texture->tex[Texture::kCubeFaces], s_mapArea[i], kMapSize, kMapSize, GX_TF_RGB565,
                         GX_CLAMP, GX_CLAMP, false);
        return;
    }
}

void WiiDynamicEnvMap::Unregister(Texture* texture)
{
    for (Texture*& slot : texList)
    {
        if (slot == texture)
            slot = nullptr;
    }
}

void WiiDynamicEnvMap::Update(Viewport* viewport)
{
    if (!viewport || !displayList || std::none_of(std::begin(texList), std::end(texList), [](Texture* t) { return t; }))
    {
        if (!displayList && !s_reportedNoList && texList[0])
        {
            s_reportedNoList = true;
            OSReport("DynamicEnvMap: no grid display list; the environment maps are not drawn\n");
        }
        return;
    }
    RenderState::Flush();
    RenderState::BeginRenderMode();
    constexpr uint16_t kPriority = 0xFFFE;
    RenderState::SetStateInt(RS_ZENABLE, kPriority, 0);
    RenderState::SetStateInt(RS_ZWRITE, kPriority, 0);
    RenderState::SetStateInt(RS_CULL, kPriority, GX_CULL_NONE);
    RenderState::SetStateInt(RS_ALPHABLEND, kPriority, 1);
    RenderState::SetStateInt(RS_SRCBLEND, kPriority, RSV_BLEND_SRCALPHA);
    RenderState::SetStateInt(RS_DSTBLEND, kPriority, RSV_BLEND_INVSRCALPHA);
    RenderState::SetStateInt(RS_ALPHATEST, kPriority, 0);
    RenderState::Flush();
    GXLoadTexObj(&s_borderLookupTexObj, GX_TEXMAP1);

    // An orthographic view of the disc from (0, 0, 6).
    Mtx44 ortho;
    C_MTXOrtho(ortho, 1.0f, -1.0f, -1.0f, 1.0f, 1.0f, 100.0f);
    GXSetProjection(ortho, GX_ORTHOGRAPHIC);
    GXSetViewport(0.0f, 0.0f, float(kMapSize), float(kMapSize), 0.0f, 1.0f);
    GXSetScissor(0, 0, kMapSize, kMapSize);
    const Mtx look = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, -6.0f}};
    GXLoadPosMtxImm(look, GX_PNMTX0);
    GXSetCurrentMtx(GX_PNMTX0);
    GXSetTexCopySrc(0, 0, kMapSize, kMapSize);
    GXSetTexCopyDst(kMapSize, kMapSize, GX_TF_RGB565, false);

    // A white light far down the face's axis, white material, black ambient.
    GXLightObj light;
    GXInitLightColor(&light, GXColor{255, 255, 255, 255});
    GXInitLightPos(&light, 0.0f, 0.0f, -1e18f);
    GXInitLightAttn(&light, 1.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f);
    GXLoadLightObjImm(&light, GX_LIGHT0);
    GXSetNumChans(1);
    GXSetChanCtrl(GX_COLOR0A0, true, GX_SRC_REG, GX_SRC_REG, GX_LIGHT0, GX_DF_CLAMP, GX_AF_NONE);
    GXSetChanMatColor(GX_COLOR0A0, GXColor{255, 255, 255, 255});
    GXSetChanAmbColor(GX_COLOR0A0, GXColor{0, 0, 0, 0});
    GXSetNumTexGens(2);
    GXSetTexCoordGen(GX_TEXCOORD0, GX_TG_MTX3x4, GX_TG_NRM, GX_TEXMTX0);
    GXSetTexCoordGen(GX_TEXCOORD1, GX_TG_MTX3x4, GX_TG_NRM, GX_TEXMTX0);
    GXSetNumIndStages(0);
    GXSetTevDirect(GX_TEVSTAGE0);
    GXSetTevDirect(GX_TEVSTAGE1);
    GXSetTevSwapMode(GX_TEVSTAGE0, GX_TEV_SWAP0, GX_TEV_SWAP0);
    GXSetTevSwapMode(GX_TEVSTAGE1, GX_TEV_SWAP0, GX_TEV_SWAP0);
    GXClearVtxDesc();
    GXSetVtxDesc(GX_VA_POS, GX_DIRECT);
    GXSetVtxDesc(GX_VA_NRM, GX_DIRECT);
    SetGridFormat();

    // The camera's rotation with its three axes negated, and the frustum: a
    // +-1.02 square at distance 1 down -z, scaled and offset into [0, 1].
    M33 camera;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            camera[i][j] = -viewport->cameraMat.v[i].data[j];
    constexpr float k = 0.5f / 1.02f;
    const Mtx frustum = {{k, 0, -0.5f, 0}, {0, -k, -0.5f, 0}, {0, 0, -1.0f, 0}};

    for (int slot = 0; slot < kSlots; ++slot)
    {
        Texture* texture = texList[slot];
        if (!texture || !texture->tex || texture->numTextures <= Texture::kCubeFaces)
            continue;
        // The faces blend over what lies below them: the map's square starts
        // black, whatever the frame buffer held there.
        GXSetNumTevStages(1);
        GXSetTevOrder(GX_TEVSTAGE0, GX_TEXCOORD_NULL, GX_TEXMAP_NULL, GX_COLOR0A0);
        GXSetTevColorIn(GX_TEVSTAGE0, GX_CC_ZERO, GX_CC_ZERO, GX_CC_ZERO, GX_CC_ZERO);
        GXSetTevAlphaIn(GX_TEVSTAGE0, GX_CA_ZERO, GX_CA_ZERO, GX_CA_ZERO, GX_CA_ZERO);
        GXSetBlendMode(GX_BM_NONE, GX_BL_ONE, GX_BL_ZERO, GX_LO_NOOP);
        GXLoadNrmMtxImm(look, GX_PNMTX0);
        GXCallDisplayList(displayList, displayListSize);
        GXSetBlendMode(GX_BM_BLEND, GX_BL_SRCALPHA, GX_BL_INVSRCALPHA, GX_LO_NOOP);
        FaceStages();
        for (int f = CubeFaceStart; f < CubeFaceEnd; ++f)
        {
            texture->Load(f, GX_TEXMAP0);
            M33 rot, turn;
            Rotation(rot, axis1[f], angle1[f]);
            Mul33(turn, rot, camera);
            Mtx tex, nrm;
            for (int i = 0; i < 3; ++i)
            {
                for (int j = 0; j < 3; ++j)
                {
                    tex[i][j] = frustum[i][0] * turn[0][j] + frustum[i][1] * turn[1][j] + frustum[i][2] * turn[2][j];
                    nrm[i][j] = turn[i][j];
                }
                tex[i][3] = 0.0f;
                nrm[i][3] = 0.0f;
            }
            GXLoadTexMtxImm(tex, GX_TEXMTX0, GX_MTX3x4);
            GXLoadNrmMtxImm(nrm, GX_PNMTX0);
            GXCallDisplayList(displayList, displayListSize);
        }
        GXCopyTex(s_mapArea[slot], true);
        GXPixModeSync();
        GXInvalidateTexAll();
    }
    RenderState::EndRenderMode();
    RenderState::Flush();
}

} // namespace Graphics
