// The library's one state, its start-up values, the configuration hash and the
// back ends that receive the work.
#include "Platform/GX/GXBackend.h"
#include "Platform/OS/OS.h"

#include <mutex>
#include <set>
#include <string>

namespace GX {

// Holds the one Pipe that setters change and draws read, and puts it at its start-up values when
// GXInit runs. Setters reach it through StateForChange, readers through State, and neither takes a
// lock; only the set of reported messages has one. CanonicalConfig and HashConfig turn the
// code-changing part into a key, and canonicalising before hashing lets draws that differ only in
// unused settings share a key. The depth and window helpers work from the Pipe passed to them.
void ResetVertexState();
bool RecordingDisplayList();

namespace {

Pipe s_pipe;
// Guards s_reported. It is held during OSReport too and is not recursive, so nothing OSReport
// calls may come back into ReportOnce.
std::mutex s_reportLock;
std::set<std::string> s_reported;
Backend* s_glBackend = nullptr;
Backend* s_referenceBackend = nullptr;

// Writes three rows from `first`, so first + 2 must lie inside the array. The fourth column is
// zero: no translation.
void IdentityRows(float rows[][4], int first)
{
    for (int r = 0; r < 3; ++r)
    {
        for (int c = 0; c < 4; ++c)
            rows[first + r][c] = r == c ? 1.0f : 0.0f;
    }
}

} // namespace

Pipe& State()
{
    return s_pipe;
}

Pipe& StateForChange()
{
    // Only the report depends on recording; the caller gets the live state either way.
    if (RecordingDisplayList())
        ReportOnce("GX: state calls while a display list is recorded take effect at once");
    return s_pipe;
}

void ReportOnce(const char* what)
{
    std::lock_guard<std::mutex> guard(s_reportLock);
    // The set keeps its own copy of the text, so messages are compared by content, not by pointer.
    if (s_reported.insert(what).second)
        OSReport("%s\n", what);
}

void ForgetReports()
{
    std::lock_guard<std::mutex> guard(s_reportLock);
    s_reported.clear();
}

uint64_t HashConfig(const Config& config)
{
    // FNV-1a over the bytes, a word at a time.
    const uint32_t* words = reinterpret_cast<const uint32_t*>(&config);
    uint64_t h = 1469598103934665603ull;
    for (size_t i = 0; i < sizeof(Config) / 4; ++i)
    {
        h ^= words[i];
        h *= 1099511628211ull;
    }
    return h;
}

bool AlphaCompareAlwaysPasses(const Config& c)
{
    // Two passing compares combine to a pass under AND and OR, but XOR would turn them into a
    // fail, so the operation has to be checked as well.
    return c.alphaComp0 == GX_ALWAYS && c.alphaComp1 == GX_ALWAYS && (c.alphaOp == GX_AOP_AND || c.alphaOp == GX_AOP_OR);
}

Config CanonicalConfig(const Config& in)
{
    // Settings of unused generators, channels and stages do not change a draw.
    Config c = in;
    for (int i = c.numTexGens; i < 8; ++i)
        c.texGen[i] = TexGenConfig{};
    for (int i = 0; i < 8; ++i)
    {
        // Only the two matrix types keep these flags; clearing them elsewhere stops a leftover
        // value from splitting equal draws.
        if (c.texGen[i].type != GX_TG_MTX3x4 && c.texGen[i].type != GX_TG_MTX2x4)
            c.texGen[i].normalize = c.texGen[i].post = 0;
    }
    // Colour and alpha of a channel sit two apart: with one channel in use, entries 1 and 3 are
    // cleared and 0 and 2 stay.
    if (c.numChans < 2)
        c.chan[1] = c.chan[3] = ChanConfig{};
    if (c.numChans < 1)
        c.chan[0] = c.chan[2] = ChanConfig{};
    for (ChanConfig& ch : c.chan)
    {
        // The lights a channel takes are numbers of the draw (a uniform mask).
        ch.lightMask = 0;
        // matSrc is kept, because an unlit channel still takes its colour from that source.
        if (!ch.enable)
            ch.ambSrc = ch.diffFn = ch.attnFn = 0;
    }
    for (int i = c.numTevStages; i < 16; ++i)
        c.tev[i] = TevStageConfig{};
    for (int i = c.numIndStages; i < 4; ++i)
        c.ind[i] = IndStageConfig{};
    // OR and AND give the same result here, so both become AND and share one key.
    if (AlphaCompareAlwaysPasses(c))
        c.alphaOp = GX_AOP_AND;
    // Range adjustment only changes fog.
    if (c.fogType == GX_FOG_NONE)
        c.fogRangeAdj = 0;
    return c;
}

void ResetState()
{
    ResetVertexState();
    Pipe& p = s_pipe;
    // Zeroes everything first, lights, texture maps and registers included; a setting not assigned
    // below therefore starts at zero.
    p = Pipe{};
    Config& c = p.config;

    c.numTexGens = 1;
    for (int i = 0; i < 8; ++i)
    {
        c.texGen[i] = TexGenConfig{GX_TG_MTX2x4, static_cast<uint8_t>(GX_TG_TEX0 + i), 0, 0};
        p.texGenMtx[i] = GX_IDENTITY;
        p.texGenPost[i] = GX_PTIDENTITY;
    }
    for (ChanConfig& ch : c.chan)
        ch = ChanConfig{0, GX_SRC_REG, GX_SRC_REG, 0, GX_DF_NONE, GX_AF_NONE};
    for (int i = 0; i < 2; ++i)
    {
        p.chanAmb[i] = GXColor{0, 0, 0, 255};
        p.chanMat[i] = GXColor{255, 255, 255, 255};
    }

    c.numTevStages = 1;
    for (int s = 0; s < 16; ++s)
    {
        TevStageConfig& t = c.tev[s];
        // GX_REPLACE: the texture's colour and alpha.
        t.colorIn[0] = t.colorIn[1] = t.colorIn[2] = GX_CC_ZERO;
        t.colorIn[3] = GX_CC_TEXC;
        t.alphaIn[0] = t.alphaIn[1] = t.alphaIn[2] = GX_CA_ZERO;
        t.alphaIn[3] = GX_CA_TEXA;
        t.color.clamp = t.alpha.clamp = 1;
        // There are eight coordinates and eight maps, so stages 8 to 15 start with neither.
        t.texCoord = s < 8 ? static_cast<uint8_t>(s) : uint8_t(GX_TEXCOORD_NULL);
        t.texMap = s < 8 ? static_cast<uint8_t>(s) : uint8_t(GX_TEXMAP_NULL);
        t.channel = GX_COLOR0A0;
        t.kcsel = GX_TEV_KCSEL_1;
        t.kasel = GX_TEV_KASEL_1;
    }
    // Row 0 leaves the channels as they are; rows 1 to 3 spread red, green or blue over all three
    // colours and keep alpha.
    const uint8_t swaps[4][4] = {{0, 1, 2, 3}, {0, 0, 0, 3}, {1, 1, 1, 3}, {2, 2, 2, 3}};
    std::memcpy(c.swapTable, swaps, sizeof swaps);
    c.alphaComp0 = c.alphaComp1 = GX_ALWAYS;
    c.alphaOp = GX_AOP_AND;
    c.fogType = GX_FOG_NONE;
    c.pixelFmt = GX_PF_RGB8_Z24;

    IdentityRows(p.posMtx, GX_PNMTX0);
    IdentityRows(p.posMtx, GX_IDENTITY);
    // Post-matrix ids start at GX_PTTEXMTX0 while the array starts at 0, hence the subtraction.
    IdentityRows(p.postMtx, GX_PTIDENTITY - GX_PTTEXMTX0);
    for (int r = 0; r < 3; ++r)
        p.nrmMtx[r][r] = 1.0f;
    for (int r = 0; r < 4; ++r)
        p.proj[r][r] = 1.0f;
    p.projType = GX_ORTHOGRAPHIC;
    p.viewport = Viewport{0, 0, 640, 480, 0, 1};
    p.zScale = 1.0f;
    p.zOffset = 0.0f;
    p.scissor = Scissor{0, 0, 640, 480};
    p.cullMode = GX_CULL_BACK;
    p.lineWidth = p.pointSize = 1.0f;

    p.zEnable = p.zUpdate = true;
    p.zFunc = GX_LEQUAL;
    p.zBeforeTex = true;
    p.blendMode = GX_BM_NONE;
    p.blendSrc = GX_BL_SRCALPHA;
    p.blendDst = GX_BL_INVSRCALPHA;
    p.logicOp = GX_LO_CLEAR;
    p.colorUpdate = p.alphaUpdate = true;
    p.dither = true;

    for (uint16_t& r : p.fogAdj)
        r = 256;
    p.fogColor = GXColor{0, 0, 0, 255};

    p.clearColor = GXColor{64, 64, 64, 255};
    p.clearZ = 0x00FFFFFF;
    const int full[4] = {0, 0, 640, 480};
    std::memcpy(p.dispSrc, full, sizeof full);
    std::memcpy(p.texSrc, full, sizeof full);
    p.dispDst[0] = p.texDst[0] = 640;
    p.dispDst[1] = p.texDst[1] = 480;
    p.dispYScale = 1.0f;
    p.texFmt = GX_TF_RGBA8;
}

// The range is scaled about its far end, then moved. With near 0, far 1, zScale 0.5 and zOffset
// -0.1, farZ is 0.9 and nearZ is 0.9 - 0.5 = 0.4.
void DrawDepthRange(const Pipe& pipe, float& nearZ, float& farZ)
{
    farZ = pipe.viewport.farZ + pipe.zOffset;
    nearZ = farZ - (pipe.viewport.farZ - pipe.viewport.nearZ) * pipe.zScale;
}

// Divides by w, which must not be zero. In a 640 by 480 viewport at 0, 0 without jitter, x/w = 0
// gives column 320 and y/w = 1 gives row 0, since rows count downward. z/w = -1 lands on nearZ and
// 0 on farZ.
void WindowPosition(const Pipe& pipe, const float clip[4], float out[3])
{
    const Viewport& vp = pipe.viewport;
    const float invW = 1.0f / clip[3];
    out[0] = vp.left + (clip[0] * invW + 1.0f) * 0.5f * vp.width;
    out[1] = vp.top + pipe.jitter + (1.0f - clip[1] * invW) * 0.5f * vp.height;
    float nearZ, farZ;
    DrawDepthRange(pipe, nearZ, farZ);
    out[2] = farZ + clip[2] * invW * (farZ - nearZ);
}

// Stores the pointers without taking ownership; each must outlive its use here, and both are null
// until this is called.
void SetBackends(Backend* gl, Backend* reference)
{
    s_glBackend = gl;
    s_referenceBackend = reference;
}

Backend* GLBackend()
{
    return s_glBackend;
}

Backend* ReferenceBackend()
{
    return s_referenceBackend;
}

} // namespace GX

// Back ends and the messages already reported survive this call. The size is ignored, and the
// returned object is the caller's own buffer under another type.
GXFifoObj* GXInit(void* fifo, uint32_t)
{
    GX::ResetState();
    GX::ForgetPictures();
    return static_cast<GXFifoObj*>(fifo);
}

void GXSetMisc(GXMiscToken, uint32_t)
{
    // Transform-unit flushes and display-list contexts have no host meaning.
}
