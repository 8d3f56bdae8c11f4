// Fitting of compressed-texture end colours. The error of every candidate is
// measured on the colours the decoder (Platform/GX/TexDecode) makes of it, so the
// encoder and the decoder cannot disagree about the blend.
#include "Tools/Texture/CmprEncoder.h"

#include "Platform/GX/TexDecode.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace Tools {

namespace {

struct CmprColour
{
    float c[3];
};

// The block's texels and which of them are transparent.
struct CmprTexels
{
    CmprColour colour[16];
    bool transparent[16];
    bool anyTransparent = false;
};

// A candidate encoding and its error.
struct CmprChoice
{
    uint16_t v0 = 0;
    uint16_t v1 = 0;
    uint8_t index[16] = {};
    uint64_t error = UINT64_MAX;
};

uint16_t CmprPackRgb565(const float c[3])
{
    auto narrow = [](float v, int top) {
        const float scaled = std::round(std::clamp(v, 0.0f, 255.0f) * float(top) / 255.0f);
        return static_cast<uint32_t>(scaled);
    };
    return static_cast<uint16_t>(narrow(c[0], 31) << 11 | narrow(c[1], 63) << 5 | narrow(c[2], 31));
}

// Error of the end colours v0, v1 (stored in this order) and the best index per
// texel. Four-colour form when v0 > v1; transparent texels need the other form.
void CmprEvaluate(const CmprTexels& texels, uint16_t v0, uint16_t v1, CmprChoice& best)
{
    const bool fourColours = v0 > v1;
    if (fourColours && texels.anyTransparent)
        return;
    uint8_t colours[4][4];
    GX::CmprColours(v0, v1, colours);
    const int usable = fourColours ? 4 : 3;
    CmprChoice choice{v0, v1, {}, 0};
    for (int t = 0; t < 16; ++t)
    {
        if (texels.transparent[t])
        {
            choice.index[t] = 3;
            continue;
        }
        uint64_t bestError = UINT64_MAX;
        for (int i = 0; i < usable; ++i)
        {
            uint64_t error = 0;
            for (int c = 0; c < 3; ++c)
            {
                const float d = float(colours[i][c]) - texels.colour[t].c[c];
                error += static_cast<uint64_t>(d * d);
            }
            if (error < bestError)
            {
                bestError = error;
                choice.index[t] = static_cast<uint8_t>(i);
            }
        }
        choice.error += bestError;
        if (choice.error >= best.error)
            return;
    }
    best = choice;
}

// Tries the end colours a and b in the order the form needs (four colours: the
// larger first; three: the smaller first).
void CmprTry(const CmprTexels& texels, uint16_t a, uint16_t b, bool fourColours, CmprChoice& best)
{
    if (fourColours)
        CmprEvaluate(texels, std::max(a, b), std::min(a, b), best);
    else
        CmprEvaluate(texels, std::min(a, b), std::max(a, b), best);
}

// Least-squares end colours for the indices of `choice`: each texel is modelled
// as w * c0 + (1 - w) * c1 with the weight its index gives.
bool CmprRefit(const CmprTexels& texels, const CmprChoice& choice, float c0[3], float c1[3])
{
    const bool fourColours = choice.v0 > choice.v1;
    const float weights4[4] = {1.0f, 0.0f, 5.0f / 8.0f, 3.0f / 8.0f};
    const float weights3[4] = {1.0f, 0.0f, 0.5f, 0.0f};
    const float* weight = fourColours ? weights4 : weights3;
    float aa = 0, ab = 0, bb = 0, ax[3] = {}, bx[3] = {};
    for (int t = 0; t < 16; ++t)
    {
        if (texels.transparent[t])
            continue;
        const float a = weight[choice.index[t]];
        const float b = 1.0f - a;
        aa += a * a;
        ab += a * b;
        bb += b * b;
        for (int c = 0; c < 3; ++c)
        {
            ax[c] += a * texels.colour[t].c[c];
            bx[c] += b * texels.colour[t].c[c];
        }
    }
    const float det = aa * bb - ab * ab;
    if (std::fabs(det) < 1e-6f)
        return false;
    for (int c = 0; c < 3; ++c)
    {
        c0[c] = (bb * ax[c] - ab * bx[c]) / det;
        c1[c] = (aa * bx[c] - ab * ax[c]) / det;
    }
    return true;
}

// End colours at the extremes of the colours' principal axis.
void CmprPrincipalEnds(const CmprTexels& texels, float lo[3], float hi[3])
{
    float mean[3] = {};
    int n = 0;
    for (int t = 0; t < 16; ++t)
    {
        if (texels.transparent[t])
            continue;
        for (int c = 0; c < 3; ++c)
            mean[c] += texels.colour[t].c[c];
        ++n;
    }
    for (float& m : mean)
        m /= float(n);
    float cov[3][3] = {};
    for (int t = 0; t < 16; ++t)
    {
        if (texels.transparent[t])
            continue;
        float d[3];
        for (int c = 0; c < 3; ++c)
            d[c] = texels.colour[t].c[c] - mean[c];
        for (int i = 0; i < 3; ++i)
        {
            for (int j = 0; j < 3; ++j)
                cov[i][j] += d[i] * d[j];
        }
    }
    // Power iteration from the luminance direction.
    float axis[3] = {0.3f, 0.6f, 0.1f};
    for (int iteration = 0; iteration < 8; ++iteration)
    {
        float next[3] = {};
        for (int i = 0; i < 3; ++i)
        {
            for (int j = 0; j < 3; ++j)
                next[i] += cov[i][j] * axis[j];
        }
        const float length = std::sqrt(next[0] * next[0] + next[1] * next[1] + next[2] * next[2]);
        if (length < 1e-6f)
            break;
        for (int i = 0; i < 3; ++i)
            axis[i] = next[i] / length;
    }
    float minProj = INFINITY, maxProj = -INFINITY;
    for (int t = 0; t < 16; ++t)
    {
        if (texels.transparent[t])
            continue;
        float p = 0;
        for (int c = 0; c < 3; ++c)
            p += (texels.colour[t].c[c] - mean[c]) * axis[c];
        minProj = std::min(minProj, p);
        maxProj = std::max(maxProj, p);
    }
    for (int c = 0; c < 3; ++c)
    {
        lo[c] = mean[c] + minProj * axis[c];
        hi[c] = mean[c] + maxProj * axis[c];
    }
}

// Nudges each channel of each end colour by one step while that lowers the error.
void CmprNudge(const CmprTexels& texels, bool fourColours, CmprChoice& best)
{
    static const uint16_t kSteps[] = {1 << 11, 1 << 5, 1};      // one step of red, green, blue
    static const uint16_t kMasks[] = {0xF800, 0x07E0, 0x001F}; // their fields
    for (bool improved = true; improved;)
    {
        improved = false;
        for (int end = 0; end < 2; ++end)
        {
            for (int c = 0; c < 3; ++c)
            {
                for (int sign : {1, -1})
                {
                    uint16_t ends[2] = {best.v0, best.v1};
                    const int field = ends[end] & kMasks[c];
                    const int moved = field + sign * kSteps[c];
                    if (moved < 0 || moved > kMasks[c])
                        continue;
                    ends[end] = static_cast<uint16_t>((ends[end] & ~kMasks[c]) | moved);
                    const uint64_t before = best.error;
                    CmprTry(texels, ends[0], ends[1], fourColours, best);
                    improved |= best.error < before;
                }
            }
        }
    }
}

} // namespace

void EncodeCmprBlock(const uint8_t texels[16][4], uint8_t out[8])
{
    CmprTexels block;
    int opaque = 0;
    for (int t = 0; t < 16; ++t)
    {
        block.transparent[t] = texels[t][3] < 128;
        block.anyTransparent |= block.transparent[t];
        opaque += !block.transparent[t];
        for (int c = 0; c < 3; ++c)
            block.colour[t].c[c] = texels[t][c];
    }

    CmprChoice best;
    if (opaque == 0)
    {
        best.error = 0;
        std::memset(best.index, 3, sizeof best.index);
    }
    else
    {
        float lo[3], hi[3];
        CmprPrincipalEnds(block, lo, hi);
        for (bool fourColours : {true, false})
        {
            if (fourColours && block.anyTransparent)
                continue;
            CmprChoice formBest;
            uint16_t a = CmprPackRgb565(hi), b = CmprPackRgb565(lo);
            CmprTry(block, a, b, fourColours, formBest);
            CmprTry(block, a, a, fourColours, formBest); // a flat block
            for (int round = 0; round < 3 && formBest.error > 0 && formBest.error != UINT64_MAX; ++round)
            {
                float c0[3], c1[3];
                if (!CmprRefit(block, formBest, c0, c1))
                    break;
                CmprTry(block, CmprPackRgb565(c0), CmprPackRgb565(c1), fourColours, formBest);
            }
            if (formBest.error != UINT64_MAX && formBest.error > 0)
                CmprNudge(block, fourColours, formBest);
            if (formBest.error < best.error)
                best = formBest;
        }
    }

    out[0] = static_cast<uint8_t>(best.v0 >> 8);
    out[1] = static_cast<uint8_t>(best.v0);
    out[2] = static_cast<uint8_t>(best.v1 >> 8);
    out[3] = static_cast<uint8_t>(best.v1);
    for (int y = 0; y < 4; ++y)
    {
        out[4 + y] = static_cast<uint8_t>(best.index[y * 4] << 6 | best.index[y * 4 + 1] << 4 |
                                          best.index[y * 4 + 2] << 2 | best.index[y * 4 + 3]);
    }
}

} // namespace Tools
