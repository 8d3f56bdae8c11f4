// The state ops of the generic shaders and the shared fixed-function pipe
// state: texture bindings, the recipe configuration, the vertex description,
// colours, lights and matrices, sent through the graphics library.
#include "Engine/Graphics/StateOpTable.h"

#include "Engine/Graphics/Display.h"
#include "Engine/Graphics/GXMatrix.h"
#include "Engine/Graphics/Geometry.h"
#include "Engine/Graphics/LightKit.h"
#include "Engine/Graphics/LightingServices.h"
#include "Engine/Graphics/Renderable.h"
#include "Engine/Graphics/Sampler.h"
#include "Engine/Graphics/Scene.h"
#include "Engine/Graphics/Texture.h"
#include "Engine/Graphics/Viewport.h"
#include "Platform/OS/OS.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace Graphics {

// One pipe state serves the whole class. ApplyShader resets it, ApplyMaterial and ApplyRenderable
// record texture kinds and multipliers in it, and Configure turns the recorded changes into
// hardware state before a renderable's colours are set. A value set by one call stays in force for
// later renderables until another call replaces it or the next shader resets it, so the calls must
// run shader, material, renderables, end shader.
StateOpTable::WiiPipeState StateOpTable::wiiPipeState;

// The rows give s, t and the divisor q. For direction (0, 0, 1) they give (1, 1, 2), which divides
// to the picture's centre (0.5, 0.5); for (1, 0, 0) they give s = 0 and q = 1, the picture's edge.
const float DualParabolidFrontFace[3][4] = {{-0.5f, 0, 0.5f, 0.5f}, {0, -0.5f, 0.5f, 0.5f}, {0, 0, 1, 1}};
// The same mapping for directions of negative z: (0, 0, -1) gives (1, 1, 2) and so the centre
// again. Here q is 1 - z and falls to 0 at (0, 0, 1), the direction the front matrix centres on.
const float DualParabolidBackFace[3][4] = {{0.5f, 0, -0.5f, 0.5f}, {0, 0.5f, -0.5f, 0.5f}, {0, 0, -1, 1}};

namespace {

// The pipe's default multipliers.
const float kDefaultColorMul[4] = {1, 1, 1, 1};
// With these defaults ApplyRenderable gives the first alpha the full multiplier and leaves the
// second and third at 0. The fourth entry is not read there.
const float kDefaultAlphaMul[4] = {1, 0, 0, 0};
const float kDefaultAmbientScale[3] = {1, 1, 1};

// Post-matrices the pipe loads (ids of the post-transform matrix memory).
constexpr uint32_t kPostUvSet1 = GX_PTTEXMTX0;     // 64
// Ids advance by 3 because each post-matrix is loaded as GX_MTX3x4 and fills three rows; closer
// ids would overwrite a neighbour's rows.
constexpr uint32_t kPostUvSet2 = GX_PTTEXMTX0 + 3; // 67
constexpr uint32_t kPostKitLookup = GX_PTTEXMTX0 + 9;  // 73
constexpr uint32_t kPostEnv = GX_PTTEXMTX0 + 12;       // 76
constexpr uint32_t kPostParaboloidFront = GX_PTTEXMTX0 + 15; // 79
constexpr uint32_t kPostParaboloidBack = GX_PTTEXMTX0 + 18;  // 82
constexpr uint32_t kPostKitBump = GX_PTTEXMTX0 + 21;         // 85
constexpr uint32_t kPostEnvBump = GX_PTTEXMTX0 + 24;         // 88

// The look-up textures, in the console's I8 layout (8 x 4 texel tiles; the
// one row is repeated down each tile).
constexpr int kUnitLookupWidth = 256, kStepLookupWidth = 128;
// GX reads texture data from 32-byte aligned addresses. The arrays are four rows high although the
// textures are declared one texel high, since a tile always occupies 32 bytes.
alignas(32) uint8_t s_unitLookupPixels[kUnitLookupWidth * 4];
alignas(32) uint8_t s_stepLookupPixels[kStepLookupWidth * 4];

// Texel x lies in tile x / 8, at column x % 8 of each of its four rows: x = 13, row = 2 goes to
// byte 32 + 16 + 5 = 53. The width has to be a multiple of 8, or the last tile would run past
// width * 4 bytes.
void FillLookupRow(uint8_t* tiles, int width, uint8_t (*value)(int x, int width))
{
    for (int x = 0; x < width; ++x)
    {
        for (int row = 0; row < 4; ++row)
            tiles[(x / 8) * 32 + row * 8 + x % 8] = value(x, width);
    }
}

// Says once that a state op names a parameter its level's list does not have.
void ReportParamIndex(int index, int count)
{
    // One flag covers the whole run, so a bad index met on each draw does not flood the log; later
    // bad indices, in whatever table, are dropped silently.
    static bool reported = false;
    if (reported)
        return;
    reported = true;
    OSReport("Graphics: a state op names parameter %d of a list of %d; that input is left out\n", index, count);
}

// The bytes of parameter `index` of a level, or null when it is absent.
const uint8_t* ParamAt(const void* paramData, const uint16_t* offsets, int count, uint8_t index)
{
    // An input that is deliberately absent returns null without a report, so this test has to come
    // before the range check.
    if (index == World::Wii_MaterialSettings::kNoParam || !paramData || !offsets)
        return nullptr;
    if (index >= count)
    {
        ReportParamIndex(index, count);
        return nullptr;
    }
    // Only the index has been checked. The offset counts bytes from paramData, and the caller must
    // supply offsets that lie inside that block with room for the value read there.
    return static_cast<const uint8_t*>(paramData) + offsets[index];
}

// Copying the bytes avoids any demand on the alignment of p. The value is taken in the processor's
// own byte order, unlike the op fields, which are read through get().
float ParamFloat(const uint8_t* p, int i = 0)
{
    float f;
    std::memcpy(&f, p + sizeof f * size_t(i), sizeof f);
    return f;
}

// The texture of a sampler parameter (null for none).
const Texture* ParamTexture(const uint8_t* p)
{
    if (!p)
        return nullptr;
    // The block must hold a whole Sampler at p. A sampler without a texture yields null just as an
    // absent parameter does, so callers need one test for both.
    Sampler sampler;
    std::memcpy(&sampler, p, sizeof sampler);
    return sampler.texture;
}

// Eight floats as the first two rows of a texture matrix, (0, 0, 0, 1) below.
void LoadUvMatrix(const uint8_t* p, uint32_t id)
{
    // Value i goes to row i / 4, column i % 4, so value 5 becomes m[1][1]. The third row keeps q
    // at 1, which leaves s and t unchanged by the divide.
    Mtx m = {};
    for (int i = 0; i < 8; ++i)
        m[i / 4][i % 4] = ParamFloat(p, i);
    m[2][3] = 1.0f;
    GXLoadTexMtxImm(m, id, GX_MTX3x4);
}

// The inverse transpose of m's 3x3 part, with m's translation zeroed.
Math::Matrix43 InverseTranspose(const Math::Matrix43& m)
{
    // Normals need this matrix to stay perpendicular to a surface scaled unevenly: a scale of 2
    // along x becomes 0.5 along x. The translation is cleared because the transpose is meant for
    // directions only. The matrix passed in must be invertible.
    Math::Matrix43 inv;
    Math::Invert(inv, m, Math::HintInvertible);
    Math::Transpose(inv, inv);
    inv.SetPos(0, 0, 0);
    return inv;
}

// The environment's post-matrix: the camera rotation's first two rows,
// halved, with translation t.
void LoadEnvMatrix(const Viewport& viewport, float t, uint32_t id)
{
    // With t = 0.5 a component from -1 to 1 lands in 0 to 1: -1 gives -0.5 + 0.5 = 0. With t = 0
    // the result stays centred on zero, as an offset to be added to another coordinate has to be.
    Mtx m = {};
    for (int r = 0; r < 2; ++r)
    {
        for (int c = 0; c < 3; ++c)
            m[r][c] = 0.5f * viewport.invCameraMat.v[r].data[c];
        m[r][3] = t;
    }
    m[2][3] = 1.0f;
    GXLoadTexMtxImm(m, id, GX_MTX3x4);
}

// Loads light `index` of the viewport's light array as hardware light `id`;
// false (nothing loaded) for an index the array does not hold.
bool LoadViewportLight(const Viewport& viewport, int index, uint32_t id)
{
    // The result decides whether callers put the light's bit in a channel mask. A bit set without
    // a load would light the object with whatever that hardware light held before.
    if (!viewport.lights || index < 0 || index >= viewport.lightObjectCount)
        return false;
    GXLoadLightObjIndx(uint32_t(index), GXLightID(id));
    return true;
}

// The projection matters because GX has separate fog types for orthographic and perspective depth.
// A mode not listed falls back to linear fog.
GXFogType FogTypeOf(Viewport::FogInterpolationMode mode, bool ortho)
{
    switch (mode)
    {
    case Viewport::FOGMODE_Exponential: return ortho ? GX_FOG_ORTHO_EXP : GX_FOG_PERSP_EXP;
    case Viewport::FOGMODE_Exponential2: return ortho ? GX_FOG_ORTHO_EXP2 : GX_FOG_PERSP_EXP2;
    case Viewport::FOGMODE_InverseExponential: return ortho ? GX_FOG_ORTHO_REVEXP : GX_FOG_PERSP_REVEXP;
    case Viewport::FOGMODE_InverseExponential2: return ortho ? GX_FOG_ORTHO_REVEXP2 : GX_FOG_PERSP_REVEXP2;
    default: return ortho ? GX_FOG_ORTHO_LIN : GX_FOG_PERSP_LIN;
    }
}

uint8_t ClampByte(float v)
{
    // Truncated toward zero; NaN counts as 0.
    if (!(v > 0.0f))
        return 0;
    // The upper bound is tested before the cast because converting a float beyond the range of
    // uint8_t is undefined. So 254.9 gives 254, and 300 or infinity gives 255.
    return v >= 255.0f ? 255 : static_cast<uint8_t>(v);
}

// Says once that a geometry lacks the vertex buffer, or the byte of it, a
// channel starts at.
void ReportVertexBuffer(int index, unsigned offset, int count)
{
    static bool reported = false;
    if (reported)
        return;
    reported = true;
    OSReport("Graphics: a vertex channel reads buffer %d from byte %u, which a geometry of %d buffers does not hold; "
             "the channel has no data\n",
             index, offset, count);
}

// The attribute a channel is described as: a normal channel with vcmp set is
// the normal, binormal and tangent.
GXAttr DescribedAttr(GXAttr attr, const World::ChannelInfo& channel)
{
    // The descriptor, the format and the array of a channel must name the same attribute, so the
    // functions below that describe or measure a channel all get it from here.
    return attr == GX_VA_NRM && channel.vcmp.get() != 0 ? GX_VA_NBT : attr;
}

} // namespace

// --- Helpers -------------------------------------------------------------------------------

void WiiClampRGBA(GXColor& out, float r, float g, float b, float a)
{
    out = GXColor{ClampByte(r), ClampByte(g), ClampByte(b), ClampByte(a)};
}

// The vertex data itself sits in the draw's stream, so the channel's buffer index, offset and
// stride are not used and no array is set.
void ApplyChannelDirect(GXAttr attr, const World::ChannelInfo& channel)
{
    const GXAttr described = DescribedAttr(attr, channel);
    GXSetVtxDesc(described, GX_DIRECT);
    GXSetVtxAttrFmt(GX_VTXFMT0, described, GXCompCnt(channel.vcmp.get()), GXCompType(channel.vtype.get()),
                    channel.vfrac.get());
}

std::array<GeometryChannel, kGeometryChannels> GeometryChannels(const World::Wii_GeometryStateOp& op)
{
    return {{{GX_VA_POS, op.pos},
             {GX_VA_NRM, op.norm},
             {GX_VA_CLR0, op.color},
             {GX_VA_TEX0, op.uv[0]},
             {GX_VA_TEX1, op.uv[1]},
             {GX_VA_TEX2, op.uv[2]}}};
}

// Measured with the attribute ApplyChannel would describe, so a normal channel with vcmp set is
// sized as normal, binormal and tangent together.
uint32_t ChannelElementBytes(GXAttr attr, const World::ChannelInfo& channel)
{
    return GXArrayElementBytes(DescribedAttr(attr, channel), GXCompCnt(channel.vcmp.get()),
                               GXCompType(channel.vtype.get()));
}

void ApplyChannel(GXAttr attr, const World::ChannelInfo& channel, const VertexBuffer* buffers, int bufferCount)
{
    const GXAttr described = DescribedAttr(attr, channel);
    GXSetVtxDesc(described, GXAttrType(channel.ifmt.get()));
    GXSetVtxAttrFmt(GX_VTXFMT0, described, GXCompCnt(channel.vcmp.get()), GXCompType(channel.vtype.get()),
                    channel.vfrac.get());
    const int index = channel.vindex.get();
    const uint32_t offset = channel.voffset.get();
    // The offset test also protects the subtraction below, which would wrap to a huge size if the
    // offset exceeded the buffer. A buffer of 1024 bytes with offset 1000 leaves 24 readable
    // bytes; an offset equal to the size passes and leaves none.
    if (!buffers || index >= bufferCount || !buffers[index].handle || offset > uint32_t(buffers[index].size))
    {
        // No array at all, so that the draw is skipped: the array an earlier
        // geometry left would be read with this geometry's indices.
        GXSetArray(described, nullptr, 0);
        ReportVertexBuffer(index, offset, bufferCount);
        return;
    }
    // Bounded by the buffer, so that a damaged index is refused by the reader.
    GXSetArray(described, static_cast<const uint8_t*>(buffers[index].handle) + offset, channel.vstride.get(),
               size_t(buffers[index].size) - offset);
}

// --- The shared pipe state -----------------------------------------------------------------

float StateOpTable::WiiPipeState::Floats::operator[](int i) const
{
    // The pointer refers to a default table, a parameter block or a renderable's colour, and is
    // read at each use. Whatever it refers to must stay alive while the pipe may still read it.
    return ParamFloat(static_cast<const uint8_t*>(at), i);
}

// Has to run before the first ApplyShader that loads the unit look-up, since the texture objects
// are set up here. They refer to the static pixel arrays rather than to a copy. The multipliers
// get defaults too, so none is a null pointer before the first shader.
void StateOpTable::WiiPipeState::Init()
{
    // Texel x holds the value x, so the texture returns its own coordinate as an intensity from 0
    // to 255.
    FillLookupRow(s_unitLookupPixels, kUnitLookupWidth, [](int x, int) { return uint8_t(x); });
    // Full inside the volume, empty at both ends (and, clamped, beyond them).
    FillLookupRow(s_stepLookupPixels, kStepLookupWidth,
                  [](int x, int width) { return uint8_t(x == 0 || x == width - 1 ? 0 : 255); });
    GXInitTexObj(&unitLookup, s_unitLookupPixels, kUnitLookupWidth, 1, GX_TF_I8, GX_CLAMP, GX_CLAMP, false);
    GXInitTexObj(&stepLookup, s_stepLookupPixels, kStepLookupWidth, 1, GX_TF_I8, GX_CLAMP, GX_CLAMP, false);
    CLR.at = kDefaultColorMul;
    ALM.at = kDefaultAlphaMul;
    AMB.at = kDefaultAmbientScale;
}

// Forgets what the previous shader's materials left, so that a material which sets no multiplier
// gets the default and not its predecessor's value. Clearing curGeom and setting configDirty make
// the next Configure describe the geometry and build the recipe again even when both look
// unchanged.
void StateOpTable::WiiPipeState::ApplyShader(unsigned shaderFlags, unsigned uvMap)
{
    flags = shaderFlags;
    uvMapping = uvMap;
    CLR.at = kDefaultColorMul;
    ALM.at = kDefaultAlphaMul;
    AMB.at = kDefaultAmbientScale;
    EMS = 1.0f;
    TBF = 0.0f;
    // Only a light kit without vertex lighting gets 1; a kit with vertex lighting, or no kit at
    // all, gets 0.5. At 0.5 a full white constant colour comes out as 127.
    litMul = (flags & (WIISHADER_VERTEX_LIT | WIISHADER_LIGHT_KIT)) == WIISHADER_LIGHT_KIT ? 1.0f : 0.5f;
    // -1 differs from the counts 1 and 2, so the first environment map after a shader goes through
    // UpdateEnv in full and sets up the second alpha channel, even when it is a single picture.
    oldDiffuseType = oldLightMapCount = oldEnvCount = -1;
    configDirty = 1;
    kitLoaded = false;
    kit_last = nullptr;
    curGeom = nullptr;
    // Texture map 6 is also where ApplyMaterialOverrides loads a glow or blend map. Those loads
    // come later and would replace the look-up.
    if (flags & WIISHADER_UNIT_LOOKUP)
        GXLoadTexObj(&unitLookup, GX_TEXMAP6);
    // Stages 74 and 75 read the blend map's green channel.
    GXSetTevSwapModeTable(GX_TEV_SWAP2, GX_CH_GREEN, GX_CH_GREEN, GX_CH_GREEN, GX_CH_GREEN);
}

// The recipe depends on the texture's kind and not on its identity, so swapping in another texture
// of the same kind costs no rebuild. The texture must not be null.
void StateOpTable::WiiPipeState::UpdateDiffuse(const Texture* texture)
{
    const int8_t type = int8_t(texture->FileType());
    if (type != oldDiffuseType)
    {
        oldDiffuseType = type;
        configDirty = 1;
    }
}

void StateOpTable::WiiPipeState::UpdateDiffuse1(const Texture* texture)
{
    const int8_t type = int8_t(texture->FileType());
    if (type != oldDiffuseType1)
    {
        oldDiffuseType1 = type;
        configDirty = 1;
    }
}

// For light maps the number of texture objects selects the recipe, so going from one object to two
// forces a rebuild while another map of the same count does not.
void StateOpTable::WiiPipeState::UpdateLightMap(const Texture* texture)
{
    const int8_t count = int8_t(texture->numTextures);
    if (count != oldLightMapCount)
    {
        oldLightMapCount = count;
        configDirty = 1;
    }
}

void StateOpTable::WiiPipeState::UpdateEnv(const Texture* texture)
{
    // Only a dual paraboloid reports its real count. Any other kind counts as 1, so a cube's six
    // or seven objects never look like a pair of paraboloids.
    const int8_t count = texture->FileType() == Texture::kFileTypeDualParaboloid ? int8_t(texture->numTextures) : 1;
    if (count == oldEnvCount)
        return;
    oldEnvCount = count;
    configDirty = 1;
    // A dual paraboloid's alpha is lit by hardware light 7 (set per renderable).
    if (count == 2)
        GXSetChanCtrl(GX_ALPHA1, true, GX_SRC_REG, GX_SRC_REG, GX_LIGHT7, GX_DF_CLAMP, GX_AF_SPOT);
    else
        GXSetChanCtrl(GX_ALPHA1, false, GX_SRC_REG, GX_SRC_REG, 0, GX_DF_NONE, GX_AF_NONE);
}

// Describes the vertex layout once per run of draws with the same geometry. The matrix indices
// depend on s_curConfig.texMapping, so Configure must have built the mapping and cleared curGeom
// first. A null geometry, or one without a state op, leaves the description empty.
void StateOpTable::WiiPipeState::UpdateGeom(const Geometry* geometry)
{
    if (geometry == curGeom)
        return;
    curGeom = geometry;
    // The vertex cache may still hold data fetched through the previous geometry's arrays, so it
    // is dropped before new arrays are set.
    GXInvalidateVtxCache();
    GXClearVtxDesc();
    const World::Wii_GeometryStateOp* g = geometry ? geometry->wiiGeomStateOp : nullptr;
    if (!g)
        return;
    const std::array<GeometryChannel, kGeometryChannels> channels = GeometryChannels(*g);
    auto present = [](const World::ChannelInfo& c) { return c.ifmt.get() != World::ChannelInfo::kAbsent; };

    if (geometry->wiiDirect)
    {
        for (const auto& c : channels)
        {
            // Position is described here even when it is marked absent; the other channels only
            // when present.
            if (c.attr == GX_VA_POS || present(c.channel))
                ApplyChannelDirect(c.attr, c.channel);
        }
        return;
    }

    // Each matrix index is one inline byte placed ahead of the position in the vertex. The number
    // described must match what the geometry's stream contains, or every attribute after them is
    // read from the wrong byte.
    if (g->posMtx.get())
        GXSetVtxDesc(GX_VA_PNMTXIDX, GX_DIRECT);
    int indices = g->texMtxCount.get();
    if (indices > 0)
    {
        bool bumpLight, bumpEnv;
        WiiHasBump(bumpLight, bumpEnv, flags, oldEnvCount);
        const uint8_t* map = s_curConfig.texMapping;
        // A coordinate's matrix index; `always` takes one even when none remain.
        auto take = [&indices](uint8_t coord, bool always) {
            if (!always && indices <= 0)
                return;
            // The count drops even if the coordinate is out of range and nothing is described.
            // With two indices and a bumped light kit, the two bump coordinates use both, the kit
            // normal is still described, and the count ends at -1, so the loop for leftovers does
            // not run.
            --indices;
            if (coord < WiiPipeConfig::kMaxTexCoords)
                GXSetVtxDesc(GXAttr(GX_VA_TEX0MTXIDX + coord), GX_DIRECT);
        };
        if (flags & WIISHADER_LIGHT_KIT)
        {
            if (bumpLight)
            {
                take(map[WIICOORD_LIGHT_BUMP0], false);
                take(map[WIICOORD_LIGHT_BUMP1], false);
            }
            take(map[WIICOORD_KIT_NORMAL], true);
        }
        else if (flags & WIISHADER_TEXMTX_INDEX)
        {
            // Coordinate 0 is fixed rather than looked up in the mapping. ApplyRenderable sends
            // shaders with this flag straight to UpdateGeom, without the Configure call that would
            // rebuild the mapping.
            take(0, true);
        }
        if (flags & WIISHADER_ENV_MAP)
        {
            if (oldEnvCount == 2)
            {
                take(map[WIICOORD_PARABOLOID_FRONT], false);
                take(map[WIICOORD_PARABOLOID_BACK], false);
            }
            else
            {
                if (bumpEnv)
                {
                    take(map[WIICOORD_ENV_BUMP0], false);
                    take(map[WIICOORD_ENV_BUMP1], false);
                }
                take(map[WIICOORD_ENV_NORMAL], false);
            }
        }
        // Indices left over go to the highest-numbered coordinates.
        for (int coord = WiiPipeConfig::kMaxTexCoords - indices; indices > 0; ++coord, --indices)
        {
            // If kMaxTexCoords is 8 and two indices are left, coordinates 6 and 7 get them. With
            // more left over than there are coordinates, coord starts below zero and those steps
            // are passed over.
            if (coord >= 0)
                GXSetVtxDesc(GXAttr(GX_VA_TEX0MTXIDX + coord), GX_DIRECT);
        }
    }
    for (const auto& c : channels)
    {
        // Unlike the direct path, an absent position is skipped here too, since there is no array
        // to point at.
        if (present(c.channel))
            ApplyChannel(c.attr, c.channel, geometry->vertexBuffers, geometry->vertexBufferCount);
    }
}

// Works in two halves around UpdateGeom. The recipe is chosen first because UpdateGeom reads its
// coordinate mapping, and is sent to the hardware afterwards. configDirty must stay set until the
// second half has tested it. When nothing changed, only a new geometry costs any work.
void StateOpTable::WiiPipeState::Configure(const Viewport* viewport, const Geometry* geometry)
{
    if (configDirty)
    {
        s_curConfig.InitTexCoords(flags, uint8_t(uvMapping), oldEnvCount);
        s_curConfig.InitShader(flags, oldDiffuseType, oldDiffuseType1, oldLightMapCount, oldEnvCount);
        // The same geometry may need other matrix indices under the new mapping, so it must be
        // described again.
        curGeom = nullptr;
    }
    UpdateGeom(geometry);
    if (!configDirty)
        return;
    configDirty = 0;
    s_curConfig.ApplyTexCoords();
    s_curConfig.ApplyShader();
    s_curConfig.ApplyTevOrder();
    if ((flags & WIISHADER_ENV_MAP) && viewport)
    {
        // The two camera matrices differ only in translation: 0.5 centres the reflection on the
        // picture, 0 suits a bump offset. They are loaded only when the configuration is dirty, so
        // a changed camera reaches them after the next ApplyShader or change of texture kind.
        LoadEnvMatrix(*viewport, 0.5f, kPostEnv);
        LoadEnvMatrix(*viewport, 0.0f, kPostEnvBump);
        GXLoadTexMtxImm(DualParabolidFrontFace, kPostParaboloidFront, GX_MTX3x4);
        GXLoadTexMtxImm(DualParabolidBackFace, kPostParaboloidBack, GX_MTX3x4);
    }
}

// --- The tables ----------------------------------------------------------------------------

bool StateOpTable::CheckOps(const char* what) const
{
    // An empty table is valid even with a null pointer; a negative size, or bytes without a
    // pointer, is not. The walk below then visits op after op by the size in each header.
    if (stateSize < 0 || (stateSize > 0 && !states))
    {
        OSReport("%s: a state-op table of %d bytes has no ops\n", what, stateSize);
        return false;
    }
    const uint8_t* base = static_cast<const uint8_t*>(states);
    int n = 0;
    for (int at = 0; at < stateSize; ++n)
    {
        World::StateOpHeader header;
        // The cast keeps the comparison signed. The header may be copied only once all of it is
        // known to lie inside the table.
        if (stateSize - at < int(sizeof header))
        {
            OSReport("%s: state op %d at byte %d is cut off by the end of the table (%d bytes)\n", what, n, at,
                     stateSize);
            return false;
        }
        std::memcpy(&header, base + at, sizeof header);
        const int size = header.size.get();
        // A size below the header's would stall the walk, at zero forever. The upper bound
        // compares with what is left: an op of 24 bytes at byte 80 of a 100-byte table is refused,
        // since only 20 remain.
        if (size < int(sizeof header) || size > stateSize - at)
        {
            OSReport("%s: state op %d at byte %d has a size of %d bytes; the table holds %d\n", what, n, at, size,
                     stateSize);
            return false;
        }
        at += size;
    }
    return true;
}

// Writes into the table, so its memory must be writable. A malformed op ends the walk without a
// message, and the ops after it keep their bytes; CheckOps is the one that reports such tables.
void StateOpTable::MutableInit()
{
    uint8_t* base = static_cast<uint8_t*>(states);
    for (int at = 0; base && at + int(sizeof(World::StateOpHeader)) <= stateSize;)
    {
        World::StateOpHeader header;
        std::memcpy(&header, base + at, sizeof header);
        const int size = header.size.get();
        if (size < int(sizeof header) || size > stateSize - at)
            return;
        const struct
        {
            uint8_t type;
            int offset, bytes;
        } caches[] = {{World::STATEOP_LIGHT_FAST, World::kLightFastCacheOffset, 4},
                      {World::STATEOP_PRJ_SHADOW, World::kPrjShadowCacheOffset, 4},
                      {World::STATEOP_PRJ_DECAL, World::kPrjDecalCacheOffset, 2}};
        for (const auto& c : caches)
        {
            // The cache has to lie wholly inside its own op, or the fill would spill into the next
            // one. With every byte 0xFF the field reads the same in either byte order.
            if (header.type.get() == c.type && c.offset + c.bytes <= size)
                std::memset(base + at + c.offset, 0xFF, size_t(c.bytes));
        }
        at += size;
    }
}

// A table without a shader op changes nothing, so the previous shader's pipe state remains in
// force.
void StateOpTable::ApplyShader() const
{
    const World::Wii_ShaderStateOp* op = ShaderOp();
    if (!op)
        return;
    const unsigned flags = op->flags.get();
    wiiPipeState.ApplyShader(flags, op->uvMapping.get());
    const GXColor white{255, 255, 255, 255};
    GXSetChanMatColor(GX_COLOR0A0, white);
    GXSetChanMatColor(GX_COLOR1A1, white);
    const bool lit = flags & (WIISHADER_VERTEX_LIT | WIISHADER_LIGHT_KIT | WIISHADER_POINT_SPOT);
    // An enabled channel starts from ambient and adds its lights. Lit shaders therefore start from
    // black, while for unlit ones white lets the material colour through unchanged when no light
    // is in the mask.
    GXSetChanAmbColor(GX_COLOR0A0, lit ? GXColor{0, 0, 0, 255} : white);
    GXSetChanAmbColor(GX_COLOR1A1, GXColor{0, 0, 0, 0});
    if (op->matSource.get() == World::Wii_ShaderStateOp::MATSOURCE_SCREEN)
    {
        // The screen projection stays loaded until ApplyEndShader puts the viewport's back, so the
        // two calls must be paired.
        ViewMatrix projection;
        Viewport::MakeProjection(projection, Viewport::PROJ_ORTHO, 2.0f, 2.0f, 0.0f, 500.0f);
        Viewport::LoadProjection(projection, Viewport::PROJ_ORTHO);
    }
    // The second channel starts switched off; UpdateEnv turns on its alpha for a dual paraboloid
    // and ApplyRenderable its colour for a vertex-lit light kit.
    GXSetChanCtrl(GX_COLOR1A1, false, GX_SRC_REG, GX_SRC_REG, 0, GX_DF_NONE, GX_AF_NONE);
}

void StateOpTable::ApplyEndShader() const
{
    const World::Wii_ShaderStateOp* op = ShaderOp();
    if (op && op->matSource.get() == World::Wii_ShaderStateOp::MATSOURCE_SCREEN)
    {
        // Without a current viewport there is no projection to restore, and the screen one stays
        // loaded.
        if (const Viewport* viewport = Display::GetViewport())
            Viewport::LoadProjection(viewport->viewMat[1], viewport->projMode);
    }
    // Runs for every kind of shader, even without a shader op, so that indirect texturing does not
    // carry over into the next one.
    s_curConfig.ResetIndirect();
}

void StateOpTable::ApplyMaterial(const void* paramData, const uint16_t* offsets, int count,
                                 const Viewport* viewport) const
{
    const World::Wii_MaterialStateOp* op = MaterialOp();
    if (!op)
        return;
    if ((op->flags.get() & World::Wii_MaterialStateOp::kFlagFog) && viewport)
    {
        const GXColor color{ClampByte(viewport->fogColor.x() * 255.0f), ClampByte(viewport->fogColor.y() * 255.0f),
                            ClampByte(viewport->fogColor.z() * 255.0f), 255};
        GXSetFog(FogTypeOf(viewport->fogMode, viewport->projMode == Viewport::PROJ_ORTHO), viewport->fogStart,
                 viewport->fogEnd, viewport->znear, viewport->zfar, color);
    }
    else
    {
        // Fog is hardware state that persists between draws, so a material without fog must switch
        // it off explicitly.
        GXSetFog(GX_FOG_NONE, 0, 0, 0, 0, GXColor{0, 0, 0, 0});
    }
    ApplyMaterialOverrides(op->mat, paramData, offsets, count);
}

// Used for the material and again for each renderable. Only parameters that are present change
// anything, so a renderable's values replace the material's and everything else stays as it was.
void StateOpTable::ApplyMaterialOverrides(const World::Wii_MaterialSettings& settings, const void* paramData,
                                          const uint16_t* offsets, int count)
{
    WiiPipeState& pipe = wiiPipeState;
    auto param = [&](const be<uint8_t>& index) { return ParamAt(paramData, offsets, count, index.get()); };

    // Object 0 into `first` and, for a texture of two, object 1 into `second`.
    auto loadPair = [](const Texture* t, GXTexMapID first, GXTexMapID second) {
        t->Load(0, first);
        if (t->numTextures == 2)
            t->Load(1, second);
    };
    if (const Texture* t = ParamTexture(param(settings.diffuseMapParamIndex)))
    {
        loadPair(t, GX_TEXMAP0, GX_TEXMAP1);
        pipe.UpdateDiffuse(t);
    }
    if (const Texture* t = ParamTexture(param(settings.diffuseMap1ParamIndex)))
    {
        // A pair fills maps 4 and 5, a single texture map 5 only. The environment and bump maps
        // below use the same two slots, so when several are given the later load wins.
        if (t->numTextures == 2)
        {
            t->Load(0, GX_TEXMAP4);
            t->Load(1, GX_TEXMAP5);
        }
        else
        {
            t->Load(0, GX_TEXMAP5);
        }
        pipe.UpdateDiffuse1(t);
    }
    if (const Texture* t = ParamTexture(param(settings.lightMapParamIndex)))
    {
        loadPair(t, GX_TEXMAP2, GX_TEXMAP3);
        pipe.UpdateLightMap(t);
    }
    if (const Texture* t = ParamTexture(param(settings.glowMapParamIndex)))
        t->Load(0, GX_TEXMAP6);
    // Shares map 6 with the glow map; if both are given, the blend map replaces it.
    if (const Texture* t = ParamTexture(param(settings.blendMapParamIndex)))
        t->Load(0, GX_TEXMAP6);
    if (const Texture* t = ParamTexture(param(settings.envMapParamIndex)))
    {
        // A cube's seventh object is the dynamic environment map's picture.
        t->Load(t->numTextures == Texture::kCubeFaces + 1 ? Texture::kCubeFaces : 0, GX_TEXMAP4);
        if (t->numTextures == 2)
            t->Load(1, GX_TEXMAP5);
        pipe.UpdateEnv(t);
    }
    if (const Texture* t = ParamTexture(param(settings.bumpMapParamIndex)))
        t->Load(0, GX_TEXMAP5);
    if (const uint8_t* p = param(settings.uvSet1ParamIndex))
        LoadUvMatrix(p, kPostUvSet1);
    if (const uint8_t* p = param(settings.uvSet2ParamIndex))
        LoadUvMatrix(p, kPostUvSet2);
    // ALM and AMB keep a pointer into the parameter block, while EMS and TBF are copied as values.
    // The block must therefore outlive the renderables drawn with it.
    if (const uint8_t* p = param(settings.alphaMulParamIndex))
        pipe.ALM.at = p;
    if (const uint8_t* p = param(settings.envMapScaleParamIndex))
        pipe.EMS = ParamFloat(p);
    if (const uint8_t* p = param(settings.ambientScaleParamIndex))
        pipe.AMB.at = p;
    if (const uint8_t* p = param(settings.textureBlendFactorIndex))
        pipe.TBF = ParamFloat(p);
}

// Applies this table's overrides, lets Configure settle the recipe and geometry, then sets
// colours, lights and matrices in that order. The shader op comes from shaderOps, not from this
// table; without it or a viewport nothing is changed.
void StateOpTable::ApplyRenderable(const void* paramData, const uint16_t* offsets, int count,
                                   const Renderable* renderable, const Viewport* viewport,
                                   const StateOpTable& shaderOps) const
{
    const World::Wii_ShaderStateOp* shaderOp = shaderOps.ShaderOp();
    if (!shaderOp || !viewport)
        return;
    WiiPipeState& pipe = wiiPipeState;
    const unsigned f = shaderOp->flags.get();
    // Anything that is not a Renderable3D has no transform or light state, so it gets the identity
    // matrix and no kit, point or spot lights.
    const Renderable3D* r3d = renderable->GetNodeType() == Node::T_Renderable3D
                                  ? static_cast<const Renderable3D*>(renderable)
                                  : nullptr;
    // The object matrix (identity for a renderable without a transform) and
    // the view matrix, world to camera after it.
    Math::Matrix43 object = Math::_matIdentity;
    if (r3d)
        r3d->ComputeObjectMatrix(object, *viewport);
    Math::Matrix43 view;
    Math::Mul(view, object, viewport->invCameraMat);

    // These shaders need only the geometry and the two matrices. The path leaves before Configure,
    // so a pending configDirty stays set, and no overrides, colours or lights are applied.
    if (f & (WIISHADER_TEXMTX_INDEX | WIISHADER_GEOMETRY_ONLY))
    {
        pipe.UpdateGeom(renderable->geom);
        GXLoadPosMtxImm(GXMtxOf(view), GX_PNMTX0);
        GXLoadNrmMtxImm(GXMtxOf(view), GX_PNMTX0);
        return;
    }

    const World::Wii_MaterialStateOp* op = MaterialOp();
    if (op)
    {
        ApplyMaterialOverrides(op->mat, paramData, offsets, count);
        // The parameter's index serves only as a switch: the colour comes from the renderable's
        // own localColorMul and not from the parameter block.
        if (op->mat.colorMulParamIndex.get() != World::Wii_MaterialSettings::kNoParam)
            pipe.CLR.at = &renderable->localColorMul; // kept for later renderables until the next shader
    }
    // Must follow the overrides, which can change texture kinds and so the recipe, and must
    // precede the code below, which reads s_curConfig.bumpMapStage.
    pipe.Configure(viewport, renderable->geom);

    // Alphas: a renderable drawn as alpha fades instead of its multipliers.
    const float s = 255.1f * pipe.CLR[3];
    // When either condition holds, only the first alpha is used: a fade of 0.5 with CLR[3] = 1
    // gives 127 and leaves the others 0. Otherwise multipliers of 1, 0.5 and 0 give 255, 127 and
    // 0.
    const bool asAlpha = (renderable->sceneRef && (renderable->sceneRef->flags & RenderableSceneRef::kAlpha)) ||
                         renderable->hackAlphaFade < 1.0f;
    float a0 = renderable->hackAlphaFade * s, a1 = 0.0f, a2 = 0.0f;
    if (!asAlpha)
    {
        a0 = pipe.ALM[0] * s;
        a1 = pipe.ALM[1] * s;
        a2 = pipe.ALM[2] * s;
    }

    // Colours: the material colour, and the constants of the combiners.
    GXColor m0, k0, k1, k2;
    // ClampByte truncates, so scaling by 255.1 keeps a multiplier that rounding left just under 1
    // at full strength: 0.9998 gives 255.05 and so 255. The three alphas travel in the alpha bytes
    // of m0, k0 and k1.
    WiiClampRGBA(m0, 255.1f * pipe.CLR[0], 255.1f * pipe.CLR[1], 255.1f * pipe.CLR[2], a0);
    WiiClampRGBA(k0, 255.1f * pipe.CLR[0] * pipe.AMB[0] * pipe.litMul,
                 255.1f * pipe.CLR[1] * pipe.AMB[1] * pipe.litMul, 255.1f * pipe.CLR[2] * pipe.AMB[2] * pipe.litMul,
                 a1);
    const float ems = 255.1f * pipe.EMS;
    WiiClampRGBA(k1, ems, ems, ems, a2);
    WiiClampRGBA(k2, 255.1f * pipe.TBF, 0, 0, 0);
    GXSetChanMatColor(GX_COLOR0A0, m0);
    GXSetTevKColor(GX_KCOLOR0, k0);
    GXSetTevKColor(GX_KCOLOR1, k1);
    GXSetTevKColor(GX_KCOLOR2, k2);
    const bool litKit = (f & WIISHADER_VERTEX_LIT) && (f & WIISHADER_LIGHT_KIT);
    // The second channel's alpha receives the environment scale, taken from k1's red byte, so the
    // paraboloid alpha lit by light 7 is scaled by it.
    if (pipe.oldEnvCount == 2 || litKit)
        GXSetChanMatColor(GX_COLOR1A1, GXColor{k0.r, k0.g, k0.b, k1.r});

    // The alpha channel: vertex alpha, alone or times the material's.
    const bool vertexAlpha = (f & WIISHADER_VERTEX_COLOR) && !(f & WIISHADER_UNIT_LOOKUP) && m0.a != 0;
    // An enabled channel with no lights yields ambient times material. At full material alpha the
    // vertex value passes straight through; below that the vertex alpha is fed in as ambient, so
    // vertex 128 and material 127 give about 64. A material alpha of 0 needs no vertex value.
    auto applyAlphaChannel = [&] {
        if (vertexAlpha && m0.a == 255)
            GXSetChanCtrl(GX_ALPHA0, false, GX_SRC_REG, GX_SRC_VTX, 0, GX_DF_CLAMP, GX_AF_SPOT);
        else if (vertexAlpha)
            GXSetChanCtrl(GX_ALPHA0, true, GX_SRC_VTX, GX_SRC_REG, 0, GX_DF_CLAMP, GX_AF_SPOT);
        else
            GXSetChanCtrl(GX_ALPHA0, false, GX_SRC_REG, GX_SRC_REG, 0, GX_DF_CLAMP, GX_AF_SPOT);
    };

    // The light kit's two lights, loaded once per run of renderables that share it.
    const LightKitData* kit = r3d ? r3d->lightState.kit : nullptr;
    if ((f & WIISHADER_LIGHT_KIT) && kit)
    {
        if (!pipe.kitLoaded || kit != pipe.kit_last)
        {
            kit->EnableLookupTexture(GX_TEXMAP7);
            // Lights the frame's array does not hold are left out of the mask.
            const int first = viewport->kitLightIndex + 4 * kit->index;
            // Each kit owns four consecutive entries, of which the last two are loaded here: with
            // kitLightIndex 8 and kit index 2, first is 16 and entries 18 and 19 are used.
            unsigned mask = LoadViewportLight(*viewport, first + 2, GX_LIGHT0) ? GX_LIGHT0 : 0;
            mask |= LoadViewportLight(*viewport, first + 3, GX_LIGHT1) ? GX_LIGHT1 : 0;
            pipe.kit_last = kit;
            pipe.kitLoaded = true;
            pipe.kit_light_mask = uint16_t(mask);
            // Hardware lights 0 and 1 are reserved for the kit even if one of them failed to load,
            // so point and spot lights begin at light 2.
            pipe.kit_cur_light = GX_LIGHT2;
        }
    }
    else
    {
        // Without a kit its lights add nothing to the masks, and the point and spot lights may
        // begin at light 0.
        pipe.kit_light_mask = 0;
        pipe.kit_cur_light = GX_LIGHT0;
    }

    // The renderable's point and spot lights, after the kit's.
    unsigned pointSpotMask = 0;
    if ((f & WIISHADER_POINT_SPOT) && r3d)
    {
        const int n = std::min(int(r3d->lightState.pointSpotCount), int(LightingState::kMaxPointSpot));
        // Light ids are single bits, so shifting moves to the next hardware light and GX_MAX_LIGHT
        // marks the end. An index that fails to load still uses up its hardware light, but its bit
        // stays out of the mask.
        unsigned bit = pipe.kit_cur_light;
        for (int i = 0; i < n && bit < GX_MAX_LIGHT; ++i, bit <<= 1)
        {
            if (LoadViewportLight(*viewport, r3d->lightState.pointSpotIdx[i], bit))
                pointSpotMask |= bit;
        }
    }

    const GXColorSrc ambient = (f & WIISHADER_VERTEX_COLOR) ? GX_SRC_VTX : GX_SRC_REG;
    // With vertex lighting and a kit together, the point and spot lights go to channel 0 and the
    // kit's to channel 1, so the combiners can weigh them separately. Otherwise channel 0 sums
    // them all.
    if (litKit)
    {
        GXSetChanCtrl(GX_COLOR0, true, ambient, GX_SRC_REG, pointSpotMask, GX_DF_CLAMP, GX_AF_SPOT);
        GXSetChanCtrl(GX_COLOR1, true, GX_SRC_REG, GX_SRC_REG, pipe.kit_light_mask, GX_DF_CLAMP, GX_AF_SPOT);
    }
    else
    {
        GXSetChanCtrl(GX_COLOR0, true, ambient, GX_SRC_REG, pointSpotMask | pipe.kit_light_mask, GX_DF_CLAMP,
                      GX_AF_SPOT);
    }
    applyAlphaChannel();

    switch (shaderOp->matSource.get())
    {
    case World::Wii_ShaderStateOp::MATSOURCE_3D:
    {
        GXLoadPosMtxImm(GXMtxOf(view), GX_PNMTX0);
        GXLoadNrmMtxImm(GXMtxOf(InverseTranspose(view)), GX_PNMTX0);
        // Built from the object matrix alone, without the camera, so coordinates generated from
        // normals through it are in world space.
        GXLoadTexMtxImm(GXMtxOf(InverseTranspose(object)), GX_TEXMTX0, GX_MTX3x4);
        if ((f & WIISHADER_LIGHT_KIT) && kit)
        {
            Mtx m;
            LightKitData::GetLookupMatrix(m, Math::Vector(kit->specDir), Math::Vector(kit->lookupVec[0]));
            GXLoadTexMtxImm(m, kPostKitLookup, GX_MTX3x4);
            // m is reused, so the full matrix has to be loaded before its translation is cleared.
            // A bump coordinate is an offset, and keeping the translation would apply the centring
            // twice.
            if (s_curConfig.bumpMapStage >= 0)
            {
                m[0][3] = m[1][3] = 0.0f;
                GXLoadTexMtxImm(m, kPostKitBump, GX_MTX3x4);
            }
        }
        if (pipe.oldEnvCount == 2)
        {
            GXLightObj light;
            GXInitLightColor(&light, GXColor{255, 255, 255, 255});
            // A position 1e18 units away along the turned z axis makes the light's rays
            // practically parallel, so it acts as a directional light.
            const Math::Vector z = Viewport::RotateDirection(Math::Vector4(0, 0, 1, 0), viewport->invCameraMat);
            GXInitLightPos(&light, z.x() * 1e18f, z.y() * 1e18f, z.z() * 1e18f);
            // The distance term is a constant 0.1, so the light is multiplied by 10 and does not
            // fade with its huge distance. A diffuse value of 0.05 gives half strength and 0.1 or
            // more saturates, which makes a narrow transition between the two paraboloid pictures.
            GXInitLightAttn(&light, 1, 0, 0, 0.1f, 0, 0);
            GXLoadLightObjImm(&light, GX_LIGHT7);
        }
        break;
    }
    case World::Wii_ShaderStateOp::MATSOURCE_SHADOW_CASTER:
    {
        const auto* tile = r3d ? static_cast<const ProjectShadowView::Bucket*>(r3d->projectShadowCast) : nullptr;
        // Without a shadow tile the matrices and the material colour stay as they were set
        // earlier. The cast above requires that projectShadowCast points to a Bucket.
        if (!tile)
            break;
        Math::Matrix43 cast;
        // Order matters: object space first, then the tile's cast matrix, then the camera.
        Math::Mul(cast, object, tile->castMatrix);
        Math::Mul(cast, cast, viewport->invCameraMat);
        GXLoadPosMtxImm(GXMtxOf(cast), GX_PNMTX0);
        GXLoadNrmMtxImm(GXMtxOf(cast), GX_PNMTX0);
        // Each tile draws into one colour channel, so several shadows can share a picture. Bit 0
        // is tested first, so a mask of 3 gives red; a mask with neither of the two low bits gives
        // blue. The result replaces the material colour set above.
        const GXColor channel = (tile->fbMask & 1)   ? GXColor{255, 0, 0, 0}
                                : (tile->fbMask & 2) ? GXColor{0, 255, 0, 0}
                                                     : GXColor{0, 0, 255, 0};
        GXSetChanMatColor(GX_COLOR0A0, channel);
        break;
    }
    default: // screen space: nothing more
        break;
    }
}

} // namespace Graphics
