// Matrix memory, projection, viewport and scissor, texture-coordinate
// generators, colour channels and hardware lights.
#include "Platform/GX/GXState.h"

#include <cmath>
#include <cstring>

namespace GX {
namespace {

// Matrix memory is addressed in rows, so id is the first row to write, not a matrix number. Each
// row is checked against count, so a matrix that starts near the end is loaded in part: with count
// 10 and id 8, a three-row load fills rows 8 and 9 and drops the third.
void LoadRows(float (*rows)[4], int count, uint32_t id, const float (*m)[4], int n)
{
    for (int r = 0; r < n && static_cast<int>(id) + r < count; ++r)
        std::memcpy(rows[id + r], m[r], sizeof(float) * 4);
}

// The configuration holds the two colour channels at 0 and 1 and their alpha channels at 2 and 3,
// so a combined id fills both entries of out. A single channel leaves out[1] null, and an unknown
// id leaves both null, which the returned pointer lets the caller test.
ChanConfig* ChannelsOf(GXChannelID chan, ChanConfig* out[2])
{
    Config& c = StateForChange().config;
    out[0] = out[1] = nullptr;
    switch (chan)
    {
    case GX_COLOR0:
        out[0] = &c.chan[0];
        break;
    case GX_COLOR1:
        out[0] = &c.chan[1];
        break;
    case GX_ALPHA0:
        out[0] = &c.chan[2];
        break;
    case GX_ALPHA1:
        out[0] = &c.chan[3];
        break;
    case GX_COLOR0A0:
        out[0] = &c.chan[0];
        out[1] = &c.chan[2];
        break;
    case GX_COLOR1A1:
        out[0] = &c.chan[1];
        out[1] = &c.chan[3];
        break;
    default:
        break;
    }
    return out[0];
}

// Which of the two channel registers (0 or 1) and which parts (colour, alpha).
void SetChannelColor(GXChannelID chan, GXColor color, GXColor regs[2])
{
    const int index = (chan == GX_COLOR1 || chan == GX_ALPHA1 || chan == GX_COLOR1A1) ? 1 : 0;
    GXColor& reg = regs[index];
    // A lone alpha or colour channel replaces its own part and keeps the rest, so two calls can
    // build up one register. GX_ALPHA1 with alpha 128 leaves the red, green and blue of register 1
    // as they were.
    if (chan == GX_ALPHA0 || chan == GX_ALPHA1)
        reg.a = color.a;
    else if (chan == GX_COLOR0 || chan == GX_COLOR1)
    {
        reg.r = color.r;
        reg.g = color.g;
        reg.b = color.b;
    }
    else
        reg = color;
}

// Light ids are single bits, and the bit's position is the slot: 0x08 gives 3. Zero or several
// bits at once give -1, on which GXLoadLightObjImm ignores the load.
int LightIndex(GXLightID id)
{
    for (int i = 0; i < 8; ++i)
    {
        if (id == (1 << i))
            return i;
    }
    return -1;
}

} // namespace
} // namespace GX

void GXLoadPosMtxImm(const Mtx m, uint32_t id)
{
    GX::LoadRows(GX::StateForChange().posMtx, GX::kPosMtxRows, id, m, 3);
}

void GXLoadNrmMtxImm(const Mtx m, uint32_t id)
{
    GX::Pipe& p = GX::StateForChange();
    for (int r = 0; r < 3 && static_cast<int>(id) + r < GX::kNrmMtxRows; ++r)
    {
        // The source rows are four floats wide, but just the first three are kept: a translation
        // has no meaning for a normal.
        for (int c = 0; c < 3; ++c)
            p.nrmMtx[id + r][c] = m[r][c];
    }
}

void GXLoadNrmMtxImm3x3(const float m[3][3], uint32_t id)
{
    GX::Pipe& p = GX::StateForChange();
    for (int r = 0; r < 3 && static_cast<int>(id) + r < GX::kNrmMtxRows; ++r)
        std::memcpy(p.nrmMtx[id + r], m[r], sizeof(float) * 3);
}

void GXLoadTexMtxImm(const Mtx m, uint32_t id, GXTexMtxType type)
{
    GX::Pipe& p = GX::StateForChange();
    const int rows = type == GX_MTX2x4 ? 2 : 3;
    // Ids from GX_PTTEXMTX0 up are rebased to row 0 of the post-transform memory. Lower ids share
    // posMtx with the position matrices, so a texture matrix and a position matrix loaded to the
    // same rows overwrite each other.
    if (id >= GX_PTTEXMTX0)
    {
        // Post-transform matrices are always 3x4; a 2x4 load leaves the third row.
        GX::LoadRows(p.postMtx, GX::kPostMtxRows, id - GX_PTTEXMTX0, m, rows);
        return;
    }
    GX::LoadRows(p.posMtx, GX::kPosMtxRows, id, m, rows);
    // LoadRows wrote two rows here, and the third would otherwise keep what an earlier matrix
    // left. A 2x4 load therefore takes up three rows, and this one needs its own range check.
    if (rows == 2 && id + 2 < static_cast<uint32_t>(GX::kPosMtxRows))
    {
        // A 2x4 matrix generates q = 1.
        const float q[4] = {0, 0, 0, 1};
        std::memcpy(p.posMtx[id + 2], q, sizeof q);
    }
}

void GXSetCurrentMtx(uint32_t id)
{
    // This is the row used by vertices that carry no position matrix index; the palette batch
    // writes it into such vertices itself.
    GX::StateForChange().currentPnMtx = static_cast<uint8_t>(id);
}

void GXSetProjection(const Mtx44 m, GXProjectionType type)
{
    // The hardware keeps six numbers; the rest of the matrix is implied.
    GX::Pipe& p = GX::StateForChange();
    // Clearing first keeps the terms of one projection type from surviving a switch to the other,
    // since each branch below fills different elements.
    std::memset(p.proj, 0, sizeof p.proj);
    p.proj[0][0] = m[0][0];
    p.proj[1][1] = m[1][1];
    p.proj[2][2] = m[2][2];
    p.proj[2][3] = m[2][3];
    if (type == GX_PERSPECTIVE)
    {
        // In perspective the off-centre terms scale with depth, so they sit in the third column,
        // and w becomes -z: a point at z = -10 gets w = 10. The orthographic branch uses the
        // translation column and a constant w of 1.
        p.proj[0][2] = m[0][2];
        p.proj[1][2] = m[1][2];
        p.proj[3][2] = -1.0f;
    }
    else
    {
        p.proj[0][3] = m[0][3];
        p.proj[1][3] = m[1][3];
        p.proj[3][3] = 1.0f;
    }
    p.projType = type;
}

void GXSetViewport(float left, float top, float width, float height, float nearZ, float farZ)
{
    GX::Pipe& p = GX::StateForChange();
    p.viewport = GX::Viewport{left, top, width, height, nearZ, farZ};
    p.jitter = 0.0f;
}

void GXSetViewportJitter(float left, float top, float width, float height, float nearZ, float farZ, uint32_t field)
{
    // GXSetViewport resets the jitter to zero, so it has to run before the assignment below.
    GXSetViewport(left, top, width, height, nearZ, farZ);
    // The even field is drawn half a line higher.
    GX::State().jitter = field == 0 ? -0.5f : 0.0f;
}

void GXSetScissor(uint32_t left, uint32_t top, uint32_t width, uint32_t height)
{
    GX::StateForChange().scissor =
        GX::Scissor{static_cast<int>(left), static_cast<int>(top), static_cast<int>(width), static_cast<int>(height)};
}

void GXGetScissor(uint32_t* left, uint32_t* top, uint32_t* width, uint32_t* height)
{
    // The rectangle comes back as it was set, without the offset from GXSetScissorBoxOffset.
    const GX::Scissor& s = GX::State().scissor;
    *left = static_cast<uint32_t>(s.left);
    *top = static_cast<uint32_t>(s.top);
    *width = static_cast<uint32_t>(s.width);
    *height = static_cast<uint32_t>(s.height);
}

void GXSetScissorBoxOffset(int32_t xOffset, int32_t yOffset)
{
    GX::Pipe& p = GX::StateForChange();
    p.scissorOffsetX = xOffset;
    p.scissorOffsetY = yOffset;
}

void GXSetClipMode(int mode)
{
    if (mode != 0)
        GX::ReportOnce("GX: clipping cannot be switched off on the host; primitives stay clipped");
}

void GXGetCullMode(GXCullMode* mode)
{
    *mode = static_cast<GXCullMode>(GX::State().cullMode);
}

void C_MTXOrtho(Mtx44 m, float t, float b, float l, float r, float n, float f)
{
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            m[i][j] = 0.0f;
    // Maps l..r to -1..1, and b..t likewise. With l = 0 and r = 640 the scale is 0.003125 and the
    // offset -1, so x = 640 lands on 1. The two bounds of each pair must differ.
    m[0][0] = 2.0f / (r - l);
    m[0][3] = -(r + l) / (r - l);
    m[1][1] = 2.0f / (t - b);
    m[1][3] = -(t + b) / (t - b);
    // Depth runs from -1 at the near plane to 0 at the far one. With n = 1 and f = 101 the terms
    // are -0.01 and -1.01, so z = -1 gives -1 and z = -101 gives 0.
    m[2][2] = -1.0f / (f - n);
    m[2][3] = -f / (f - n);
    m[3][3] = 1.0f;
}

void GXSetCullMode(GXCullMode mode)
{
    GX::StateForChange().cullMode = mode;
}

void GXSetLineWidth(uint8_t width, int texOffsets)
{
    // Widths come in sixths, so 12 is stored as 2.0; point sizes below work the same way.
    GX::StateForChange().lineWidth = width / 6.0f;
    if (texOffsets != 0)
        GX::ReportOnce("GX: texture offsets of lines are not drawn on the host");
}

void GXSetPointSize(uint8_t size, int texOffsets)
{
    GX::StateForChange().pointSize = size / 6.0f;
    if (texOffsets != 0)
        GX::ReportOnce("GX: texture offsets of points are not drawn on the host");
}

void GXSetCoPlanar(bool enable)
{
    // While this is set, DrawDecoded does not note new depth planes, so the plane of the last
    // ordinary triangle stays the reference.
    GX::StateForChange().config.coPlanar = enable ? 1 : 0;
}

void GXSetZScaleOffset(float scale, float offset)
{
    GX::Pipe& p = GX::StateForChange();
    p.zScale = scale;
    p.zOffset = offset;
}

void GXSetNumTexGens(uint8_t count)
{
    GX::StateForChange().config.numTexGens = count > 8 ? 8 : count;
}

void GXSetTexCoordGen(GXTexCoordID dst, GXTexGenType type, GXTexGenSrc src, uint32_t mtx)
{
    GXSetTexCoordGen2(dst, type, src, mtx, false, GX_PTIDENTITY);
}

void GXSetTexCoordGen2(GXTexCoordID dst, GXTexGenType type, GXTexGenSrc src, uint32_t mtx, bool normalize,
                       uint32_t postMtx)
{
    if (dst >= GX_MAX_TEXCOORD)
        return;
    GX::Pipe& p = GX::StateForChange();
    if (type >= GX_TG_BUMP0 && type <= GX_TG_BUMP0 + 7)
        GX::ReportOnce("GX: emboss bump coordinates are drawn without their light offset");
    // The generator is stored even after the bump report above, so drawing goes on without the
    // offset. The last field records just whether a post-transform matrix applies; its row is kept
    // in texGenPost.
    p.config.texGen[dst] = GX::TexGenConfig{static_cast<uint8_t>(type), static_cast<uint8_t>(src),
                                            static_cast<uint8_t>(normalize), postMtx != GX_PTIDENTITY};
    p.texGenMtx[dst] = static_cast<uint8_t>(mtx);
    p.texGenPost[dst] = static_cast<uint8_t>(postMtx);
}

void GXSetTexCoordScaleManually(GXTexCoordID, bool enable, uint16_t, uint16_t)
{
    if (enable)
        GX::ReportOnce("GX: manual texture-coordinate scales are not used on the host");
}

void GXSetNumChans(uint8_t count)
{
    GX::StateForChange().config.numChans = count > 2 ? 2 : count;
}

void GXSetChanCtrl(GXChannelID chan, bool enable, GXColorSrc ambSrc, GXColorSrc matSrc, uint32_t lightMask,
                   GXDiffuseFn diffFn, GXAttnFn attnFn)
{
    GX::ChanConfig* chans[2];
    if (!GX::ChannelsOf(chan, chans))
        return;
    // A combined channel gives colour and alpha the same settings; for a single one the second
    // entry is null and skipped. The light mask keeps its low eight bits, one per light slot.
    for (GX::ChanConfig* c : chans)
    {
        if (c)
            *c = GX::ChanConfig{static_cast<uint8_t>(enable), static_cast<uint8_t>(ambSrc),
                                static_cast<uint8_t>(matSrc), static_cast<uint8_t>(lightMask),
                                static_cast<uint8_t>(diffFn), static_cast<uint8_t>(attnFn)};
    }
}

void GXSetChanAmbColor(GXChannelID chan, GXColor color)
{
    GX::SetChannelColor(chan, color, GX::StateForChange().chanAmb);
}

void GXSetChanMatColor(GXChannelID chan, GXColor color)
{
    GX::SetChannelColor(chan, color, GX::StateForChange().chanMat);
}

// The GXInitLight functions fill the caller's object alone. The pipe sees the values when
// GXLoadLightObjImm copies them, so later changes need another load.
void GXInitLightColor(GXLightObj* light, GXColor color)
{
    light->color = color;
}

void GXInitLightPos(GXLightObj* light, float x, float y, float z)
{
    light->px = x;
    light->py = y;
    light->pz = z;
}

void GXInitLightDir(GXLightObj* light, float nx, float ny, float nz)
{
    // The hardware keeps the direction towards which the light shines, negated.
    light->nx = -nx;
    light->ny = -ny;
    light->nz = -nz;
}

void GXInitSpecularDir(GXLightObj* light, float nx, float ny, float nz)
{
    // A specular light sits far away opposite its direction; its half-angle
    // vector lies between that direction and the viewer's (0, 0, 1).
    const float hx = -nx, hy = -ny, hz = 1.0f - nz;
    const float len = std::sqrt(hx * hx + hy * hy + hz * hz);
    // A direction of (0, 0, 1) cancels against the viewer's and leaves no half-angle, so the
    // vector stays zero instead of dividing by zero. A direction of (0, 0, -1) gives (0, 0, 2),
    // normalised to (0, 0, 1).
    const float inv = len > 0.0f ? 1.0f / len : 0.0f;
    light->nx = hx * inv;
    light->ny = hy * inv;
    light->nz = hz * inv;
    // This overwrites the position too, so a later GXInitLightPos or GXInitLightDir would undo
    // part of the specular set-up.
    light->px = -nx * 1.0e18f;
    light->py = -ny * 1.0e18f;
    light->pz = -nz * 1.0e18f;
}

void GXInitLightAttn(GXLightObj* light, float a0, float a1, float a2, float k0, float k1, float k2)
{
    GXInitLightAttnA(light, a0, a1, a2);
    GXInitLightAttnK(light, k0, k1, k2);
}

void GXInitLightAttnA(GXLightObj* light, float a0, float a1, float a2)
{
    light->a0 = a0;
    light->a1 = a1;
    light->a2 = a2;
}

void GXInitLightAttnK(GXLightObj* light, float k0, float k1, float k2)
{
    light->k0 = k0;
    light->k1 = k1;
    light->k2 = k2;
}

void GXInitLightSpot(GXLightObj* light, float cutoffDegrees, GXSpotFn fn)
{
    // At a cutoff of 0 the cosine is 1 and the divisors below vanish, so the spot is switched off,
    // which leaves the constant factor 1.
    if (cutoffDegrees <= 0.0f || cutoffDegrees > 90.0f)
        fn = GX_SP_OFF;
    const float cr = std::cos(cutoffDegrees * 3.14159265358979f / 180.0f);
    // The factor is a0 + a1 c + a2 c * c, with c the cosine of the angle from the light's axis and
    // cr its value at the cutoff. For GX_SP_COS at 60 degrees cr is 0.5, giving a0 = -1 and a1 =
    // 2: 1 on the axis and 0 at the edge.
    float a0 = 1.0f, a1 = 0.0f, a2 = 0.0f;
    const float d = (1.0f - cr) * (1.0f - cr);
    switch (fn)
    {
    case GX_SP_FLAT:
        a0 = -1000.0f * cr;
        a1 = 1000.0f;
        break;
    case GX_SP_COS:
        a0 = -cr / (1.0f - cr);
        a1 = 1.0f / (1.0f - cr);
        break;
    case GX_SP_COS2:
        a0 = 0.0f;
        a1 = -cr / (1.0f - cr);
        a2 = 1.0f / (1.0f - cr);
        break;
    case GX_SP_SHARP:
        a0 = cr * (cr - 2.0f) / d;
        a1 = 2.0f / d;
        a2 = -1.0f / d;
        break;
    case GX_SP_RING1:
        // This is a parabola with zeros on the axis and at the cutoff and its peak of 1 halfway
        // between. With cr = 0.5 the terms are -8, 24 and -16, and c = 0.75 gives 1.
        a0 = -4.0f * cr / d;
        a1 = 4.0f * (1.0f + cr) / d;
        a2 = -4.0f / d;
        break;
    case GX_SP_RING2:
        a0 = 1.0f - 2.0f * cr * cr / d;
        a1 = 4.0f * cr / d;
        a2 = -2.0f / d;
        break;
    default:
        break;
    }
    GXInitLightAttnA(light, a0, a1, a2);
}

void GXInitLightDistAttn(GXLightObj* light, float refDistance, float refBrightness, GXDistAttnFn fn)
{
    if (refDistance < 0.0f || refBrightness <= 0.0f || refBrightness >= 1.0f)
        fn = GX_DA_OFF;
    // Brightness is divided by k0 + k1 d + k2 d * d, and each curve is solved to reach
    // refBrightness at refDistance. For 0.5 at 100, gentle gives k1 = 0.01 and steep k2 = 0.0001;
    // both make the divisor 2 there.
    float k0 = 1.0f, k1 = 0.0f, k2 = 0.0f;
    const float b = refBrightness, dist = refDistance;
    switch (fn)
    {
    case GX_DA_GENTLE:
        k1 = (1.0f - b) / (b * dist);
        break;
    case GX_DA_MEDIUM:
        k1 = 0.5f * (1.0f - b) / (b * dist);
        k2 = 0.5f * (1.0f - b) / (b * dist * dist);
        break;
    case GX_DA_STEEP:
        k2 = (1.0f - b) / (b * dist * dist);
        break;
    default:
        break;
    }
    GXInitLightAttnK(light, k0, k1, k2);
}

void GXLoadLightObjImm(const GXLightObj* light, GXLightID id)
{
    const int i = GX::LightIndex(id);
    // An invalid id or a null light leaves every slot as it was.
    if (i < 0 || !light)
        return;
    GX::LightState& l = GX::StateForChange().lights[i];
    const GXColor c = light->color;
    const float color[4] = {c.r / 255.0f, c.g / 255.0f, c.b / 255.0f, c.a / 255.0f};
    std::memcpy(l.color, color, sizeof color);
    const float pos[3] = {light->px, light->py, light->pz};
    const float dir[3] = {light->nx, light->ny, light->nz};
    const float a[3] = {light->a0, light->a1, light->a2};
    const float k[3] = {light->k0, light->k1, light->k2};
    std::memcpy(l.pos, pos, sizeof pos);
    std::memcpy(l.dir, dir, sizeof dir);
    std::memcpy(l.a, a, sizeof a);
    std::memcpy(l.k, k, sizeof k);
}

void GXLoadLightObjIndx(uint32_t index, GXLightID id)
{
    // The light array holds GXLightObj records, 64 bytes apart.
    const uint8_t* base = GX::ArrayBase(GX_LIGHT_ARRAY);
    if (!base)
    {
        GX::ReportOnce("GX: a light was loaded by index without a light array");
        return;
    }
    // The record is read in the host's own form, without the byte swapping vertex arrays get, and
    // the stride given to GXSetArray plays no part.
    GXLoadLightObjImm(reinterpret_cast<const GXLightObj*>(base + static_cast<size_t>(index) * sizeof(GXLightObj)), id);
}
