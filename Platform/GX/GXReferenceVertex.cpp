// The CPU reference's vertex stage: matrix memory transforms, texture-coordinate
// generation and the two colour channels with their hardware lights.
#include "Platform/GX/GXReference.h"
#include "Platform/GX/GXTevMath.h"

#include <cmath>
#include <cstring>

namespace GX {
namespace {

// Turns one raw vertex into a clip position, lit colours and generated texture coordinates on the
// CPU. ProcessVertex picks the position matrix row once and uses it for both position and normal,
// then projects, lights in view space and runs the generators last. That order matters: SRTG
// generators read the finished, quantised colours, and bump generators copy a coordinate already
// stored in the same output. ClipPosition goes through the same helpers for the first steps, so
// both give the same position. No state is kept between vertices; it all comes in through the
// Pipe.
struct RefVec3
{
    float x, y, z;
};

float Dot3(const RefVec3& a, const RefVec3& b)
{
    return a.x * b.x + a.y * b.y + a.z * b.z;
}

// Reads three consecutive rows starting at `row` without a bounds check, so callers must pass a
// row that has been through MatrixRow.
RefVec3 RowTimes(const float (*rows)[4], int row, const float v[4])
{
    RefVec3 r;
    r.x = rows[row][0] * v[0] + rows[row][1] * v[1] + rows[row][2] * v[2] + rows[row][3] * v[3];
    r.y = rows[row + 1][0] * v[0] + rows[row + 1][1] * v[1] + rows[row + 1][2] * v[2] + rows[row + 1][3] * v[3];
    r.z = rows[row + 2][0] * v[0] + rows[row + 2][1] * v[1] + rows[row + 2][2] * v[2] + rows[row + 2][3] * v[3];
    return r;
}

// A matrix's first row, clamped so that its three rows lie in the memory.
int MatrixRow(int row, int rows)
{
    // In a memory of 64 rows the last valid start is 61: an index of 63 becomes 61 and reads rows
    // 61 to 63.
    return std::clamp(row, 0, rows - 3);
}

// Called twice per channel, once for colour and once for alpha, because each has its own
// ChanConfig. The results are written from out[0] on even for alpha, so the caller passes a
// pointer already advanced to the fourth component.
void LightChannel(const Pipe& pipe, const ChanConfig& ch, int reg, const uint8_t* vtxColor, const RefVec3& pos,
                  const RefVec3& nrm, bool alpha, float* out, float* tie)
{
    // out: three colour components, or one alpha, 0..255 after quantisation;
    // tie: the same rounded the other way where a component lies within
    // kColorTie of the middle between two steps.
    const int first = alpha ? 3 : 0, count = alpha ? 1 : 3;
    const GXColor& matReg = pipe.chanMat[reg];
    const GXColor& ambReg = pipe.chanAmb[reg];
    const uint8_t matRegC[4] = {matReg.r, matReg.g, matReg.b, matReg.a};
    const uint8_t ambRegC[4] = {ambReg.r, ambReg.g, ambReg.b, ambReg.a};
    const uint8_t* mat = ch.matSrc == GX_SRC_VTX ? vtxColor : matRegC;
    // With lighting disabled these ones remain, and the material colour comes out unchanged.
    float lit[4] = {1, 1, 1, 1};
    if (ch.enable)
    {
        const uint8_t* amb = ch.ambSrc == GX_SRC_VTX ? vtxColor : ambRegC;
        for (int i = first; i < first + count; ++i)
            lit[i] = amb[i] / 255.0f;
        for (int l = 0; l < 8; ++l)
        {
            if (!(ch.lightMask & (1 << l)))
                continue;
            const LightState& light = pipe.lights[l];
            RefVec3 toLight{light.pos[0] - pos.x, light.pos[1] - pos.y, light.pos[2] - pos.z};
            const float dist = std::sqrt(Dot3(toLight, toLight));
            // A light exactly at the vertex gives a zero direction instead of a division by zero;
            // its N.L is then 0.
            const float inv = dist > 0.0f ? 1.0f / dist : 0.0f;
            const RefVec3 ldir{toLight.x * inv, toLight.y * inv, toLight.z * inv};
            const float ndotl = Dot3(nrm, ldir);
            float diff = 1.0f;
            if (ch.diffFn == GX_DF_SIGN)
                diff = ndotl;
            else if (ch.diffFn == GX_DF_CLAMP)
                diff = std::max(0.0f, ndotl);
            const RefVec3 dir{light.dir[0], light.dir[1], light.dir[2]};
            float att = 1.0f;
            if (ch.attnFn == GX_AF_SPOT)
                att = LightAttenuation(light, Dot3(ldir, dir), dist);
            else if (ch.attnFn == GX_AF_SPEC)
            {
                // The specular case passes the half-angle cosine as both the angle and the
                // distance, so the distance polynomial is evaluated in the cosine too. Surfaces
                // facing away from the light get nothing.
                const float h = std::max(0.0f, Dot3(nrm, dir));
                att = ndotl > 0.0f ? LightAttenuation(light, h, h) : 0.0f;
            }
            // The sum is left unclamped while lights accumulate, since a signed diffuse term may
            // subtract from what other lights added. The clamp to 0..1 comes once, after the last
            // light.
            for (int i = first; i < first + count; ++i)
                lit[i] += att * diff * light.color[i];
        }
    }
    for (int i = first; i < first + count; ++i)
    {
        const float v = mat[i] / 255.0f * std::clamp(lit[i], 0.0f, 1.0f);
        const float scaled = v * 255.0f + 0.5f;
        out[i - first] = std::floor(scaled);
        const float above = scaled - out[i - first]; // 0.5 from the middle at most
        // A fraction near 0 or 1 means the unrounded value was close to a half step. For example
        // 99.502 gives scaled 100.002, so out is 100 and the fraction 0.002 is below 1/256, which
        // makes the tie value 99.
        const float other = above < Reference::kColorTie      ? out[i - first] - 1.0f
                            : above > 1 - Reference::kColorTie ? out[i - first] + 1.0f
                                                             : out[i - first];
        tie[i - first] = std::clamp(other, 0.0f, 255.0f);
    }
}

// The row of the position matrix a vertex is transformed by.
int PositionMatrixRow(const Pipe& pipe, const VertexLayout& l, const uint8_t* vertex)
{
    return MatrixRow(l.attrMask & (1u << GX_VA_PNMTXIDX) ? vertex[l.mtxIdx] : pipe.currentPnMtx, kPosMtxRows);
}

RefVec3 ViewPosition(const Pipe& pipe, const VertexLayout& l, const uint8_t* vertex, int row)
{
    float pos[4] = {0, 0, 0, 1.0f};
    std::memcpy(pos, vertex + l.pos, sizeof(float) * 3);
    return RowTimes(pipe.posMtx, row, pos);
}

void Project(const Pipe& pipe, const RefVec3& view, float clip[4])
{
    const float v4[4] = {view.x, view.y, view.z, 1.0f};
    for (int r = 0; r < 4; ++r)
        clip[r] = pipe.proj[r][0] * v4[0] + pipe.proj[r][1] * v4[1] + pipe.proj[r][2] * v4[2] + pipe.proj[r][3];
}

} // namespace

void Reference::ClipPosition(const Pipe& pipe, const VertexLayout& layout, const uint8_t* vertex, float clip[4])
{
    Project(pipe, ViewPosition(pipe, layout, vertex, PositionMatrixRow(pipe, layout, vertex)), clip);
}

Reference::Vertex Reference::ProcessVertex(const Pipe& pipe, const VertexLayout& l, const uint8_t* vertex)
{
    Vertex out{};
    const Config& c = pipe.config;
    auto floats = [&](int offset, int i) {
        float f;
        std::memcpy(&f, vertex + offset + 4 * i, 4);
        return f;
    };
    const int pn = PositionMatrixRow(pipe, l, vertex);
    const RefVec3 view = ViewPosition(pipe, l, vertex, pn);

    float model[3][4] = {{0, 0, 1, 1}, {0, 0, 0, 1}, {0, 0, 0, 1}}; // normal, binormal, tangent
    RefVec3 nrm{0, 0, 1};
    if (l.nrm >= 0)
    {
        for (int v = 0; v < (l.nbt ? 3 : 1); ++v)
        {
            for (int i = 0; i < 3; ++i)
                model[v][i] = floats(l.nrm, 3 * v + i);
        }
        // The normal memory is shorter than the position memory, so a position row that is valid
        // there may still have to be pulled back here. The transformed normal is not renormalised,
        // so a scaling matrix also scales the diffuse term.
        const int nr = std::clamp(pn, 0, kNrmMtxRows - 3);
        const float* n = model[0];
        nrm = RefVec3{pipe.nrmMtx[nr][0] * n[0] + pipe.nrmMtx[nr][1] * n[1] + pipe.nrmMtx[nr][2] * n[2],
                      pipe.nrmMtx[nr + 1][0] * n[0] + pipe.nrmMtx[nr + 1][1] * n[1] + pipe.nrmMtx[nr + 1][2] * n[2],
                      pipe.nrmMtx[nr + 2][0] * n[0] + pipe.nrmMtx[nr + 2][1] * n[1] + pipe.nrmMtx[nr + 2][2] * n[2]};
    }

    Project(pipe, view, out.clip);

    // Colour channels: colour 0/1 from chan[0]/[1], alpha 0/1 from chan[2]/[3].
    for (int ch = 0; ch < 2; ++ch)
    {
        // A channel that is not enabled by the count keeps the zeros from the initialisation of
        // `out`.
        if (ch >= c.numChans)
            continue;
        uint8_t vtx[4] = {255, 255, 255, 255};
        if (l.clr[ch] >= 0)
            std::memcpy(vtx, vertex + l.clr[ch], 4);
        LightChannel(pipe, c.chan[ch], ch, vtx, view, nrm, false, out.color[ch], out.colorTie[ch]);
        LightChannel(pipe, c.chan[2 + ch], ch, vtx, view, nrm, true, out.color[ch] + 3, out.colorTie[ch] + 3);
    }

    for (int g = 0; g < c.numTexGens; ++g)
    {
        const TexGenConfig& tg = c.texGen[g];
        float* t = out.tex[g];
        if (tg.type == GX_TG_SRTG)
        {
            const int ch = tg.src == GX_TG_COLOR1 ? 1 : 0;
            t[0] = out.color[ch][0] / 255.0f;
            t[1] = out.color[ch][1] / 255.0f;
            t[2] = 1.0f;
            continue;
        }
        if (tg.type >= GX_TG_BUMP0)
        {
            // Emboss coordinates: the source coordinate without its light offset.
            const int src = BumpTexGenSource(tg, g);
            // This copies the coordinate as it stands now, so a source generator has to come
            // earlier in this loop.
            std::memcpy(t, out.tex[src], sizeof(float) * 3);
            continue;
        }
        // Texture coordinates fill only the first two entries; the third stays 1, and so does the
        // fourth for every source.
        float in[4] = {0, 0, 1, 1};
        if (tg.src == GX_TG_POS)
            std::memcpy(in, vertex + l.pos, sizeof(float) * 3);
        else if (tg.src >= GX_TG_NRM && tg.src <= GX_TG_TANGENT)
            std::memcpy(in, model[tg.src - GX_TG_NRM], sizeof(float) * 3);
        else if (tg.src >= GX_TG_TEX0 && tg.src <= GX_TG_TEX7 && l.tex[tg.src - GX_TG_TEX0] >= 0)
        {
            in[0] = floats(l.tex[tg.src - GX_TG_TEX0], 0);
            in[1] = floats(l.tex[tg.src - GX_TG_TEX0], 1);
        }
        const int idxAttr = GX_VA_TEX0MTXIDX + g;
        // The index block holds the position index in its first byte and the texture matrix
        // indices from byte 4 on: generator 0 reads byte 4, generator 3 byte 7.
        const int row = MatrixRow(l.attrMask & (1u << idxAttr) ? vertex[l.mtxIdx + 3 + idxAttr] : pipe.texGenMtx[g],
                                  kPosMtxRows);
        RefVec3 r = RowTimes(pipe.posMtx, row, in);
        // Set before normalisation, so the 1 takes part in the length, just as in the generated
        // shader.
        if (tg.type == GX_TG_MTX2x4)
            r.z = 1.0f;
        if (tg.normalize)
        {
            const float len = std::sqrt(Dot3(r, r));
            const float inv = len > 0.0f ? 1.0f / len : 0.0f;
            r = RefVec3{r.x * inv, r.y * inv, r.z * inv};
        }
        if (tg.post)
        {
            const float rv[4] = {r.x, r.y, r.z, 1.0f};
            // texGenPost counts from GX_PTTEXMTX0, so the base is subtracted before the row is
            // clamped to the post memory.
            r = RowTimes(pipe.postMtx, MatrixRow(pipe.texGenPost[g] - GX_PTTEXMTX0, kPostMtxRows), rv);
        }
        t[0] = r.x;
        t[1] = r.y;
        t[2] = r.z;
    }
    return out;
}

} // namespace GX
