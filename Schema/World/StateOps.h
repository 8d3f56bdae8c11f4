// The state ops of a generic shader's four tables (World::StateOpTableAsset):
// each op opens with a 4-byte header and the table packs them one after
// another. On this console only the first op of a table is interpreted: the
// console op of its level (shader, material, geometry; a renderable table opens
// with the material's shape), which describes the fixed-function pipe.
// Big-endian, read in place.
#pragma once

#include "Shared/Assets/Fields.h"

namespace World {

enum StateOpTypeEnum : uint8_t
{
    STATEOP_USER_FLOAT4 = 0,
    STATEOP_USER_INT4 = 1,
    STATEOP_USER_BOOL = 2,
    STATEOP_USER_MATRIX_FLOAT = 3,
    STATEOP_USER_MATRIX_INT = 4,
    STATEOP_USER_SAMPLER = 5,
    STATEOP_VIEW_MAT = 6,
    STATEOP_WORLD_MAT = 7,
    STATEOP_CAM_POS = 8,
    STATEOP_CAM_POS_WORLD = 9,
    STATEOP_EYE_DIR = 10,
    STATEOP_SMAP_DEPTH_MAT = 11,
    STATEOP_SMAP_DEPTH_BIAS = 12,
    STATEOP_RENDER = 13,
    STATEOP_PROJ_MAT = 14,
    STATEOP_LIGHT_ARRAY = 15,
    STATEOP_FOG_PARAMS = 16,
    STATEOP_CAM_PROJ_MAT = 17,
    STATEOP_COLOR_MUL = 18,
    STATEOP_POST_COLOR_MUL = 19,
    STATEOP_USER_FLOAT_ANY = 20,
    STATEOP_BONE_PALETTE = 21,
    STATEOP_BONE_OFFSET = 22,
    STATEOP_LIGHT_FAST = 23,
    STATEOP_PRJ_SHADOW_CAST_MAT = 24,
    STATEOP_PRJ_SHADOW = 25,
    STATEOP_PRJ_SHADOW_TEX = 26,
    STATEOP_PRJ_DECAL = 27,
    STATEOP_INVCAM_MAT = 28,
    STATEOP_WII_SHADER = 29,
    STATEOP_WII_GEOMETRY = 30,
    STATEOP_WII_MATERIAL = 31,
    MAX_STATEOP = 32,
};

struct StateOpHeader
{
    be<uint8_t> type; // StateOpTypeEnum
    be<uint8_t> pad;
    be<uint16_t> size; // bytes, the header included

    QX_FIELDS(type, pad, size)
};
static_assert(sizeof(StateOpHeader) == 4);

// The parameter of each pipe input: an index into the level's parameter-offset
// list, kNoParam when the input is absent.
struct Wii_MaterialSettings
{
    static constexpr uint8_t kNoParam = 0xFF;

    be<uint8_t> diffuseMapParamIndex;
    be<uint8_t> lightMapParamIndex;
    be<uint8_t> envMapParamIndex;
    be<uint8_t> colorMulParamIndex;
    be<uint8_t> glowMapParamIndex;
    be<uint8_t> envMapScaleParamIndex;
    be<uint8_t> uvSet1ParamIndex;
    be<uint8_t> uvSet2ParamIndex;
    be<uint8_t> alphaMulParamIndex;
    be<uint8_t> ambientScaleParamIndex;
    be<uint8_t> diffuseMap1ParamIndex;
    be<uint8_t> blendMapParamIndex;
    be<uint8_t> textureBlendFactorIndex;
    be<uint8_t> bumpMapParamIndex;
    be<uint8_t> pad[2];

    QX_FIELDS(diffuseMapParamIndex, lightMapParamIndex, envMapParamIndex, colorMulParamIndex, glowMapParamIndex,
              envMapScaleParamIndex, uvSet1ParamIndex, uvSet2ParamIndex, alphaMulParamIndex, ambientScaleParamIndex,
              diffuseMap1ParamIndex, blendMapParamIndex, textureBlendFactorIndex, bumpMapParamIndex, pad)
};
static_assert(sizeof(Wii_MaterialSettings) == 16);

// Where one vertex channel lies and how it is read.
struct ChannelInfo
{
    static constexpr uint8_t kAbsent = 0xFF;

    be<uint8_t> vtype;   // component type
    be<uint8_t> vfrac;   // fraction bits
    be<uint8_t> vindex;  // vertex buffer number
    be<uint8_t> vcmp;    // component count; for the normal channel non-zero = normal, binormal, tangent
    be<uint8_t> ifmt;    // kAbsent, else the index format (direct, 8-bit or 16-bit index)
    be<uint8_t> voffset; // byte offset of the channel in the vertex
    be<uint8_t> vstride; // vertex stride
    be<uint8_t> pad;

    QX_FIELDS(vtype, vfrac, vindex, vcmp, ifmt, voffset, vstride, pad)
};
static_assert(sizeof(ChannelInfo) == 8);

// The first op of a shader table.
struct Wii_ShaderStateOp
{
    // Where the shader draws from (matSource).
    enum : uint8_t
    {
        MATSOURCE_3D = 0,
        MATSOURCE_SCREEN = 1,        // its own orthographic projection
        MATSOURCE_SHADOW_CASTER = 2, // a projected-shadow caster
    };

    StateOpHeader header;
    be<uint32_t> flags; // shader flags (Graphics::StateOpTable)
    be<uint8_t> matSource;
    be<uint8_t> channelCount; // vertex channels
    be<uint8_t> streamCount;  // vertex streams
    // Bits 0-1: UV sets the geometry has (0-3); 2-3, 4-5, 6-7: the UV set of map
    // groups 0, 1 and 2.
    be<uint8_t> uvMapping;

    QX_FIELDS(header, flags, matSource, channelCount, streamCount, uvMapping)
};
static_assert(sizeof(Wii_ShaderStateOp) == 12);

// The first op of a material table; a renderable table opens with the same shape.
struct Wii_MaterialStateOp
{
    static constexpr uint8_t kFlagFog = 0x08;

    StateOpHeader header;
    Wii_MaterialSettings mat;
    be<uint8_t> flags;
    be<uint8_t> pad;

    QX_FIELDS(header, mat, flags, pad)
};
static_assert(sizeof(Wii_MaterialStateOp) == 22);

// The first op of a geometry table: the geometry's settings and vertex layout.
struct Wii_GeometryStateOp
{
    StateOpHeader header;
    Wii_MaterialSettings mat;
    ChannelInfo pos, norm, color;
    ChannelInfo uv[3];
    be<uint8_t> posMtx;      // non-zero: a position-matrix index per vertex (skinned on the graphics processor)
    be<uint8_t> texMtxCount; // texture-matrix indices per vertex
    be<uint8_t> pad[2];

    QX_FIELDS(header, mat, pos, norm, color, uv, posMtx, texMtxCount, pad)
};
static_assert(sizeof(Wii_GeometryStateOp) == 72);

// Per-draw cache fields that a renderable table's reset sets to all ones: byte
// offsets from the op's start, by op type.
inline constexpr int kLightFastCacheOffset = 8;  // STATEOP_LIGHT_FAST, 32 bits
inline constexpr int kPrjShadowCacheOffset = 16; // STATEOP_PRJ_SHADOW, 32 bits
inline constexpr int kPrjDecalCacheOffset = 10;  // STATEOP_PRJ_DECAL, 16 bits

} // namespace World
