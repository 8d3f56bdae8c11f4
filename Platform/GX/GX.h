// The console's graphics library on the host: vertex formats and display lists,
// matrix memory, texture-coordinate generation, colour channels and hardware
// lights, combiner and indirect stages, alpha compare, depth, blending, fog and
// copies. The calls keep the console's names and numbering (display lists and
// texture files carry the numbers); the work is done by the host back end
// (OpenGL, Platform/GX/GXHost.h) and, in tests, by the CPU reference pipe.
//
// Memory the graphics processor reads (vertex arrays, display lists, textures,
// palettes) is big-endian, as on the console. Direct vertex writes take host
// values. Every call runs on the thread that owns the graphics context.
#pragma once

#include "Platform/GX/GXTexFormat.h"
#include "Shared/Assets/BigEndian.h"

#include <cstddef>
#include <cstdint>

// --- Basic types ------------------------------------------------------------------

struct GXColor
{
    uint8_t r, g, b, a;
};

struct GXColorS10
{
    int16_t r, g, b, a; // -1024..1023
};

using Mtx = float[3][4];
using Mtx44 = float[4][4];
using MtxP = float (*)[4];

// --- Start-up -------------------------------------------------------------------------

struct GXFifoObj;
// Starts the graphics processor with its command FIFO and puts every setting to
// its start-up value. The host's context must be open (GXHost.h).
GXFifoObj* GXInit(void* fifo, uint32_t size);

enum GXMiscToken
{
    GX_MT_NULL = 0,
    GX_MT_XF_FLUSH = 1,
    GX_MT_DL_SAVE_CONTEXT = 2,
    GX_MT_ABORT_WAIT_COPYOUT = 3,
};
void GXSetMisc(GXMiscToken token, uint32_t value);

// --- Vertices ---------------------------------------------------------------------

enum GXAttr
{
    GX_VA_PNMTXIDX = 0,
    GX_VA_TEX0MTXIDX = 1, // .. GX_VA_TEX7MTXIDX = 8
    GX_VA_TEX1MTXIDX,
    GX_VA_TEX2MTXIDX,
    GX_VA_TEX3MTXIDX,
    GX_VA_TEX4MTXIDX,
    GX_VA_TEX5MTXIDX,
    GX_VA_TEX6MTXIDX,
    GX_VA_TEX7MTXIDX,
    GX_VA_POS = 9,
    GX_VA_NRM = 10,
    GX_VA_CLR0 = 11,
    GX_VA_CLR1 = 12,
    GX_VA_TEX0 = 13, // .. GX_VA_TEX7 = 20
    GX_VA_TEX1,
    GX_VA_TEX2,
    GX_VA_TEX3,
    GX_VA_TEX4,
    GX_VA_TEX5,
    GX_VA_TEX6,
    GX_VA_TEX7,
    GX_POS_MTX_ARRAY = 21,
    GX_NRM_MTX_ARRAY = 22,
    GX_TEX_MTX_ARRAY = 23,
    GX_LIGHT_ARRAY = 24,
    GX_VA_NBT = 25,
    GX_VA_MAX_ATTR = 26,
    GX_VA_NULL = 0xFF,
};

enum GXAttrType
{
    GX_NONE = 0,
    GX_DIRECT = 1,
    GX_INDEX8 = 2,
    GX_INDEX16 = 3,
};

enum GXCompCnt
{
    GX_POS_XY = 0,
    GX_POS_XYZ = 1,
    GX_NRM_XYZ = 0,
    GX_NRM_NBT = 1,  // normal, binormal and tangent, one index for all three
    GX_NRM_NBT3 = 2, // normal, binormal and tangent, an index each
    GX_CLR_RGB = 0,
    GX_CLR_RGBA = 1,
    GX_TEX_S = 0,
    GX_TEX_ST = 1,
};

enum GXCompType
{
    GX_U8 = 0,
    GX_S8 = 1,
    GX_U16 = 2,
    GX_S16 = 3,
    GX_F32 = 4,
    // Colour attributes:
    GX_RGB565 = 0,
    GX_RGB8 = 1,
    GX_RGBX8 = 2,
    GX_RGBA4 = 3,
    GX_RGBA6 = 4,
    GX_RGBA8 = 5,
};

enum GXPrimitive
{
    GX_QUADS = 0x80,
    GX_TRIANGLES = 0x90,
    GX_TRIANGLESTRIP = 0x98,
    GX_TRIANGLEFAN = 0xA0,
    GX_LINES = 0xA8,
    GX_LINESTRIP = 0xB0,
    GX_POINTS = 0xB8,
};

enum GXVtxFmt
{
    GX_VTXFMT0 = 0,
    GX_VTXFMT1,
    GX_VTXFMT2,
    GX_VTXFMT3,
    GX_VTXFMT4,
    GX_VTXFMT5,
    GX_VTXFMT6,
    GX_VTXFMT7,
    GX_MAX_VTXFMT,
};

// Display-list and command-stream opcodes.
enum
{
    GX_NOP = 0x00,
    GX_LOAD_CP_REG = 0x08,
    GX_LOAD_XF_REG = 0x10,
    GX_LOAD_INDX_A = 0x20,
    GX_LOAD_INDX_B = 0x28,
    GX_LOAD_INDX_C = 0x30,
    GX_LOAD_INDX_D = 0x38,
    GX_CMD_CALL_DL = 0x40,
    GX_CMD_INVL_VC = 0x48,
    GX_LOAD_BP_REG = 0x61,
    GX_OPCODE_MASK = 0xF8,
    GX_VAT_MASK = 0x07,
};

struct GXVtxDescList
{
    GXAttr attr;
    GXAttrType type;
};

struct GXVtxAttrFmtList
{
    GXAttr attr;
    GXCompCnt cnt;
    GXCompType type;
    uint8_t frac;
};

void GXSetVtxDesc(GXAttr attr, GXAttrType type);
void GXSetVtxDescv(const GXVtxDescList* list); // ends at GX_VA_NULL
void GXClearVtxDesc();
void GXGetVtxDesc(GXAttr attr, GXAttrType* type);
void GXSetVtxAttrFmt(GXVtxFmt fmt, GXAttr attr, GXCompCnt cnt, GXCompType type, uint8_t frac);
void GXSetVtxAttrFmtv(GXVtxFmt fmt, const GXVtxAttrFmtList* list); // ends at GX_VA_NULL
void GXSetArray(GXAttr attr, const void* base, uint8_t stride);
// The host's bounded form: `bytes` can be read from `base`. A draw whose index
// names an element reaching past them is skipped (said once), so a damaged
// index never reads past the buffer the array lies in.
void GXSetArray(GXAttr attr, const void* base, uint8_t stride, size_t bytes);
// The bytes an indexed draw reads from one element of `attr`'s array in the
// format (cnt, type), as GXSetVtxAttrFmt takes them; for checks of stored
// vertex data against its buffers.
uint32_t GXArrayElementBytes(GXAttr attr, GXCompCnt cnt, GXCompType type);
void GXInvalidateVtxCache();

void GXBegin(GXPrimitive type, GXVtxFmt fmt, uint16_t count);
void GXEnd();

// Direct vertex writes, in the order of the vertex description.
void GXPosition3f32(float x, float y, float z);
void GXPosition2f32(float x, float y);
void GXPosition3s16(int16_t x, int16_t y, int16_t z);
void GXPosition3u16(uint16_t x, uint16_t y, uint16_t z);
void GXPosition3s8(int8_t x, int8_t y, int8_t z);
void GXPosition3u8(uint8_t x, uint8_t y, uint8_t z);
void GXPosition2s16(int16_t x, int16_t y);
void GXPosition1x8(uint8_t index);
void GXPosition1x16(uint16_t index);
void GXNormal3f32(float x, float y, float z);
void GXNormal3s16(int16_t x, int16_t y, int16_t z);
void GXNormal3s8(int8_t x, int8_t y, int8_t z);
void GXNormal1x8(uint8_t index);
void GXNormal1x16(uint16_t index);
void GXColor4u8(uint8_t r, uint8_t g, uint8_t b, uint8_t a);
void GXColor3u8(uint8_t r, uint8_t g, uint8_t b);
void GXColor1u32(uint32_t rgba);
void GXColor1u16(uint16_t packed);
void GXColor1x8(uint8_t index);
void GXColor1x16(uint16_t index);
void GXTexCoord2f32(float s, float t);
void GXTexCoord1f32(float s);
void GXTexCoord2s16(int16_t s, int16_t t);
void GXTexCoord2u16(uint16_t s, uint16_t t);
void GXTexCoord2s8(int8_t s, int8_t t);
void GXTexCoord2u8(uint8_t s, uint8_t t);
void GXTexCoord1x8(uint8_t index);
void GXTexCoord1x16(uint16_t index);
void GXMatrixIndex1u8(uint8_t index);

// Display lists: between GXBeginDisplayList and GXEndDisplayList every command
// goes into `list` (32-byte aligned, size a multiple of 32) instead of being
// drawn. GXEndDisplayList returns the list's size padded to 32 bytes, or 0 when
// it did not fit. Only draws are recorded; state calls made while recording
// take effect at once (reported once).
void GXBeginDisplayList(void* list, uint32_t size);
uint32_t GXEndDisplayList();
void GXCallDisplayList(const void* list, uint32_t size);

// The write-gather pipe redirected into memory: every write lands after the
// previous one, starting at `dest`, in the graphics processor's byte order.
struct GXWGPipe
{
    uint8_t* next;
    template <class T>
    void Write(T v)
    {
        Endian::StoreBig(next, v);
        next += sizeof(T);
    }
    void u8(uint8_t v) { Write(v); }
    void s8(int8_t v) { Write(v); }
    void u16(uint16_t v) { Write(v); }
    void s16(int16_t v) { Write(v); }
    void u32(uint32_t v) { Write(v); }
    void f32(float v) { Write(v); }
};
GXWGPipe* GXRedirectWriteGatherPipe(void* dest);
void GXRestoreWriteGatherPipe();

// --- Transform ----------------------------------------------------------------------

enum GXPosNrmMtx
{
    GX_PNMTX0 = 0,
    GX_PNMTX1 = 3,
    GX_PNMTX2 = 6,
    GX_PNMTX3 = 9,
    GX_PNMTX4 = 12,
    GX_PNMTX5 = 15,
    GX_PNMTX6 = 18,
    GX_PNMTX7 = 21,
    GX_PNMTX8 = 24,
    GX_PNMTX9 = 27,
};

enum GXTexMtx
{
    GX_TEXMTX0 = 30, // .. GX_TEXMTX9 = 57, three rows apart
    GX_TEXMTX1 = 33,
    GX_TEXMTX2 = 36,
    GX_TEXMTX3 = 39,
    GX_TEXMTX4 = 42,
    GX_TEXMTX5 = 45,
    GX_TEXMTX6 = 48,
    GX_TEXMTX7 = 51,
    GX_TEXMTX8 = 54,
    GX_TEXMTX9 = 57,
    GX_IDENTITY = 60,
};

enum GXPTTexMtx
{
    GX_PTTEXMTX0 = 64, // .. GX_PTTEXMTX19 = 121, three rows apart
    GX_PTIDENTITY = 125,
};

enum GXTexMtxType
{
    GX_MTX3x4 = 0,
    GX_MTX2x4 = 1,
};

enum GXProjectionType
{
    GX_PERSPECTIVE = 0,
    GX_ORTHOGRAPHIC = 1,
};

void GXLoadPosMtxImm(const Mtx m, uint32_t id);
void GXLoadNrmMtxImm(const Mtx m, uint32_t id);
void GXLoadNrmMtxImm3x3(const float m[3][3], uint32_t id);
void GXLoadTexMtxImm(const Mtx m, uint32_t id, GXTexMtxType type);
void GXSetCurrentMtx(uint32_t id);
void GXSetProjection(const Mtx44 m, GXProjectionType type);
// The matrix library's orthographic projection: view x from l to r, y from b
// to t and z from -n to -f onto the clip cube.
void C_MTXOrtho(Mtx44 m, float t, float b, float l, float r, float n, float f);
void GXSetViewport(float left, float top, float width, float height, float nearZ, float farZ);
void GXSetViewportJitter(float left, float top, float width, float height, float nearZ, float farZ, uint32_t field);
void GXSetScissor(uint32_t left, uint32_t top, uint32_t width, uint32_t height);
void GXGetScissor(uint32_t* left, uint32_t* top, uint32_t* width, uint32_t* height);
void GXSetScissorBoxOffset(int32_t xOffset, int32_t yOffset);
void GXSetClipMode(int mode); // GX_CLIP_ENABLE 0, GX_CLIP_DISABLE 1

enum GXCullMode
{
    GX_CULL_NONE = 0,
    GX_CULL_FRONT,
    GX_CULL_BACK,
    GX_CULL_ALL,
};
void GXSetCullMode(GXCullMode mode);
void GXGetCullMode(GXCullMode* mode);

void GXSetLineWidth(uint8_t width, int texOffsets); // sixths of a pixel
void GXSetPointSize(uint8_t size, int texOffsets);  // sixths of a pixel
void GXSetCoPlanar(bool enable);
// Depth = depth x scale + offset (in units of the depth range).
void GXSetZScaleOffset(float scale, float offset);

// --- Texture-coordinate generation --------------------------------------------------

enum GXTexCoordID
{
    GX_TEXCOORD0 = 0,
    GX_TEXCOORD1,
    GX_TEXCOORD2,
    GX_TEXCOORD3,
    GX_TEXCOORD4,
    GX_TEXCOORD5,
    GX_TEXCOORD6,
    GX_TEXCOORD7,
    GX_MAX_TEXCOORD,
    GX_TEXCOORD_NULL = 0xFF,
};

enum GXTexGenType
{
    GX_TG_MTX3x4 = 0,
    GX_TG_MTX2x4 = 1,
    GX_TG_BUMP0 = 2, // .. GX_TG_BUMP7 = 9
    GX_TG_SRTG = 10,
};

enum GXTexGenSrc
{
    GX_TG_POS = 0,
    GX_TG_NRM = 1,
    GX_TG_BINRM = 2,
    GX_TG_TANGENT = 3,
    GX_TG_TEX0 = 4, // .. GX_TG_TEX7 = 11
    GX_TG_TEX1,
    GX_TG_TEX2,
    GX_TG_TEX3,
    GX_TG_TEX4,
    GX_TG_TEX5,
    GX_TG_TEX6,
    GX_TG_TEX7,
    GX_TG_TEXCOORD0 = 12, // .. GX_TG_TEXCOORD6 = 18 (emboss bump sources)
    GX_TG_COLOR0 = 19,
    GX_TG_COLOR1 = 20,
};

void GXSetNumTexGens(uint8_t count);
void GXSetTexCoordGen(GXTexCoordID dst, GXTexGenType type, GXTexGenSrc src, uint32_t mtx);
void GXSetTexCoordGen2(GXTexCoordID dst, GXTexGenType type, GXTexGenSrc src, uint32_t mtx, bool normalize,
                       uint32_t postMtx);
void GXSetTexCoordScaleManually(GXTexCoordID coord, bool enable, uint16_t ss, uint16_t ts);

// --- Colour channels and lights -----------------------------------------------------

enum GXChannelID
{
    GX_COLOR0 = 0,
    GX_COLOR1 = 1,
    GX_ALPHA0 = 2,
    GX_ALPHA1 = 3,
    GX_COLOR0A0 = 4,
    GX_COLOR1A1 = 5,
    GX_COLOR_ZERO = 6,
    GX_ALPHA_BUMP = 7,
    GX_ALPHA_BUMPN = 8,
    GX_COLOR_NULL = 0xFF,
};

enum GXColorSrc
{
    GX_SRC_REG = 0,
    GX_SRC_VTX = 1,
};

enum GXLightID
{
    GX_LIGHT_NULL = 0,
    GX_LIGHT0 = 0x01,
    GX_LIGHT1 = 0x02,
    GX_LIGHT2 = 0x04,
    GX_LIGHT3 = 0x08,
    GX_LIGHT4 = 0x10,
    GX_LIGHT5 = 0x20,
    GX_LIGHT6 = 0x40,
    GX_LIGHT7 = 0x80,
    GX_MAX_LIGHT = 0x100,
};

enum GXDiffuseFn
{
    GX_DF_NONE = 0,
    GX_DF_SIGN,
    GX_DF_CLAMP,
};

enum GXAttnFn
{
    GX_AF_SPEC = 0,
    GX_AF_SPOT = 1,
    GX_AF_NONE = 2,
};

enum GXSpotFn
{
    GX_SP_OFF = 0,
    GX_SP_FLAT,
    GX_SP_COS,
    GX_SP_COS2,
    GX_SP_SHARP,
    GX_SP_RING1,
    GX_SP_RING2,
};

enum GXDistAttnFn
{
    GX_DA_OFF = 0,
    GX_DA_GENTLE,
    GX_DA_MEDIUM,
    GX_DA_STEEP,
};

// A hardware light as the console keeps it (64 bytes in the light array).
struct GXLightObj
{
    GXColor color;
    float a0, a1, a2; // angle attenuation: a0 + a1 cos + a2 cos^2
    float k0, k1, k2; // distance attenuation: 1 / (k0 + k1 d + k2 d^2)
    float px, py, pz; // position, view space
    float nx, ny, nz; // direction, view space
    uint8_t pad[12];
};
static_assert(sizeof(GXLightObj) == 64);

void GXSetNumChans(uint8_t count);
void GXSetChanCtrl(GXChannelID chan, bool enable, GXColorSrc ambSrc, GXColorSrc matSrc, uint32_t lightMask,
                   GXDiffuseFn diffFn, GXAttnFn attnFn);
void GXSetChanAmbColor(GXChannelID chan, GXColor color);
void GXSetChanMatColor(GXChannelID chan, GXColor color);

void GXInitLightColor(GXLightObj* light, GXColor color);
void GXInitLightPos(GXLightObj* light, float x, float y, float z);
void GXInitLightDir(GXLightObj* light, float nx, float ny, float nz);
void GXInitSpecularDir(GXLightObj* light, float nx, float ny, float nz);
void GXInitLightAttn(GXLightObj* light, float a0, float a1, float a2, float k0, float k1, float k2);
void GXInitLightAttnA(GXLightObj* light, float a0, float a1, float a2);
void GXInitLightAttnK(GXLightObj* light, float k0, float k1, float k2);
void GXInitLightSpot(GXLightObj* light, float cutoffDegrees, GXSpotFn fn);
void GXInitLightDistAttn(GXLightObj* light, float refDistance, float refBrightness, GXDistAttnFn fn);
void GXLoadLightObjImm(const GXLightObj* light, GXLightID id);
// Loads light `id` from a light array set with GXSetArray(GX_LIGHT_ARRAY, base, 64).
void GXLoadLightObjIndx(uint32_t index, GXLightID id);

// --- Textures -------------------------------------------------------------------------

enum GXTexMapID
{
    GX_TEXMAP0 = 0,
    GX_TEXMAP1,
    GX_TEXMAP2,
    GX_TEXMAP3,
    GX_TEXMAP4,
    GX_TEXMAP5,
    GX_TEXMAP6,
    GX_TEXMAP7,
    GX_MAX_TEXMAP,
    GX_TEXMAP_NULL = 0xFF,
    GX_TEX_DISABLE = 0x100,
};

// Destination formats of texture copies, beside the texture formats.
constexpr GXTexFmt GX_TF_Z8 = static_cast<GXTexFmt>(0x11);
constexpr GXTexFmt GX_TF_Z16 = static_cast<GXTexFmt>(0x13);
constexpr GXTexFmt GX_TF_Z24X8 = static_cast<GXTexFmt>(0x16);
constexpr GXTexFmt GX_CTF_R4 = static_cast<GXTexFmt>(0x20);
constexpr GXTexFmt GX_CTF_RA4 = static_cast<GXTexFmt>(0x22);
constexpr GXTexFmt GX_CTF_RA8 = static_cast<GXTexFmt>(0x23);
constexpr GXTexFmt GX_CTF_YUVA8 = static_cast<GXTexFmt>(0x26);
constexpr GXTexFmt GX_CTF_A8 = static_cast<GXTexFmt>(0x27);
constexpr GXTexFmt GX_CTF_R8 = static_cast<GXTexFmt>(0x28);
constexpr GXTexFmt GX_CTF_G8 = static_cast<GXTexFmt>(0x29);
constexpr GXTexFmt GX_CTF_B8 = static_cast<GXTexFmt>(0x2A);
constexpr GXTexFmt GX_CTF_RG8 = static_cast<GXTexFmt>(0x2B);
constexpr GXTexFmt GX_CTF_GB8 = static_cast<GXTexFmt>(0x2C);
constexpr GXTexFmt GX_CTF_Z4 = static_cast<GXTexFmt>(0x30);
constexpr GXTexFmt GX_CTF_Z8M = static_cast<GXTexFmt>(0x39);
constexpr GXTexFmt GX_CTF_Z8L = static_cast<GXTexFmt>(0x3A);
constexpr GXTexFmt GX_CTF_Z16L = static_cast<GXTexFmt>(0x3C);

enum GXTlut
{
    GX_TLUT0 = 0, // .. GX_TLUT15, then GX_BIGTLUT0 = 16 .. 19
    GX_BIGTLUT0 = 16,
};

enum GXAnisotropy
{
    GX_ANISO_1 = 0,
    GX_ANISO_2,
    GX_ANISO_4,
};

// A texture object (32 bytes on the console; the host keeps its own fields).
struct GXTexObj
{
    const void* image;  // console layout, big-endian
    uint16_t width, height;
    uint8_t format;     // GXTexFmt
    uint8_t wrapS, wrapT;
    uint8_t mipmap;     // levels beyond the first are present
    uint8_t minFilter, magFilter;
    uint8_t maxAniso;
    uint8_t edgeLod, biasClamp;
    uint8_t ci;         // colour-index format: the palette comes from `tlut`
    uint32_t tlut;      // GXTlut of a colour-index texture
    float minLod, maxLod, lodBias;
    void* userData;
};

struct GXTlutObj
{
    const void* table; // big-endian entries
    uint8_t format;    // GXTlutFmt
    uint16_t entries;
};

void GXInitTexObj(GXTexObj* obj, const void* image, uint16_t width, uint16_t height, GXTexFmt format,
                  GXTexWrapMode wrapS, GXTexWrapMode wrapT, bool mipmap);
void GXInitTexObjCI(GXTexObj* obj, const void* image, uint16_t width, uint16_t height, GXTexFmt format,
                    GXTexWrapMode wrapS, GXTexWrapMode wrapT, bool mipmap, uint32_t tlut);
void GXInitTexObjLOD(GXTexObj* obj, GXTexFilter minFilter, GXTexFilter magFilter, float minLod, float maxLod,
                     float lodBias, bool biasClamp, bool edgeLod, GXAnisotropy maxAniso);
void GXInitTexObjWrapMode(GXTexObj* obj, GXTexWrapMode s, GXTexWrapMode t);
void GXInitTexObjFilter(GXTexObj* obj, GXTexFilter minFilter, GXTexFilter magFilter);
void GXInitTexObjMaxAniso(GXTexObj* obj, GXAnisotropy maxAniso);
void GXInitTexObjUserData(GXTexObj* obj, void* userData);
void* GXGetTexObjUserData(const GXTexObj* obj);
uint16_t GXGetTexObjWidth(const GXTexObj* obj);
uint16_t GXGetTexObjHeight(const GXTexObj* obj);
GXTexFmt GXGetTexObjFmt(const GXTexObj* obj);
void GXLoadTexObj(const GXTexObj* obj, GXTexMapID map);
uint32_t GXGetTexBufferSize(uint16_t width, uint16_t height, uint32_t format, bool mipmap, uint8_t maxLod);

void GXInitTlutObj(GXTlutObj* obj, const void* table, GXTlutFmt format, uint16_t entries);
void GXLoadTlut(const GXTlutObj* obj, uint32_t tlut);

void GXInvalidateTexAll();

// --- Combiner stages ------------------------------------------------------------------

enum GXTevStageID
{
    GX_TEVSTAGE0 = 0,
    GX_TEVSTAGE1,
    GX_TEVSTAGE2,
    GX_TEVSTAGE3,
    GX_TEVSTAGE4,
    GX_TEVSTAGE5,
    GX_TEVSTAGE6,
    GX_TEVSTAGE7,
    GX_TEVSTAGE8,
    GX_TEVSTAGE9,
    GX_TEVSTAGE10,
    GX_TEVSTAGE11,
    GX_TEVSTAGE12,
    GX_TEVSTAGE13,
    GX_TEVSTAGE14,
    GX_TEVSTAGE15,
    GX_MAX_TEVSTAGE,
};

enum GXTevColorArg
{
    GX_CC_CPREV = 0,
    GX_CC_APREV,
    GX_CC_C0,
    GX_CC_A0,
    GX_CC_C1,
    GX_CC_A1,
    GX_CC_C2,
    GX_CC_A2,
    GX_CC_TEXC,
    GX_CC_TEXA,
    GX_CC_RASC,
    GX_CC_RASA,
    GX_CC_ONE,
    GX_CC_HALF,
    GX_CC_KONST,
    GX_CC_ZERO,
};

enum GXTevAlphaArg
{
    GX_CA_APREV = 0,
    GX_CA_A0,
    GX_CA_A1,
    GX_CA_A2,
    GX_CA_TEXA,
    GX_CA_RASA,
    GX_CA_KONST,
    GX_CA_ZERO,
};

enum GXTevOp
{
    GX_TEV_ADD = 0,
    GX_TEV_SUB = 1,
    GX_TEV_COMP_R8_GT = 8,
    GX_TEV_COMP_R8_EQ = 9,
    GX_TEV_COMP_GR16_GT = 10,
    GX_TEV_COMP_GR16_EQ = 11,
    GX_TEV_COMP_BGR24_GT = 12,
    GX_TEV_COMP_BGR24_EQ = 13,
    GX_TEV_COMP_RGB8_GT = 14,
    GX_TEV_COMP_RGB8_EQ = 15,
    GX_TEV_COMP_A8_GT = 14,
    GX_TEV_COMP_A8_EQ = 15,
};

enum GXTevBias
{
    GX_TB_ZERO = 0,
    GX_TB_ADDHALF = 1,
    GX_TB_SUBHALF = 2,
};

enum GXTevScale
{
    GX_CS_SCALE_1 = 0,
    GX_CS_SCALE_2 = 1,
    GX_CS_SCALE_4 = 2,
    GX_CS_DIVIDE_2 = 3,
};

enum GXTevRegID
{
    GX_TEVPREV = 0,
    GX_TEVREG0,
    GX_TEVREG1,
    GX_TEVREG2,
};

enum GXTevMode
{
    GX_MODULATE = 0,
    GX_DECAL,
    GX_BLEND,
    GX_REPLACE,
    GX_PASSCLR,
};

enum GXTevKColorID
{
    GX_KCOLOR0 = 0,
    GX_KCOLOR1,
    GX_KCOLOR2,
    GX_KCOLOR3,
};

enum GXTevKColorSel
{
    GX_TEV_KCSEL_1 = 0x00,
    GX_TEV_KCSEL_7_8 = 0x01,
    GX_TEV_KCSEL_3_4 = 0x02,
    GX_TEV_KCSEL_5_8 = 0x03,
    GX_TEV_KCSEL_1_2 = 0x04,
    GX_TEV_KCSEL_3_8 = 0x05,
    GX_TEV_KCSEL_1_4 = 0x06,
    GX_TEV_KCSEL_1_8 = 0x07,
    GX_TEV_KCSEL_K0 = 0x0C,
    GX_TEV_KCSEL_K1 = 0x0D,
    GX_TEV_KCSEL_K2 = 0x0E,
    GX_TEV_KCSEL_K3 = 0x0F,
    GX_TEV_KCSEL_K0_R = 0x10,
    GX_TEV_KCSEL_K1_R = 0x11,
    GX_TEV_KCSEL_K2_R = 0x12,
    GX_TEV_KCSEL_K3_R = 0x13,
    GX_TEV_KCSEL_K0_G = 0x14,
    GX_TEV_KCSEL_K1_G = 0x15,
    GX_TEV_KCSEL_K2_G = 0x16,
    GX_TEV_KCSEL_K3_G = 0x17,
    GX_TEV_KCSEL_K0_B = 0x18,
    GX_TEV_KCSEL_K1_B = 0x19,
    GX_TEV_KCSEL_K2_B = 0x1A,
    GX_TEV_KCSEL_K3_B = 0x1B,
    GX_TEV_KCSEL_K0_A = 0x1C,
    GX_TEV_KCSEL_K1_A = 0x1D,
    GX_TEV_KCSEL_K2_A = 0x1E,
    GX_TEV_KCSEL_K3_A = 0x1F,
};

enum GXTevKAlphaSel
{
    GX_TEV_KASEL_1 = 0x00,
    GX_TEV_KASEL_7_8 = 0x01,
    GX_TEV_KASEL_3_4 = 0x02,
    GX_TEV_KASEL_5_8 = 0x03,
    GX_TEV_KASEL_1_2 = 0x04,
    GX_TEV_KASEL_3_8 = 0x05,
    GX_TEV_KASEL_1_4 = 0x06,
    GX_TEV_KASEL_1_8 = 0x07,
    GX_TEV_KASEL_K0_R = 0x10,
    GX_TEV_KASEL_K1_R = 0x11,
    GX_TEV_KASEL_K2_R = 0x12,
    GX_TEV_KASEL_K3_R = 0x13,
    GX_TEV_KASEL_K0_G = 0x14,
    GX_TEV_KASEL_K1_G = 0x15,
    GX_TEV_KASEL_K2_G = 0x16,
    GX_TEV_KASEL_K3_G = 0x17,
    GX_TEV_KASEL_K0_B = 0x18,
    GX_TEV_KASEL_K1_B = 0x19,
    GX_TEV_KASEL_K2_B = 0x1A,
    GX_TEV_KASEL_K3_B = 0x1B,
    GX_TEV_KASEL_K0_A = 0x1C,
    GX_TEV_KASEL_K1_A = 0x1D,
    GX_TEV_KASEL_K2_A = 0x1E,
    GX_TEV_KASEL_K3_A = 0x1F,
};

enum GXTevSwapSel
{
    GX_TEV_SWAP0 = 0,
    GX_TEV_SWAP1,
    GX_TEV_SWAP2,
    GX_TEV_SWAP3,
};

enum GXTevColorChan
{
    GX_CH_RED = 0,
    GX_CH_GREEN,
    GX_CH_BLUE,
    GX_CH_ALPHA,
};

void GXSetNumTevStages(uint8_t count);
void GXSetTevOp(GXTevStageID stage, GXTevMode mode);
void GXSetTevColorIn(GXTevStageID stage, GXTevColorArg a, GXTevColorArg b, GXTevColorArg c, GXTevColorArg d);
void GXSetTevAlphaIn(GXTevStageID stage, GXTevAlphaArg a, GXTevAlphaArg b, GXTevAlphaArg c, GXTevAlphaArg d);
void GXSetTevColorOp(GXTevStageID stage, GXTevOp op, GXTevBias bias, GXTevScale scale, bool clamp,
                     GXTevRegID out);
void GXSetTevAlphaOp(GXTevStageID stage, GXTevOp op, GXTevBias bias, GXTevScale scale, bool clamp,
                     GXTevRegID out);
void GXSetTevColor(GXTevRegID reg, GXColor color);
void GXSetTevColorS10(GXTevRegID reg, GXColorS10 color);
void GXSetTevKColor(GXTevKColorID id, GXColor color);
void GXSetTevKColorSel(GXTevStageID stage, GXTevKColorSel sel);
void GXSetTevKAlphaSel(GXTevStageID stage, GXTevKAlphaSel sel);
void GXSetTevSwapMode(GXTevStageID stage, GXTevSwapSel rasSel, GXTevSwapSel texSel);
void GXSetTevSwapModeTable(GXTevSwapSel table, GXTevColorChan red, GXTevColorChan green, GXTevColorChan blue,
                           GXTevColorChan alpha);
void GXSetTevOrder(GXTevStageID stage, GXTexCoordID coord, uint32_t map, GXChannelID color);

// --- Indirect stages --------------------------------------------------------------------

enum GXIndTexStageID
{
    GX_INDTEXSTAGE0 = 0,
    GX_INDTEXSTAGE1,
    GX_INDTEXSTAGE2,
    GX_INDTEXSTAGE3,
    GX_MAX_INDTEXSTAGE,
};

enum GXIndTexFormat
{
    GX_ITF_8 = 0,
    GX_ITF_5,
    GX_ITF_4,
    GX_ITF_3,
};

enum GXIndTexBiasSel
{
    GX_ITB_NONE = 0,
    GX_ITB_S,
    GX_ITB_T,
    GX_ITB_ST,
    GX_ITB_U,
    GX_ITB_SU,
    GX_ITB_TU,
    GX_ITB_STU,
};

enum GXIndTexMtxID
{
    GX_ITM_OFF = 0,
    GX_ITM_0 = 1,
    GX_ITM_1 = 2,
    GX_ITM_2 = 3,
    GX_ITM_S0 = 5,
    GX_ITM_S1 = 6,
    GX_ITM_S2 = 7,
    GX_ITM_T0 = 9,
    GX_ITM_T1 = 10,
    GX_ITM_T2 = 11,
};

enum GXIndTexWrap
{
    GX_ITW_OFF = 0,
    GX_ITW_256,
    GX_ITW_128,
    GX_ITW_64,
    GX_ITW_32,
    GX_ITW_16,
    GX_ITW_0,
};

enum GXIndTexScale
{
    GX_ITS_1 = 0,
    GX_ITS_2,
    GX_ITS_4,
    GX_ITS_8,
    GX_ITS_16,
    GX_ITS_32,
    GX_ITS_64,
    GX_ITS_128,
    GX_ITS_256,
};

enum GXIndTexAlphaSel
{
    GX_ITBA_OFF = 0,
    GX_ITBA_S,
    GX_ITBA_T,
    GX_ITBA_U,
};

void GXSetNumIndStages(uint8_t count);
void GXSetIndTexOrder(GXIndTexStageID stage, GXTexCoordID coord, GXTexMapID map);
void GXSetIndTexCoordScale(GXIndTexStageID stage, GXIndTexScale scaleS, GXIndTexScale scaleT);
void GXSetIndTexMtx(GXIndTexMtxID id, const float offset[2][3], int8_t scaleExp);
void GXSetTevIndirect(GXTevStageID stage, GXIndTexStageID indStage, GXIndTexFormat format, GXIndTexBiasSel bias,
                      GXIndTexMtxID mtx, GXIndTexWrap wrapS, GXIndTexWrap wrapT, bool addPrev, bool utcLod,
                      GXIndTexAlphaSel alphaSel);
void GXSetTevDirect(GXTevStageID stage);
void GXSetTevIndWarp(GXTevStageID stage, GXIndTexStageID indStage, bool signedOffset, bool replaceMode,
                     GXIndTexMtxID mtx);
void GXSetTevIndBumpST(GXTevStageID stage, GXIndTexStageID indStage, GXIndTexMtxID mtx);
void GXSetTevIndBumpXYZ(GXTevStageID stage, GXIndTexStageID indStage, GXIndTexMtxID mtx);
void GXSetTevIndRepeat(GXTevStageID stage);

// --- Pixels -------------------------------------------------------------------------------

enum GXCompare
{
    GX_NEVER = 0,
    GX_LESS,
    GX_EQUAL,
    GX_LEQUAL,
    GX_GREATER,
    GX_NEQUAL,
    GX_GEQUAL,
    GX_ALWAYS,
};

enum GXAlphaOp
{
    GX_AOP_AND = 0,
    GX_AOP_OR,
    GX_AOP_XOR,
    GX_AOP_XNOR,
};

enum GXBlendMode
{
    GX_BM_NONE = 0,
    GX_BM_BLEND,
    GX_BM_LOGIC,
    GX_BM_SUBTRACT,
};

enum GXBlendFactor
{
    GX_BL_ZERO = 0,
    GX_BL_ONE,
    GX_BL_SRCCLR,      // as a destination factor
    GX_BL_INVSRCCLR,   // as a destination factor
    GX_BL_SRCALPHA,
    GX_BL_INVSRCALPHA,
    GX_BL_DSTALPHA,
    GX_BL_INVDSTALPHA,
    GX_BL_DSTCLR = GX_BL_SRCCLR,       // as a source factor
    GX_BL_INVDSTCLR = GX_BL_INVSRCCLR, // as a source factor
};

enum GXLogicOp
{
    GX_LO_CLEAR = 0,
    GX_LO_AND,
    GX_LO_REVAND,
    GX_LO_COPY,
    GX_LO_INVAND,
    GX_LO_NOOP,
    GX_LO_XOR,
    GX_LO_OR,
    GX_LO_NOR,
    GX_LO_EQUIV,
    GX_LO_INV,
    GX_LO_REVOR,
    GX_LO_INVCOPY,
    GX_LO_INVOR,
    GX_LO_NAND,
    GX_LO_SET,
};

enum GXFogType
{
    GX_FOG_NONE = 0x00,
    GX_FOG_PERSP_LIN = 0x02,
    GX_FOG_PERSP_EXP = 0x04,
    GX_FOG_PERSP_EXP2 = 0x05,
    GX_FOG_PERSP_REVEXP = 0x06,
    GX_FOG_PERSP_REVEXP2 = 0x07,
    GX_FOG_ORTHO_LIN = 0x0A,
    GX_FOG_ORTHO_EXP = 0x0C,
    GX_FOG_ORTHO_EXP2 = 0x0D,
    GX_FOG_ORTHO_REVEXP = 0x0E,
    GX_FOG_ORTHO_REVEXP2 = 0x0F,
    GX_FOG_LIN = GX_FOG_PERSP_LIN,
    GX_FOG_EXP = GX_FOG_PERSP_EXP,
    GX_FOG_EXP2 = GX_FOG_PERSP_EXP2,
    GX_FOG_REVEXP = GX_FOG_PERSP_REVEXP,
    GX_FOG_REVEXP2 = GX_FOG_PERSP_REVEXP2,
};

// The fog's range adjustment: ten factors across the screen, 1/256 units.
struct GXFogAdjTable
{
    uint16_t r[10];
};

enum GXPixelFmt
{
    GX_PF_RGB8_Z24 = 0,
    GX_PF_RGBA6_Z24,
    GX_PF_RGB565_Z16,
    GX_PF_Z24,
    GX_PF_Y8,
    GX_PF_U8,
    GX_PF_V8,
    GX_PF_YUV420,
};

enum GXZFmt16
{
    GX_ZC_LINEAR = 0,
    GX_ZC_NEAR,
    GX_ZC_MID,
    GX_ZC_FAR,
};

void GXSetAlphaCompare(GXCompare comp0, uint8_t ref0, GXAlphaOp op, GXCompare comp1, uint8_t ref1);
void GXSetZMode(bool compare, GXCompare func, bool update);
void GXSetZCompLoc(bool beforeTexture);
void GXSetBlendMode(GXBlendMode mode, GXBlendFactor src, GXBlendFactor dst, GXLogicOp op);
void GXSetColorUpdate(bool update);
void GXSetAlphaUpdate(bool update);
void GXSetDstAlpha(bool enable, uint8_t alpha);
void GXSetDither(bool dither);
void GXSetPixelFmt(GXPixelFmt pixelFmt, GXZFmt16 zFmt);
void GXSetFog(GXFogType type, float startZ, float endZ, float nearZ, float farZ, GXColor color);
void GXInitFogAdjTable(GXFogAdjTable* table, uint16_t width, const Mtx44 projection);
void GXSetFogRangeAdj(bool enable, uint16_t center, const GXFogAdjTable* table);
void GXSetZTexture(int op, GXTexFmt format, uint32_t bias);

// --- Copies and synchronisation -------------------------------------------------------------

void GXSetCopyClear(GXColor color, uint32_t clearZ); // clearZ: 24-bit depth
void GXSetDispCopySrc(uint16_t left, uint16_t top, uint16_t width, uint16_t height);
void GXSetDispCopyDst(uint16_t width, uint16_t height);
uint32_t GXSetDispCopyYScale(float yScale); // returns the copied line count
float GXGetYScaleFactor(uint16_t efbHeight, uint16_t xfbHeight);
void GXSetDispCopyGamma(int gamma);
void GXSetCopyFilter(bool antiAlias, const uint8_t samplePattern[12][2], bool verticalFilter,
                     const uint8_t filter[7]);
void GXSetTexCopySrc(uint16_t left, uint16_t top, uint16_t width, uint16_t height);
void GXSetTexCopyDst(uint16_t width, uint16_t height, GXTexFmt format, bool mipmap);
void GXCopyDisp(void* dest, bool clear);
void GXCopyTex(void* dest, bool clear);
// Reads one pixel of the embedded frame buffer (colour as RGBA, depth 24-bit).
void GXPeekARGB(uint16_t x, uint16_t y, uint32_t* argb);
void GXPeekZ(uint16_t x, uint16_t y, uint32_t* z);

void GXSetDrawSync(uint16_t token);
uint16_t GXReadDrawSync();
void GXSetDrawDone();
void GXWaitDrawDone();
void GXDrawDone();
void GXFlush();
void GXPixModeSync();
void GXTexModeSync();
void GXInvalidateTexRegion(const void* region);

using GXDrawSyncCallback = void (*)(uint16_t token);
using GXDrawDoneCallback = void (*)();
GXDrawSyncCallback GXSetDrawSyncCallback(GXDrawSyncCallback callback);
GXDrawDoneCallback GXSetDrawDoneCallback(GXDrawDoneCallback callback);
