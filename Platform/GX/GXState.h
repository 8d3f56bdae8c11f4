// The graphics library's state as the back ends read it. `Pipe` is everything
// the calls of GX.h set; `Config` is the part of it that changes the code of a
// draw (the GL back end makes one program per distinct Config, the CPU
// reference interprets it); the rest are numbers (matrices, colours, lights).
#pragma once

#include "Platform/GX/GX.h"

#include <cmath>
#include <cstdint>
#include <cstring>

namespace GX {

// A float made an integer from low to high: a value past either end gives
// that end, and one that is no number gives `nan`. Floats reach the pipe from
// game data (positions, texture coordinates, fields of view, scales); none
// reaches a conversion that its integer cannot hold.
inline int ClampToInt(float value, int low, int high, int nan)
{
    if (std::isnan(value))
        return nan;
    if (!(value > static_cast<float>(low)))
        return low;
    if (!(value < static_cast<float>(high)))
        return high;
    return static_cast<int>(value);
}

constexpr int kEfbWidth = 640;  // the embedded frame buffer's largest size, pixels
constexpr int kEfbHeight = 528;
constexpr int kPosMtxRows = 64;  // position and texture matrix memory, rows of 4
constexpr int kNrmMtxRows = 32;  // normal matrix memory, rows of 3
constexpr int kPostMtxRows = 64; // post-transform matrix memory, rows of 4 (ids 64..127)
// One matrix memory of a palette draw, rows of 4 floats: the position and
// texture rows, then the normal rows (w 0).
constexpr int kPaletteRows = kPosMtxRows + kNrmMtxRows;

// --- The code-changing part ----------------------------------------------------------

struct TexGenConfig
{
    uint8_t type;      // GXTexGenType
    uint8_t src;       // GXTexGenSrc
    uint8_t normalize; // before the post-matrix
    uint8_t post;      // a post-matrix other than the identity is applied
};

struct ChanConfig
{
    uint8_t enable; // lighting on
    uint8_t ambSrc, matSrc;
    uint8_t lightMask;
    uint8_t diffFn, attnFn;
};

// The operation of a stage's colour or alpha part.
struct TevOpConfig
{
    uint8_t op, bias, scale, clamp, out;
};

struct TevStageConfig
{
    uint8_t colorIn[4]; // GXTevColorArg a, b, c, d
    uint8_t alphaIn[4]; // GXTevAlphaArg a, b, c, d
    TevOpConfig color, alpha;
    uint8_t kcsel, kasel;
    uint8_t rasSwap, texSwap;
    uint8_t texCoord; // GX_TEXCOORD_NULL: none
    uint8_t texMap;   // GX_TEXMAP_NULL: none
    uint8_t channel;  // GXChannelID
    // Indirect texturing of this stage's coordinate.
    uint8_t indStage, indFormat, indBias, indMtx, indWrapS, indWrapT, indAddPrev, indAlpha;
};

struct IndStageConfig
{
    uint8_t texCoord, texMap, scaleS, scaleT;
};

// Vertex attributes present in the draw (bits of GXAttr numbers), the normal
// component count, and the colour quantisation of the frame buffer.
struct Config
{
    uint32_t attrMask;
    uint8_t nbt; // normals carry binormal and tangent
    uint8_t numTexGens, numChans, numTevStages, numIndStages;
    uint8_t swapTable[4][4];
    TexGenConfig texGen[8];
    ChanConfig chan[4]; // colour 0, colour 1, alpha 0, alpha 1
    TevStageConfig tev[16];
    IndStageConfig ind[4];
    uint8_t alphaComp0, alphaComp1, alphaOp;
    uint8_t fogType, fogRangeAdj;
    uint8_t pixelFmt;
    // Co-planar mode: every triangle's depth is the plane of the reference
    // triangle (Pipe::zPlane) instead of its own, so decals tie their surface.
    uint8_t coPlanar;
    // Each vertex names one of several matrix memories (a palette draw,
    // GXPaletteDraw.h) instead of reading the pipe's one.
    uint8_t matrixPalettes;

    bool operator==(const Config& o) const { return std::memcmp(this, &o, sizeof(Config)) == 0; }
};
static_assert(sizeof(Config) % 4 == 0, "Config is hashed and compared as bytes");

uint64_t HashConfig(const Config& config);
// True when the alpha compare passes every pixel.
bool AlphaCompareAlwaysPasses(const Config& config);
// The configuration with the settings of unused generators, channels and
// stages cleared: two draws that compute the same have equal canonical forms.
Config CanonicalConfig(const Config& config);

// The plane a co-planar draw takes is the reference triangle's in floats: its
// depth and the depth the surface itself was given may round one or two 24-bit
// steps apart. Co-planar draws are pulled that far toward the eye, so that a
// decal ties or beats its surface everywhere, as with the console's exact plane.
constexpr float kCoPlanarPull = 2.0f / 16777215.0f;

// --- The numbers ------------------------------------------------------------------------

struct LightState
{
    float color[4]; // 0..1
    float pos[3], dir[3];
    float a[3], k[3];
};

struct Viewport
{
    float left, top, width, height, nearZ, farZ;
};

struct Scissor
{
    int left, top, width, height;
};

struct TexMapState
{
    GXTexObj obj;
    bool loaded;
};

struct Pipe
{
    Config config;

    // Matrices (rows of 4 floats; normal rows of 3).
    float posMtx[kPosMtxRows][4];
    float nrmMtx[kNrmMtxRows][3];
    float postMtx[kPostMtxRows][4];
    float proj[4][4]; // the projection as the hardware keeps it (six numbers used)
    int projType;     // GXProjectionType
    uint8_t currentPnMtx;
    uint8_t texGenMtx[8];  // matrix row of each generator (GX_IDENTITY: none)
    uint8_t texGenPost[8]; // post-matrix id of each generator
    Viewport viewport;
    // The viewport's depth scaled by zScale and moved by zOffset (of the
    // 0..1 depth range): coplanar decals drawn nearer than their surface.
    float zScale, zOffset;
    // The depth plane of the last triangle drawn outside co-planar mode:
    // depth = a x + b y + c at a pixel centre (x, y) of the frame buffer, c
    // pulled toward the eye by kCoPlanarPull.
    float zPlane[3];
    float jitter; // vertical viewport offset of the field, pixels
    Scissor scissor;
    int scissorOffsetX, scissorOffsetY;
    int cullMode;
    float lineWidth, pointSize; // pixels

    GXColor chanAmb[2], chanMat[2];
    LightState lights[8];

    GXColorS10 tevReg[4]; // PREV, REG0..2 at the start of a pixel
    GXColor kColor[4];
    uint8_t alphaRef0, alphaRef1;

    float indMtx[3][2][3];
    int indScaleExp[3];

    // Pixel engine.
    bool zEnable, zUpdate;
    int zFunc;
    bool zBeforeTex;
    int blendMode, blendSrc, blendDst, logicOp;
    bool colorUpdate, alphaUpdate;
    bool dstAlphaEnable;
    uint8_t dstAlpha;
    bool dither;
    int zFmt16;

    float fogA, fogB, fogC; // the console's fog constants (see GXSetFog)
    GXColor fogColor;
    uint16_t fogAdj[10];
    uint16_t fogAdjCenter;

    TexMapState texMaps[8];
    GXTlutObj tluts[20];

    // Copies.
    GXColor clearColor;
    uint32_t clearZ;
    int dispSrc[4]; // left, top, width, height
    int dispDst[2]; // width, height (xfb)
    float dispYScale;
    int texSrc[4];
    int texDst[2];
    int texFmt;
    bool texMip;
};

// The lines a display copy writes: its source's lines stretched by the
// vertical scale, at least one and at most an external frame buffer's 1024.
inline int DisplayCopyLines(const Pipe& p)
{
    return ClampToInt(static_cast<float>(p.dispSrc[3]) * p.dispYScale, 1, 1024, 1);
}

// The state of the library (one graphics processor per process).
Pipe& State();
// The state, for a call that changes it (reports a change while a display list
// is recorded).
Pipe& StateForChange();
// Puts every setting back to the console's state after GXInit.
void ResetState();

// The depth range a draw maps the viewport's to, with the depth scale and
// offset: screen depth = farZ + z/w * (farZ - nearZ), z/w from -1 to 0.
void DrawDepthRange(const Pipe& pipe, float& nearZ, float& farZ);
// A clip-space position (console clip space: z/w from -1 near to 0 far) in
// frame-buffer pixels (rows from the top) and screen depth.
void WindowPosition(const Pipe& pipe, const float clip[4], float out[3]);

// The base of the array set for `attr` with GXSetArray, or null.
const uint8_t* ArrayBase(int attr);

// Reports `what` once per process (state the host cannot express exactly).
void ReportOnce(const char* what);
// Tests: every report may be made once more.
void ForgetReports();

} // namespace GX
