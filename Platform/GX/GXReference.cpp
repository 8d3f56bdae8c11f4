// The CPU reference's primitives, rasteriser, pixel stage (combiners, indirect
// stages, alpha compare, fog, depth, blending) and copies.
#include "Platform/GX/GXReference.h"
#include "Platform/GX/GXTevMath.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace GX {

// Texture sampling with GL's conventions (texel centres at half-integers).
struct ReferenceSampler
{
    // Brings a texel index outside a level back into 0..size - 1. With size 4, index -1 becomes 3
    // under repeat and 0 under mirror, and index 5 becomes 1 under repeat and 2 under mirror.
    // Other modes hold the index at the nearest edge texel.
    static int Wrap(int i, int size, int mode)
    {
        // The remainder of a negative number is negative or zero in C++, so size is added and the
        // remainder taken again. Without that, -1 % 4 would stay -1 and index in front of the
        // level.
        if (mode == GX_REPEAT)
            return ((i % size) + size) % size;
        if (mode == GX_MIRROR)
        {
            const int period = 2 * size;
            int m = ((i % period) + period) % period;
            return m < size ? m : period - 1 - m;
        }
        return std::clamp(i, 0, size - 1);
    }

    // Both indices are wrapped before the byte offset is formed, so a caller may pass neighbours
    // past the edge, as Level does with x0 + 1. The level must hold w * h texels of four bytes,
    // row by row; the result stays in 0..255 as floats.
    static void Texel(const std::vector<uint8_t>& level, int w, int h, int x, int y, const GXTexObj& obj, float* out)
    {
        const uint8_t* t = &level[(size_t(Wrap(y, h, obj.wrapT)) * w + Wrap(x, w, obj.wrapS)) * 4];
        for (int c = 0; c < 4; ++c)
            out[c] = t[c];
    }

    // The texel a coordinate falls in (in texels): far outside every texture
    // it stays far outside, and one that is no number reads texel 0.
    static int TexelAt(float x) { return ClampToInt(std::floor(x), -(1 << 24), 1 << 24, 0); }

    // Samples one level at u and v, where 1.0 is the full width or height of that level. The same
    // pair therefore fits a mip level or a frame-buffer copy of any size.
    static void Level(const std::vector<uint8_t>& level, int w, int h, float u, float v, bool linear,
                      const GXTexObj& obj, float* out)
    {
        const float x = u * w, y = v * h;
        if (!linear)
        {
            Texel(level, w, h, TexelAt(x), TexelAt(y), obj, out);
            return;
        }
        // Bilinear with 8-bit weights, each of the three blends rounded.
        const float fx = x - 0.5f, fy = y - 0.5f;
        // With the half texel taken off, the floor names the upper left of the four surrounding
        // centres and the fraction is the weight of the next one. For x = 2.25, fx is 1.75, x0 is
        // 1 and wx is 192, so texel 2 counts 192/256.
        const int x0 = TexelAt(fx), y0 = TexelAt(fy);
        const int wx = ClampToInt(std::round((fx - x0) * 256.0f), 0, 256, 0);
        const int wy = ClampToInt(std::round((fy - y0) * 256.0f), 0, 256, 0);
        float t[4][4];
        Texel(level, w, h, x0, y0, obj, t[0]);
        Texel(level, w, h, x0 + 1, y0, obj, t[1]);
        Texel(level, w, h, x0, y0 + 1, obj, t[2]);
        Texel(level, w, h, x0 + 1, y0 + 1, obj, t[3]);
        // Adding 128, half of 256, rounds to nearest instead of down: blending 10 and 20 at weight
        // 64 gives (1920 + 1280 + 128) >> 8 = 13. Weights 0 and 256 return a and b exactly.
        auto blend = [](int a, int b, int weight) { return (a * (256 - weight) + b * weight + 128) >> 8; };
        for (int c = 0; c < 4; ++c)
        {
            const int top = blend(int(t[0][c]), int(t[1][c]), wx);
            const int bottom = blend(int(t[2][c]), int(t[3][c]), wx);
            out[c] = float(blend(top, bottom, wy));
        }
    }

    // RGBA 0..255 of `tex` at (u, v), with `rho` texels per pixel.
    static void Sample(const DecodedTexture& tex, const GXTexObj& obj, const Picture* copy, float u, float v,
                       float rho, int out[4])
    {
        // A frame-buffer copy is a single picture without mip levels, so rho plays no part there
        // and the magnification filter is used.
        float c[4] = {0, 0, 0, 0};
        if (copy)
            Level(copy->pixels, copy->width, copy->height, u, v, obj.magFilter != GX_NEAR, obj, c);
        else
        {
            const int levels = static_cast<int>(tex.levels.size());
            // One texel per pixel gives a level of detail of 0, four give 2, before the bias. A
            // rho of 0 has no logarithm; -100 stands in for it and selects the magnification
            // filter on the base level unless the bias outweighs it.
            float lod = (rho > 0.0f ? std::log2(rho) : -100.0f) + obj.lodBias;
            const bool mip = obj.minFilter >= GX_NEAR_MIP_NEAR && levels > 1;
            if (lod <= 0.0f || !mip)
            {
                const bool linear = lod <= 0.0f ? obj.magFilter != GX_NEAR
                                                : (obj.minFilter == GX_LINEAR || obj.minFilter == GX_LIN_MIP_NEAR ||
                                                   obj.minFilter == GX_LIN_MIP_LIN);
                Level(tex.levels[0], tex.width, tex.height, u, v, linear, obj, c);
            }
            else
            {
                // The upper limit is the smaller of the object's maxLod and the last decoded
                // level, since an object may allow more levels than the texture has.
                lod = std::clamp(lod, obj.minLod, std::min(obj.maxLod, float(levels - 1)));
                const bool linear = obj.minFilter == GX_LIN_MIP_NEAR || obj.minFilter == GX_LIN_MIP_LIN;
                const bool between = obj.minFilter == GX_NEAR_MIP_LIN || obj.minFilter == GX_LIN_MIP_LIN;
                auto sampleLevel = [&](int l, float* o) {
                    Level(tex.levels[l], MipLevelSideOf(tex.width, l), MipLevelSideOf(tex.height, l), u, v, linear,
                          obj, o);
                };
                // Filters that blend levels mix the two around lod: 1.25 takes level 1 plus a
                // quarter of the step to level 2, and at the last level both are the same. The
                // others take the nearest level with halves going down: 1.5 gives ceil(2.0) - 1 =
                // 1, while 1.6 gives 2.
                if (between)
                {
                    const int l0 = ClampToInt(std::floor(lod), 0, levels - 1, 0);
                    const int l1 = std::min(l0 + 1, levels - 1);
                    float a[4], b[4];
                    sampleLevel(l0, a);
                    sampleLevel(l1, b);
                    const float f = lod - l0;
                    for (int k = 0; k < 4; ++k)
                        c[k] = a[k] + (b[k] - a[k]) * f;
                }
                else
                    sampleLevel(ClampToInt(std::ceil(lod + 0.5f) - 1.0f, 0, levels - 1, 0), c);
            }
        }
        for (int k = 0; k < 4; ++k)
            out[k] = ClampToInt(std::floor(c[k] + 0.5f), 0, 255, 0);
    }

    // Each level halves the side, but never below one texel: an 8 x 2 texture is 2 x 1 at level 2,
    // where a plain shift would give a height of 0.
    static int MipLevelSideOf(int size, int level)
    {
        const int side = size >> level;
        return side > 0 ? side : 1;
    }
};

namespace {

// The combiner's registers while one pixel is shaded. They are ints because a stage may leave
// values outside 0..255 for the next one, such as -1024..1023 from a compare without clamping.
// ColorInput and AlphaInput index them straight from the argument codes, so the order of the rows
// matters.
struct RefRegs
{
    int c[4][4]; // PREV, REG0..2: r, g, b, a
};

// Returns the constant input of one colour channel: a fixed ratio for the low selectors, otherwise
// a value from the constant colour registers.
int SelectKonstColor(const Pipe& p, int sel, int comp)
{
    if (sel < GX_TEV_KCSEL_K0)
        return KonstRatio(sel);
    // The low two bits name the register in both remaining ranges. Selectors from K0_R on count
    // registers first and channels second: six past K0_R is register 2, and 6 >> 2 = 1 picks its
    // green.
    const GXColor& k = p.kColor[sel & 3];
    const uint8_t kc[4] = {k.r, k.g, k.b, k.a};
    if (sel <= GX_TEV_KCSEL_K3)
        return kc[comp];
    return kc[(sel - GX_TEV_KCSEL_K0_R) >> 2]; // K0_R .. K3_A: one channel in all three
}

// Alpha has no selectors for a whole register, so everything above the ratios is one channel of
// one register, split up as in SelectKonstColor.
int SelectKonstAlpha(const Pipe& p, int sel)
{
    if (sel < GX_TEV_KASEL_K0_R)
        return KonstRatio(sel);
    const GXColor& k = p.kColor[sel & 3];
    const uint8_t kc[4] = {k.r, k.g, k.b, k.a};
    return kc[(sel - GX_TEV_KASEL_K0_R) >> 2];
}

int ColorInput(int arg, int comp, const RefRegs& r, const int tex[4], const int ras[4], int konst)
{
    // Register codes alternate between colour and alpha, so half the code is the row in r.c: C0
    // and A0 both lead to row 1. An alpha code gives the same value for all three channels, and a
    // code not listed here reads as 0.
    switch (arg)
    {
    case GX_CC_CPREV:
    case GX_CC_C0:
    case GX_CC_C1:
    case GX_CC_C2:
        return r.c[arg / 2][comp];
    case GX_CC_APREV:
    case GX_CC_A0:
    case GX_CC_A1:
    case GX_CC_A2:
        return r.c[arg / 2][3];
    case GX_CC_TEXC:
        return tex[comp];
    case GX_CC_TEXA:
        return tex[3];
    case GX_CC_RASC:
        return ras[comp];
    case GX_CC_RASA:
        return ras[3];
    case GX_CC_ONE:
        return 255;
    case GX_CC_HALF:
        return 128;
    case GX_CC_KONST:
        return konst;
    default:
        return 0;
    }
}

int AlphaInput(int arg, const RefRegs& r, const int tex[4], const int ras[4], int konst)
{
    // The alpha register codes follow each other without colour codes in between, so the code is
    // the row itself, not halved as in ColorInput.
    switch (arg)
    {
    case GX_CA_APREV:
    case GX_CA_A0:
    case GX_CA_A1:
    case GX_CA_A2:
        return r.c[arg][3];
    case GX_CA_TEXA:
        return tex[3];
    case GX_CA_RASA:
        return ras[3];
    case GX_CA_KONST:
        return konst;
    default:
        return 0;
    }
}

// The packed value a compare op compares: R8, GR16 or BGR24 of an input.
int CompareKey(int op, const int v[3])
{
    // Inputs are cut to 8 bits first, so a register holding -1 compares as 255. The low bit of op
    // tells equal from greater and is masked off, as the caller deals with it. Red is the lowest
    // byte: red 1 and green 2 give the GR16 key 2 * 256 + 1 = 513.
    const int r = v[0] & 255, g = v[1] & 255, b = v[2] & 255;
    switch (op & ~1)
    {
    case GX_TEV_COMP_R8_GT:
        return r;
    case GX_TEV_COMP_GR16_GT:
        return (g << 8) | r;
    default:
        return (b << 16) | (g << 8) | r;
    }
}

// Serves both the alpha test and the depth test. The incoming value is a and the reference or
// stored value is b, so GX_LESS passes what is nearer than the stored depth.
bool Compare(int func, int a, int b)
{
    switch (func)
    {
    case GX_NEVER:
        return false;
    case GX_LESS:
        return a < b;
    case GX_EQUAL:
        return a == b;
    case GX_LEQUAL:
        return a <= b;
    case GX_GREATER:
        return a > b;
    case GX_NEQUAL:
        return a != b;
    case GX_GEQUAL:
        return a >= b;
    default:
        return true;
    }
}

// Runs both comparisons on the same alpha and joins them. The default case passes when the two
// agree, so an alpha that fails both comparisons passes there.
bool AlphaTest(const Pipe& p, int alpha)
{
    const Config& c = p.config;
    const bool a = Compare(c.alphaComp0, alpha, p.alphaRef0);
    const bool b = Compare(c.alphaComp1, alpha, p.alphaRef1);
    switch (c.alphaOp)
    {
    case GX_AOP_AND:
        return a && b;
    case GX_AOP_OR:
        return a || b;
    case GX_AOP_XOR:
        return a != b;
    default:
        return a == b;
    }
}

// Returns the weight of one channel, with src and dst in 0..1. A colour factor means the other
// side's colour, which is why the function must know whether it weighs the source or the
// destination.
float BlendFactor(int factor, bool source, const float src[4], const float dst[4], int comp)
{
    switch (factor)
    {
    case GX_BL_ZERO:
        return 0.0f;
    case GX_BL_ONE:
        return 1.0f;
    case GX_BL_SRCCLR: // destination colour as a source factor
        return source ? dst[comp] : src[comp];
    case GX_BL_INVSRCCLR:
        return 1.0f - (source ? dst[comp] : src[comp]);
    case GX_BL_SRCALPHA:
        return src[3];
    case GX_BL_INVSRCALPHA:
        return 1.0f - src[3];
    case GX_BL_DSTALPHA:
        return dst[3];
    default:
        return 1.0f - dst[3];
    }
}

// The inverting operations set the bits above the low eight too, so the result may be negative and
// the caller must mask it: ~0x0F & 255 is 0xF0.
int LogicOp(int op, int s, int d)
{
    switch (op)
    {
    case GX_LO_CLEAR:
        return 0;
    case GX_LO_AND:
        return s & d;
    case GX_LO_REVAND:
        return s & ~d;
    case GX_LO_COPY:
        return s;
    case GX_LO_INVAND:
        return ~s & d;
    case GX_LO_NOOP:
        return d;
    case GX_LO_XOR:
        return s ^ d;
    case GX_LO_OR:
        return s | d;
    case GX_LO_NOR:
        return ~(s | d);
    case GX_LO_EQUIV:
        return ~(s ^ d);
    case GX_LO_INV:
        return ~d;
    case GX_LO_REVOR:
        return s | ~d;
    case GX_LO_INVCOPY:
        return ~s;
    case GX_LO_INVOR:
        return ~s | d;
    case GX_LO_NAND:
        return ~(s & d);
    default:
        return 255;
    }
}

// Bits of each indirect value kept by the format (8, 5, 4, 3).
int IndirectBits(int format)
{
    return format == GX_ITF_8 ? 8 : format == GX_ITF_5 ? 5 : format == GX_ITF_4 ? 4 : 3;
}

// The bump alpha of an indirect value: the bits the format leaves out (the top
// five of an 8-bit value).
int IndirectBumpAlpha(int format, int value)
{
    // These are the high bits IndirectBits does not count as offset. The value 0xB5 in the 5-bit
    // format has offset bits 0x15 and a bump alpha of 0xA0.
    return format == GX_ITF_8 ? (value & 0xF8) : (value & ~((1 << IndirectBits(format)) - 1)) & 0xF8;
}

// Drops a channel to `bits` bits and widens it again by repeating its top bits below, so that full
// intensity stays 255. With 5 bits, 200 becomes q = 25 and then 200 | 6 = 206. The second shift
// needs `bits` to be 4 to 8.
int QuantiseChannel(int v, int bits)
{
    const int q = v >> (8 - bits);
    return (q << (8 - bits)) | (q >> (2 * bits - 8));
}

} // namespace

// The frame buffer starts black with alpha 0 and every depth at the farthest 24-bit value, so the
// first surface drawn with a "less" test passes wherever it is nearer than that.
Reference::Reference()
    : color_(size_t(kEfbWidth) * kEfbHeight * 4, 0), depth_(size_t(kEfbWidth) * kEfbHeight, 0x00FFFFFF),
      ties_(size_t(kEfbWidth) * kEfbHeight, 0)
{
}

// Drawing sets these marks and does not take them back, so they build up over several draws until
// this call.
void Reference::ClearEdgeTies()
{
    std::fill(ties_.begin(), ties_.end(), 0);
}

// The result keeps a pointer to `v`, through which RasterTriangle reads colours and texture
// coordinates, so the vertex must outlive it. 1/w is kept because the perspective correction needs
// it after the divide.
Reference::ScreenVertex Reference::ToScreen(const Pipe& pipe, const Vertex& v) const
{
    float window[3];
    WindowPosition(pipe, v.clip, window);
    ScreenVertex s;
    s.x = window[0];
    s.y = window[1];
    s.z = window[2];
    s.invW = 1.0f / v.clip[3];
    s.v = &v;
    return s;
}

void Reference::Draw(const Pipe& pipe, const DrawCall& draw)
{
    // All vertices are processed up front because strips, fans and quads use the same vertex in
    // several triangles.
    std::vector<Vertex> verts(draw.count);
    for (uint32_t i = 0; i < draw.count; ++i)
        verts[i] = ProcessVertex(pipe, *draw.layout, draw.vertices + size_t(i) * draw.layout->stride);
    const uint32_t n = draw.count;
    switch (draw.prim)
    {
    case GX_TRIANGLES:
        // Corners left over at the end are dropped: seven vertices make two triangles. The bound
        // is written i + 2 < n because n is unsigned and n - 2 would wrap round for fewer than two
        // vertices.
        for (uint32_t i = 0; i + 2 < n; i += 3)
            DrawTriangle(pipe, &verts[i], &verts[i + 1], &verts[i + 2]);
        break;
    case GX_TRIANGLESTRIP:
        for (uint32_t i = 0; i + 2 < n; ++i)
        {
            // A strip turns the other way with every triangle. Swapping the first two corners of
            // the odd ones, so that four vertices give 0 1 2 and 2 1 3, keeps one winding; without
            // it culling would drop every other triangle.
            if (i % 2 == 0)
                DrawTriangle(pipe, &verts[i], &verts[i + 1], &verts[i + 2]);
            else
                DrawTriangle(pipe, &verts[i + 1], &verts[i], &verts[i + 2]);
        }
        break;
    case GX_TRIANGLEFAN:
        for (uint32_t i = 1; i + 1 < n; ++i)
            DrawTriangle(pipe, &verts[0], &verts[i], &verts[i + 1]);
        break;
    case GX_QUADS:
        for (uint32_t i = 0; i + 3 < n; i += 4)
        {
            // Both halves share the diagonal from corner 0 to corner 2. The edge rule in
            // RasterTriangle gives a pixel centre on it to one of them, so blending does not hit
            // it twice.
            DrawTriangle(pipe, &verts[i], &verts[i + 1], &verts[i + 2]);
            DrawTriangle(pipe, &verts[i], &verts[i + 2], &verts[i + 3]);
        }
        break;
    case GX_LINES:
        for (uint32_t i = 0; i + 1 < n; i += 2)
            DrawLine(pipe, verts[i], verts[i + 1]);
        break;
    case GX_LINESTRIP:
        for (uint32_t i = 0; i + 1 < n; ++i)
            DrawLine(pipe, verts[i], verts[i + 1]);
        break;
    case GX_POINTS:
        for (const Vertex& v : verts)
            DrawPoint(pipe, v);
        break;
    default:
        break;
    }
}

namespace {

// Where a vertex is inside the near (z >= -w) and far (z <= 0) planes: the
// distance to plane 0 or 1, not negative inside.
float PlaneDistance(const Reference::Vertex& v, int plane)
{
    return plane == 0 ? v.clip[2] + v.clip[3] : -v.clip[2];
}

// The vertex at t from p to q.
Reference::Vertex LerpVertex(const Reference::Vertex& p, const Reference::Vertex& q, float t)
{
    // Everything is interpolated in clip space, before the divide by w, where colours and
    // coordinates are still linear along the edge. The counts span whole arrays: two colours of
    // four channels and eight texture coordinates of three components.
    Reference::Vertex m;
    auto lerp = [t](const float* x, const float* y, float* o, int n) {
        for (int k = 0; k < n; ++k)
            o[k] = x[k] + (y[k] - x[k]) * t;
    };
    lerp(p.clip, q.clip, m.clip, 4);
    lerp(&p.color[0][0], &q.color[0][0], &m.color[0][0], 8);
    lerp(&p.colorTie[0][0], &q.colorTie[0][0], &m.colorTie[0][0], 8);
    lerp(&p.tex[0][0], &q.tex[0][0], &m.tex[0][0], 24);
    return m;
}

} // namespace

// Draws a point as a square around its centre. A centre beyond the near or far plane drops the
// whole point. All four corners share the centre's attributes, so colour and coordinates are
// constant over the square, and it goes straight to RasterTriangle without face culling.
void Reference::DrawPoint(const Pipe& pipe, const Vertex& v)
{
    if (PlaneDistance(v, 0) < 0.0f || PlaneDistance(v, 1) < 0.0f)
        return;
    const ScreenVertex c = ToScreen(pipe, v);
    const float h = 0.5f * std::max(1.0f, pipe.pointSize);
    ScreenVertex corners[4] = {c, c, c, c};
    const float dx[4] = {-h, h, h, -h}, dy[4] = {-h, -h, h, h};
    for (int i = 0; i < 4; ++i)
    {
        corners[i].x += dx[i];
        corners[i].y += dy[i];
    }
    RasterTriangle(pipe, corners[0], corners[1], corners[2]);
    RasterTriangle(pipe, corners[0], corners[2], corners[3]);
}

// Draws a line as a quad of two triangles: clips both ends against the near and far planes, widens
// the line across its main direction and marks the pixels around its ends as ties.
void Reference::DrawLine(const Pipe& pipe, const Vertex& a, const Vertex& b)
{
    Vertex ends[2] = {a, b};
    for (int plane = 0; plane < 2; ++plane)
    {
        // The end that lies outside moves to the crossing. With distances -1 and 3 the parameter
        // is -1 / (-1 - 3) = 0.25, a quarter of the way towards the inner end. The second plane
        // works on the ends the first one left.
        const float d0 = PlaneDistance(ends[0], plane), d1 = PlaneDistance(ends[1], plane);
        if (d0 < 0.0f && d1 < 0.0f)
            return;
        if (d0 < 0.0f)
            ends[0] = LerpVertex(ends[0], ends[1], d0 / (d0 - d1));
        else if (d1 < 0.0f)
            ends[1] = LerpVertex(ends[1], ends[0], d1 / (d1 - d0));
    }
    const ScreenVertex s0 = ToScreen(pipe, ends[0]), s1 = ToScreen(pipe, ends[1]);
    // A line that runs mostly sideways is widened up and down, any other one left and right, so
    // its width is measured along an axis and not at right angles to the line. The signs below
    // make corners 0 to 3 go round the quad, as the two triangles need.
    const bool xMajor = std::fabs(s1.x - s0.x) >= std::fabs(s1.y - s0.y);
    const float h = 0.5f * std::max(1.0f, pipe.lineWidth);
    ScreenVertex corners[4] = {s0, s0, s1, s1};
    for (int i = 0; i < 4; ++i)
    {
        const float side = i == 0 || i == 3 ? -h : h;
        (xMajor ? corners[i].y : corners[i].x) += side;
    }
    RasterTriangle(pipe, corners[0], corners[1], corners[2]);
    RasterTriangle(pipe, corners[0], corners[2], corners[3]);
    // GL decides the end pixels by its own rule (diamond exit): not compared.
    for (const ScreenVertex& end : {s0, s1})
    {
        // Only ends on the frame buffer (or just off it) have pixels to mark.
        auto pixel = [](float at) { return ClampToInt(std::floor(at), -2, kEfbWidth + 2, -2); };
        // Positions far off the frame buffer, or that are no number, are held just outside it.
        // That keeps the loops below short, and the bounds check then rejects their pixels.
        const int major = pixel(xMajor ? end.x : end.y);
        const float minor = xMajor ? end.y : end.x;
        // The marked block covers one pixel either side of the end along the line, and the line's
        // width plus one pixel either side across it.
        for (int m = pixel(minor - h) - 1; m <= pixel(minor + h) + 1; ++m)
        {
            for (int k = major - 1; k <= major + 1; ++k)
            {
                const int x = xMajor ? k : m, y = xMajor ? m : k;
                if (x >= 0 && y >= 0 && x < kEfbWidth && y < kEfbHeight)
                    ties_[size_t(y) * kEfbWidth + x] = 1;
            }
        }
    }
}

// Clips the triangle in clip space, culls it by its winding on the screen and hands what is left
// to RasterTriangle. The left, right, top and bottom sides are not clipped here; the pixel bounds
// in RasterTriangle limit those.
void Reference::DrawTriangle(const Pipe& pipe, const Vertex* a, const Vertex* b, const Vertex* c)
{
    // Clip against the near (z >= -w) and far (z <= 0) planes.
    std::vector<Vertex> poly = {*a, *b, *c};
    for (int plane = 0; plane < 2; ++plane)
    {
        // Goes round the polygon edge by edge, keeping each corner inside the plane and adding a
        // point where an edge crosses it. One corner outside turns a triangle into four corners,
        // two corners outside leave three.
        std::vector<Vertex> out;
        for (size_t i = 0; i < poly.size(); ++i)
        {
            const Vertex& p = poly[i];
            const Vertex& q = poly[(i + 1) % poly.size()];
            const float dp = PlaneDistance(p, plane), dq = PlaneDistance(q, plane);
            if (dp >= 0.0f)
                out.push_back(p);
            // The distances have opposite signs here, so the parameter lies between 0 and 1: 1 and
            // -3 give 1 / 4, a quarter of the way from p to q.
            if ((dp >= 0.0f) != (dq >= 0.0f))
                out.push_back(LerpVertex(p, q, dp / (dp - dq)));
        }
        poly.swap(out);
        if (poly.size() < 3)
            return;
    }
    std::vector<ScreenVertex> s;
    for (const Vertex& v : poly)
        s.push_back(ToScreen(pipe, v));
    // Face: positive area on the screen (rows down) is clockwise, the front.
    const float area = (s[1].x - s[0].x) * (s[2].y - s[0].y) - (s[2].x - s[0].x) * (s[1].y - s[0].y);
    if (pipe.cullMode == GX_CULL_ALL || (pipe.cullMode == GX_CULL_BACK && area < 0.0f) ||
        (pipe.cullMode == GX_CULL_FRONT && area > 0.0f))
        return;
    // The clipped polygon is convex, so a fan from its first corner covers it without overlap. Two
    // planes can add a corner each, which makes at most five corners and three triangles.
    for (size_t i = 1; i + 1 < s.size(); ++i)
        RasterTriangle(pipe, s[0], s[i], s[i + 1]);
}

void Reference::RasterTriangle(const Pipe& pipe, const ScreenVertex& a0, const ScreenVertex& b0,
                               const ScreenVertex& c0)
{
    // Fixed point, 8 bits below the pixel, within a guard band of 2^20 pixels
    // about the frame buffer, so that the edge products fit 64 bits; order
    // the corners for positive area. A corner that is no number draws nothing.
    static constexpr double kGuardBand = 1 << 20;
    // A position of 10.5 becomes 2688. At the guard band a coordinate is 2^28, a difference of two
    // at most 2^29 and a product of two differences at most 2^58, which leaves room for the
    // subtraction in the edge tests.
    auto fixedPoint = [](float v) {
        return static_cast<int64_t>(std::llround(std::clamp(double(v), -kGuardBand, kGuardBand) * 256.0));
    };
    const ScreenVertex* v[3] = {&a0, &b0, &c0};
    int64_t X[3], Y[3];
    for (int i = 0; i < 3; ++i)
    {
        if (std::isnan(v[i]->x) || std::isnan(v[i]->y))
            return;
        X[i] = fixedPoint(v[i]->x);
        Y[i] = fixedPoint(v[i]->y);
    }
    // Twice the signed area of the snapped corners. Zero means the corners fell on one line after
    // snapping, and then there is no inside to fill.
    int64_t area = (X[1] - X[0]) * (Y[2] - Y[0]) - (X[2] - X[0]) * (Y[1] - Y[0]);
    if (area == 0)
        return;
    if (area < 0)
    {
        // All three arrays are swapped together so that each corner keeps its own attributes. Once
        // the area is positive, inside means a positive value for all three edges in the loop
        // below.
        std::swap(v[1], v[2]);
        std::swap(X[1], X[2]);
        std::swap(Y[1], Y[2]);
        area = -area;
    }
    const Scissor& sc = pipe.scissor;
    // The scissor box is shifted by its offset and cut to the frame buffer. The pixel bounds below
    // stay within it, which is what keeps the writes to ties_, color_ and depth_ in range.
    const int sx0 = std::max(0, sc.left - pipe.scissorOffsetX), sy0 = std::max(0, sc.top - pipe.scissorOffsetY);
    const int sx1 = std::min(kEfbWidth, sc.left - pipe.scissorOffsetX + sc.width);
    const int sy1 = std::min(kEfbHeight, sc.top - pipe.scissorOffsetY + sc.height);
    const int64_t minX = std::min({X[0], X[1], X[2]}), maxX = std::max({X[0], X[1], X[2]});
    const int64_t minY = std::min({Y[0], Y[1], Y[2]}), maxY = std::max({Y[0], Y[1], Y[2]});
    // The shift by 8 rounds down to whole pixels, for negative positions too. The extra column and
    // row cost little, since every pixel centre is still tested against the edges.
    const int px0 = std::max<int64_t>(sx0, minX >> 8), px1 = std::min<int64_t>(sx1 - 1, (maxX >> 8) + 1);
    const int py0 = std::max<int64_t>(sy0, minY >> 8), py1 = std::min<int64_t>(sy1 - 1, (maxY >> 8) + 1);

    // Barycentric weights in floats from the unsnapped corners.
    const double fx[3] = {v[0]->x, v[1]->x, v[2]->x}, fy[3] = {v[0]->y, v[1]->y, v[2]->y};
    const double farea = (fx[1] - fx[0]) * (fy[2] - fy[0]) - (fx[2] - fx[0]) * (fy[1] - fy[0]);
    const Config& cfg = pipe.config;
    // Texture coordinates at the neighbouring pixels are worked out when some loaded map uses mip
    // levels. Otherwise their arrays stay zero, which ShadePixel takes as no derivative, leaving
    // rho at 0.
    const bool mips = [&] {
        for (const TexMapState& m : pipe.texMaps)
        {
            if (m.loaded && m.obj.minFilter >= GX_NEAR_MIP_NEAR)
                return true;
        }
        return false;
    }();

    // The colours are interpolated as stored and with their lit rounding ties.
    auto interpolate = [&](double x, double y, float& depth, float color[2][4], float colorTie[2][4],
                           float tex[8][3]) {
        double w[3];
        for (int i = 0; i < 3; ++i)
        {
            const int j = (i + 1) % 3, k = (i + 2) % 3;
            // Each weight is the area opposite its corner over the whole. For corners (0,0),
            // (4,0), (0,4) and the point (1,1), the weights are 8/16, 4/16 and 4/16. Coverage uses
            // the snapped corners and this the unsnapped ones, so a weight may fall slightly
            // outside 0..1 at an edge.
            w[i] = ((fx[k] - fx[j]) * (y - fy[j]) - (fy[k] - fy[j]) * (x - fx[j])) / farea;
        }
        // Depth has already been divided by w and is linear on the screen, so it takes the plain
        // weights.
        depth = static_cast<float>(w[0] * v[0]->z + w[1] * v[1]->z + w[2] * v[2]->z);
        double pw[3], sum = 0.0;
        for (int i = 0; i < 3; ++i)
        {
            // Colours and coordinates are linear before the divide, not on the screen. Weighting
            // by 1/w and scaling the sum back to 1 corrects for perspective; with equal w at all
            // corners it changes nothing.
            pw[i] = w[i] * v[i]->invW;
            sum += pw[i];
        }
        for (double& p : pw)
            p /= sum;
        for (int ch = 0; ch < 2; ++ch)
        {
            for (int k = 0; k < 4; ++k)
            {
                color[ch][k] = static_cast<float>(pw[0] * v[0]->v->color[ch][k] + pw[1] * v[1]->v->color[ch][k] +
                                                  pw[2] * v[2]->v->color[ch][k]);
                colorTie[ch][k] = static_cast<float>(pw[0] * v[0]->v->colorTie[ch][k] +
                                                     pw[1] * v[1]->v->colorTie[ch][k] +
                                                     pw[2] * v[2]->v->colorTie[ch][k]);
            }
        }
        // Entries from numTexGens on are left unset, so a reader must check the index first, as
        // the stage loop in ShadePixel does with hasCoord.
        for (int t = 0; t < cfg.numTexGens; ++t)
        {
            for (int k = 0; k < 3; ++k)
                tex[t][k] = static_cast<float>(pw[0] * v[0]->v->tex[t][k] + pw[1] * v[1]->v->tex[t][k] +
                                               pw[2] * v[2]->v->tex[t][k]);
        }
    };

    for (int py = py0; py <= py1; ++py)
    {
        for (int px = px0; px <= px1; ++px)
        {
            // The centre of the pixel in 1/256 steps: pixel 3 is tested at 3 * 256 + 128 = 896.
            const int64_t cx = (int64_t(px) << 8) + 128, cy = (int64_t(py) << 8) + 128;
            bool inside = true, tie = false;
            for (int i = 0; i < 3 && inside; ++i)
            {
                const int j = (i + 1) % 3;
                // Positive when the centre lies on the inner side of the edge from corner i to
                // corner j, zero when it lies exactly on it. Integers make the zero exact, which
                // the ownership rule below depends on.
                const int64_t e = (X[j] - X[i]) * (cy - Y[i]) - (Y[j] - Y[i]) * (cx - X[i]);
                if (e == 0)
                {
                    // On the edge: owned by top and left edges (screen rows down).
                    tie = true;
                    // Two triangles of the same winding run along a shared edge in opposite
                    // directions, so this holds for one of them and a pixel on the edge is neither
                    // drawn twice nor left out.
                    const bool topOrLeft = (Y[j] == Y[i] && X[j] > X[i]) || Y[j] < Y[i];
                    inside = topOrLeft;
                }
                else
                    inside = e > 0;
            }
            if (!inside)
                continue;
            float depth, color[2][4], colorTie[2][4], tex[8][3];
            float dxTex[8][3] = {}, dyTex[8][3] = {};
            interpolate(px + 0.5, py + 0.5, depth, color, colorTie, tex);
            // A colour that rounds apart with a lit vertex colour's tie, or
            // that GL's float interpolation may put on the other side of the
            // middle between two steps.
            for (int ch = 0; ch < 2; ++ch)
            {
                for (int k = 0; k < 4; ++k)
                {
                    const float c = color[ch][k];
                    tie |= std::floor(c + 0.5f) != std::floor(colorTie[ch][k] + 0.5f) ||
                           std::fabs(c - std::floor(c) - 0.5f) < kColorTie;
                }
            }
            if (tie)
                ties_[size_t(py) * kEfbWidth + px] = 1;
            // The plane replaces the interpolated depth, evaluated at the pixel centre in
            // frame-buffer pixels, so the depth test and fog use it too.
            if (cfg.coPlanar)
                depth = pipe.zPlane[0] * (px + 0.5f) + pipe.zPlane[1] * (py + 0.5f) + pipe.zPlane[2];
            if (mips)
            {
                // These are the coordinates one pixel to the right and one pixel down, not
                // differences; ShadePixel takes the differences after dividing by the third
                // component. The depth and colours that come with them are dropped.
                float d, c2[2][4], t2[2][4];
                interpolate(px + 1.5, py + 0.5, d, c2, t2, dxTex);
                interpolate(px + 0.5, py + 1.5, d, c2, t2, dyTex);
            }
            ShadePixel(pipe, px, py, depth, color, tex, dxTex, dyTex);
        }
    }
}

// Takes one covered pixel through the depth test, indirect lookups, combiner stages, alpha test,
// fog, reduction to the format and blending, then writes it. Both tests return before anything is
// written, so a pixel that fails leaves colour and depth as they were.
void Reference::ShadePixel(const Pipe& pipe, int x, int y, float depth, const float color[2][4],
                           const float tex[8][3], const float texDx[8][3], const float texDy[8][3])
{
    const Config& cfg = pipe.config;
    const size_t at = size_t(y) * kEfbWidth + x;
    // Depth 0..1 is scaled to 24 bits in double, since the product needs more digits than a float
    // keeps: 0.5 becomes 8388608. The clamp takes in interpolated values slightly beyond either
    // end.
    const uint32_t z24 = static_cast<uint32_t>(std::clamp(std::lround(double(depth) * 16777215.0), 0l, 16777215l));
    if (pipe.zEnable && !Compare(pipe.zFunc, static_cast<int>(z24), static_cast<int>(depth_[at])))
        return;

    int ras[2][4];
    for (int ch = 0; ch < 2; ++ch)
    {
        for (int k = 0; k < 4; ++k)
            ras[ch][k] = ClampToInt(std::floor(color[ch][k] + 0.5f), 0, 255, 0);
    }

    RefRegs regs;
    for (int r = 0; r < 4; ++r)
    {
        // The registers start from the pipe's values for every pixel, so nothing a stage writes
        // carries over to the next pixel.
        const GXColorS10& c = pipe.tevReg[r];
        regs.c[r][0] = c.r;
        regs.c[r][1] = c.g;
        regs.c[r][2] = c.b;
        regs.c[r][3] = c.a;
    }

    // Indirect lookups: one per indirect stage.
    int indValue[4][3] = {};
    for (int i = 0; i < cfg.numIndStages; ++i)
    {
        const IndStageConfig& ind = cfg.ind[i];
        // An indirect stage without a texture leaves its value at 0, so the stages that use it see
        // no lookup result.
        const DecodedTexture* t = TextureFor(pipe, ind.texMap);
        if (!t)
            continue;
        const float* tc = tex[ind.texCoord];
        const float q = std::fabs(tc[2]) < 1e-20f ? 1e-20f : tc[2];
        const float u = tc[0] / q / float(1 << ind.scaleS), v = tc[1] / q / float(1 << ind.scaleT);
        const Picture* copy = nullptr;
        if (t->fromCopy)
        {
            // A texture made by a frame-buffer copy is looked up by its destination, the key
            // CopyTexture stored it under. If no such picture is held, the decoded levels are
            // sampled instead.
            auto it = copies_.find(reinterpret_cast<const void*>(t->key));
            copy = it != copies_.end() ? &it->second : nullptr;
        }
        int rgba[4];
        ReferenceSampler::Sample(*t, pipe.texMaps[ind.texMap].obj, copy, u, v, 0.0f, rgba);
        // s, t, u from the texture's alpha, blue and green.
        indValue[i][0] = rgba[3];
        indValue[i][1] = rgba[2];
        indValue[i][2] = rgba[1];
    }

    float prevOffset[2] = {0.0f, 0.0f}; // texels, carried by "add previous"
    int bumpAlpha = 0;
    for (int s = 0; s < cfg.numTevStages; ++s)
    {
        const TevStageConfig& st = cfg.tev[s];
        // A stage without a texture sees full white and full alpha, so multiplying by its texture
        // input leaves the other input unchanged.
        int texc[4] = {255, 255, 255, 255};
        const bool hasCoord = st.texCoord != GX_TEXCOORD_NULL && st.texCoord < cfg.numTexGens;
        const DecodedTexture* t = st.texMap != GX_TEXMAP_NULL ? TextureFor(pipe, st.texMap) : nullptr;
        const bool indirect = st.indMtx != GX_ITM_OFF || st.indWrapS != GX_ITW_OFF || st.indWrapT != GX_ITW_OFF ||
                              st.indAddPrev;
        float size[2] = {1.0f, 1.0f};
        if (t)
        {
            size[0] = float(t->width);
            size[1] = float(t->height);
        }
        float coord[2] = {0.0f, 0.0f}; // texels
        float rho = 0.0f;
        if (hasCoord)
        {
            const float* tc = tex[st.texCoord];
            const float q = std::fabs(tc[2]) < 1e-20f ? 1e-20f : tc[2];
            // The coordinate is kept in texels from here on because the indirect offsets and wraps
            // below are in texels. It is divided by the size again just before sampling.
            coord[0] = tc[0] / q * size[0];
            coord[1] = tc[1] / q * size[1];
            const float* dx = texDx[st.texCoord];
            const float* dy = texDy[st.texCoord];
            if (dx[2] != 0.0f && dy[2] != 0.0f)
            {
                // The distance in texels to the coordinate one pixel right and one pixel down. The
                // longer step becomes rho, so a surface stretched one way picks its level by the
                // direction that shrinks most.
                const float ux = (dx[0] / dx[2]) * size[0] - coord[0], vx = (dx[1] / dx[2]) * size[1] - coord[1];
                const float uy = (dy[0] / dy[2]) * size[0] - coord[0], vy = (dy[1] / dy[2]) * size[1] - coord[1];
                rho = std::max(std::sqrt(ux * ux + vx * vx), std::sqrt(uy * uy + vy * vy));
            }
        }
        if (indirect && cfg.numIndStages > 0)
        {
            // The stage number is held to the last active indirect stage, so a higher one reads
            // that stage's value.
            const int* raw = indValue[std::min<int>(st.indStage, cfg.numIndStages - 1)];
            const int bits = IndirectBits(st.indFormat);
            int iv[3];
            for (int k = 0; k < 3; ++k)
            {
                // The low bits are the offset; the bias then centres the 8-bit format and adds 1
                // in the others. A raw 200 becomes 200 - 128 = 72 with 8 bits, and 200 & 31 = 8,
                // then 9, with 5 bits.
                iv[k] = raw[k] & ((1 << bits) - 1);
                if (st.indBias & (1 << k))
                    iv[k] += st.indFormat == GX_ITF_8 ? -128 : 1;
            }
            // The bump alpha comes from the raw value, before masking and bias. It keeps its value
            // for later stages until another stage selects a new one.
            if (st.indAlpha != GX_ITBA_OFF)
                bumpAlpha = IndirectBumpAlpha(st.indFormat, raw[st.indAlpha - 1]);
            float offset[2] = {0.0f, 0.0f};
            if (st.indMtx >= GX_ITM_0 && st.indMtx <= GX_ITM_2)
            {
                const int m = st.indMtx - GX_ITM_0;
                // The matrix result is scaled by a power of two and is in texels: a row of 0.5, 0,
                // 0 with the value 72 and exponent 1 moves the coordinate by 72.
                const float scale = std::ldexp(1.0f, pipe.indScaleExp[m]);
                for (int r = 0; r < 2; ++r)
                    offset[r] = (pipe.indMtx[m][r][0] * iv[0] + pipe.indMtx[m][r][1] * iv[1] +
                                 pipe.indMtx[m][r][2] * iv[2]) * scale;
            }
            else if (st.indMtx >= GX_ITM_S0)
            {
                // Dynamic matrices scale the stage's own coordinate by S or T.
                const bool sMatrix = st.indMtx <= GX_ITM_S2;
                const int m = (st.indMtx - (sMatrix ? GX_ITM_S0 : GX_ITM_T0));
                // The division by 256 makes the value a fraction of the coordinate: 128 with
                // exponent 0 gives an offset of half the coordinate. The coordinate is read here
                // before the wrap below changes it.
                const float scale = std::ldexp(1.0f, pipe.indScaleExp[m]) / 256.0f;
                const int k = sMatrix ? iv[0] : iv[1];
                offset[0] = coord[0] * k * scale;
                offset[1] = coord[1] * k * scale;
            }
            const int wraps[2] = {st.indWrapS, st.indWrapT};
            for (int i = 0; i < 2; ++i)
            {
                // The wrap acts on the stage's own coordinate and must come before the offset is
                // added, or the offset would be wrapped too. The first wrap setting keeps 256
                // texels and each later one half as many: 300 becomes 44 under 256.
                if (wraps[i] == GX_ITW_0)
                    coord[i] = 0.0f;
                else if (wraps[i] != GX_ITW_OFF)
                    coord[i] = std::fmod(coord[i], float(256 >> (wraps[i] - 1)));
                if (st.indAddPrev)
                    offset[i] += prevOffset[i];
                coord[i] += offset[i];
                // The total offset is kept, not the coordinate, so a chain of stages that add the
                // previous one sums their offsets. A stage that does no indirect work breaks the
                // chain by setting it back to zero.
                prevOffset[i] = offset[i];
            }
        }
        else
            prevOffset[0] = prevOffset[1] = 0.0f;

        if (t)
        {
            const Picture* copy = nullptr;
            if (t->fromCopy)
            {
                auto it = copies_.find(reinterpret_cast<const void*>(t->key));
                copy = it != copies_.end() ? &it->second : nullptr;
            }
            int raw[4];
            // Dividing by the decoded texture's size gives normalised coordinates, which Level
            // scales by the size of the picture it reads. A copy whose size differs from the
            // decoded texture is therefore still covered from edge to edge.
            ReferenceSampler::Sample(*t, pipe.texMaps[st.texMap].obj, copy, coord[0] / size[0], coord[1] / size[1],
                                     rho, raw);
            // The stage's swap table names the source channel for each output channel; a row of 0,
            // 0, 0, 3 spreads red over all three colours and keeps alpha.
            for (int k = 0; k < 4; ++k)
                texc[k] = raw[cfg.swapTable[st.texSwap][k]];
        }
        // A stage whose channel matches none of the cases below gets 0 in all four components. The
        // bump cases fill alpha alone; the second repeats the top three bits at the bottom, so 248
        // becomes 255.
        int rasc[4] = {0, 0, 0, 0};
        if (st.channel == GX_COLOR0A0 || st.channel == GX_COLOR0 || st.channel == GX_ALPHA0 ||
            st.channel == GX_COLOR1A1 || st.channel == GX_COLOR1 || st.channel == GX_ALPHA1)
        {
            const int ch = st.channel == GX_COLOR1A1 || st.channel == GX_COLOR1 || st.channel == GX_ALPHA1 ? 1 : 0;
            for (int k = 0; k < 4; ++k)
                rasc[k] = ras[ch][cfg.swapTable[st.rasSwap][k]];
        }
        else if (st.channel == GX_ALPHA_BUMP)
            rasc[3] = bumpAlpha;
        else if (st.channel == GX_ALPHA_BUMPN)
            rasc[3] = bumpAlpha | (bumpAlpha >> 5);

        int out[4];
        // The rows are the four combiner inputs a, b, c and d. The full set is kept because the
        // compares on packed values need all channels of a and b, and the alpha part below reads
        // them again.
        int in[4][3];
        for (int i = 0; i < 4; ++i)
        {
            for (int k = 0; k < 3; ++k)
                in[i][k] = ColorInput(st.colorIn[i], k, regs, texc, rasc, SelectKonstColor(pipe, st.kcsel, k));
        }
        for (int k = 0; k < 3; ++k)
        {
            if (st.color.op <= GX_TEV_SUB)
                out[k] = TevCombine(in[0][k], in[1][k], in[2][k], in[3][k], st.color.op, st.color.bias, st.color.scale,
                                    st.color.clamp);
            else
            {
                // Compare operations come in pairs whose low bit tells equal from greater. The
                // RGB8 kind decides each channel for itself; the others make one decision for all
                // three from the packed keys.
                const bool eq = st.color.op & 1;
                bool pass;
                if (st.color.op >= GX_TEV_COMP_RGB8_GT)
                    pass = eq ? (in[0][k] & 255) == (in[1][k] & 255) : (in[0][k] & 255) > (in[1][k] & 255);
                else
                {
                    const int ka = CompareKey(st.color.op, in[0]), kb = CompareKey(st.color.op, in[1]);
                    pass = eq ? ka == kb : ka > kb;
                }
                // The result is d, plus c when the comparison holds. Only the low 8 bits of c
                // count, while d keeps its sign and full range.
                const int v = in[3][k] + (pass ? (in[2][k] & 255) : 0);
                out[k] = st.color.clamp ? std::clamp(v, 0, 255) : std::clamp(v, -1024, 1023);
            }
        }
        int ain[4];
        for (int i = 0; i < 4; ++i)
            ain[i] = AlphaInput(st.alphaIn[i], regs, texc, rasc, SelectKonstAlpha(pipe, st.kasel));
        if (st.alpha.op <= GX_TEV_SUB)
            out[3] = TevCombine(ain[0], ain[1], ain[2], ain[3], st.alpha.op, st.alpha.bias, st.alpha.scale,
                                st.alpha.clamp);
        else
        {
            const bool eq = st.alpha.op & 1;
            bool pass;
            if (st.alpha.op >= GX_TEV_COMP_A8_GT)
                pass = eq ? (ain[0] & 255) == (ain[1] & 255) : (ain[0] & 255) > (ain[1] & 255);
            else
            {
                // R8, GR16 and BGR24 compares read the colour inputs a and b.
                const int ka = CompareKey(st.alpha.op, in[0]), kb = CompareKey(st.alpha.op, in[1]);
                pass = eq ? ka == kb : ka > kb;
            }
            const int v = ain[3] + (pass ? (ain[2] & 255) : 0);
            out[3] = st.alpha.clamp ? std::clamp(v, 0, 255) : std::clamp(v, -1024, 1023);
        }
        // Results are stored after both the colour and the alpha part have read their inputs, so a
        // stage may use a register it also writes and sees the old value in both parts.
        for (int k = 0; k < 3; ++k)
            regs.c[st.color.out][k] = out[k];
        regs.c[st.alpha.out][3] = out[3];
    }

    int src[4];
    // The pixel's colour is whatever the stages left in the first register. The low 8 bits are
    // taken, not a clamp, so an unclamped 256 ends as 0 and -1 as 255.
    for (int k = 0; k < 4; ++k)
        src[k] = regs.c[0][k] & 255;
    if (!AlphaTest(pipe, src[3]))
        return;

    if (cfg.fogType != GX_FOG_NONE)
    {
        // Turns depth back into the scaled eye distance GXSetFog prepared for. With near 1, far 2,
        // start 1 and end 2, A and B are 2 and C is 1: depth 0 gives 2 / 2 - 1 = 0 and depth 1
        // gives 2 / 1 - 1 = 1. Bit 3 of the type marks the orthographic kinds, which are linear in
        // depth.
        float ze = (cfg.fogType & 8) ? pipe.fogA * depth : pipe.fogA / (pipe.fogB - depth);
        if (cfg.fogRangeAdj)
        {
            // One table entry serves 32 pixels on either side of the centre, and columns past the
            // tenth use the last one. A pixel 70 columns away uses entry 2; 256 stands for a
            // factor of 1.
            const int column = std::min(9, std::abs(x - int(pipe.fogAdjCenter)) / 32);
            ze *= pipe.fogAdj[column] / 256.0f;
        }
        const float f = FogDensity(cfg.fogType, ze - pipe.fogC);
        const int f8 = ClampToInt(std::floor(f * 255.0f + 0.5f), 0, 255, 0);
        const uint8_t fc[3] = {pipe.fogColor.r, pipe.fogColor.g, pipe.fogColor.b};
        for (int k = 0; k < 3; ++k)
            src[k] = TevLerp(src[k], fc[k], f8);
    }

    if (cfg.pixelFmt == GX_PF_RGBA6_Z24)
    {
        for (int& c : src)
            c = QuantiseChannel(c, 6);
    }
    else if (cfg.pixelFmt == GX_PF_RGB565_Z16)
    {
        src[0] = QuantiseChannel(src[0], 5);
        src[1] = QuantiseChannel(src[1], 6);
        src[2] = QuantiseChannel(src[2], 5);
    }

    uint8_t* dst = &color_[at * 4];
    int result[4] = {src[0], src[1], src[2], src[3]};
    if (pipe.blendMode == GX_BM_BLEND || pipe.blendMode == GX_BM_SUBTRACT)
    {
        // Blending works in 0..1 and is rounded back to 8 bits. Subtract ignores both factors and
        // takes the source from the destination, so 150 taken from 100 ends at 0 after the clamp.
        const float s[4] = {src[0] / 255.0f, src[1] / 255.0f, src[2] / 255.0f, src[3] / 255.0f};
        const float d[4] = {dst[0] / 255.0f, dst[1] / 255.0f, dst[2] / 255.0f, dst[3] / 255.0f};
        for (int k = 0; k < 4; ++k)
        {
            float v;
            if (pipe.blendMode == GX_BM_SUBTRACT)
                v = d[k] - s[k];
            else
                v = s[k] * BlendFactor(pipe.blendSrc, true, s, d, k) + d[k] * BlendFactor(pipe.blendDst, false, s, d, k);
            result[k] = ClampToInt(std::floor(v * 255.0f + 0.5f), 0, 255, 0);
        }
    }
    else if (pipe.blendMode == GX_BM_LOGIC)
    {
        // The operation works on the bits of the 8-bit values, alpha included; the mask drops the
        // high bits that inversion sets.
        for (int k = 0; k < 4; ++k)
            result[k] = LogicOp(pipe.logicOp, src[k], dst[k]) & 255;
    }
    // The written alpha: a constant with destination alpha; none in RGB formats.
    if (pipe.dstAlphaEnable)
        result[3] = pipe.dstAlpha;
    // Colour, alpha and depth each have their own switch. The constant alpha above was put in
    // after blending, so the blend factors still used the source's own alpha.
    if (pipe.colorUpdate)
    {
        for (int k = 0; k < 3; ++k)
            dst[k] = static_cast<uint8_t>(result[k]);
    }
    // The other formats keep no alpha, so the stored value stays as it was there, whatever
    // alphaUpdate says.
    if (cfg.pixelFmt == GX_PF_RGBA6_Z24 && pipe.alphaUpdate)
        dst[3] = static_cast<uint8_t>(result[3]);
    // Depth needs the test enabled as well as the update flag. As this comes after the alpha test,
    // pixels cut out by alpha do not hide what is drawn behind them later.
    if (pipe.zEnable && pipe.zUpdate)
        depth_[at] = z24;
}

// Fills a rectangle of left, top, width and height with the pipe's clear colour and depth. The
// parts outside the frame buffer are cut off, so a rectangle wholly outside clears nothing.
void Reference::Clear(const Pipe& pipe, const int rect[4])
{
    const int x0 = std::clamp(rect[0], 0, kEfbWidth), y0 = std::clamp(rect[1], 0, kEfbHeight);
    const int x1 = std::clamp(rect[0] + rect[2], 0, kEfbWidth), y1 = std::clamp(rect[1] + rect[3], 0, kEfbHeight);
    const GXColor c = pipe.clearColor;
    const uint8_t a = ClearedAlpha(pipe.config.pixelFmt, c);
    for (int y = y0; y < y1; ++y)
    {
        for (int x = x0; x < x1; ++x)
        {
            uint8_t* p = &color_[(size_t(y) * kEfbWidth + x) * 4];
            p[0] = c.r;
            p[1] = c.g;
            p[2] = c.b;
            p[3] = a;
            depth_[size_t(y) * kEfbWidth + x] = pipe.clearZ;
        }
    }
}

// Reads w x h pixels into tightly packed rows. Either output may be null and is then skipped;
// GXPeekARGB and GXPeekZ each ask for one of them.
void Reference::ReadEfb(int x, int y, int w, int h, uint8_t* rgba, uint32_t* depth)
{
    for (int j = 0; j < h; ++j)
    {
        for (int i = 0; i < w; ++i)
        {
            // Pixels outside the frame buffer repeat the nearest edge pixel, so a copy rectangle
            // that reaches past it still fills its whole output.
            const int sx = std::clamp(x + i, 0, kEfbWidth - 1), sy = std::clamp(y + j, 0, kEfbHeight - 1);
            const size_t at = size_t(sy) * kEfbWidth + sx;
            if (rgba)
                std::memcpy(rgba + (size_t(j) * w + i) * 4, &color_[at * 4], 4);
            if (depth)
                depth[size_t(j) * w + i] = depth_[at];
        }
    }
}

// Stores the display picture under its destination address, where ReadDisplay finds it. A later
// copy to the same address replaces it.
void Reference::CopyDisplay(const Pipe& pipe, const void* xfb)
{
    const int w = pipe.dispSrc[2], h = pipe.dispSrc[3];
    std::vector<uint8_t> src(size_t(w) * h * 4);
    ReadEfb(pipe.dispSrc[0], pipe.dispSrc[1], w, h, src.data(), nullptr);
    Picture& out = displays_[xfb];
    out.width = w;
    out.height = DisplayCopyLines(pipe);
    out.pixels.assign(size_t(out.width) * out.height * 4, 255);
    for (int y = 0; y < out.height; ++y)
    {
        // Vertical scale: each output line from the source line at its centre.
        const int sy = std::clamp(static_cast<int>((y + 0.5f) * h / out.height), 0, h - 1);
        for (int x = 0; x < w; ++x)
        {
            std::memcpy(&out.pixels[(size_t(y) * w + x) * 4], &src[(size_t(sy) * w + x) * 4], 3);
        }
    }
}

// Reads colour and depth together, since the copy format is handled in MakeCopyTexture, and fills
// the entry for `dest`. ShadePixel samples that picture when a texture's key is this address.
void Reference::CopyTexture(const Pipe& pipe, const void* dest)
{
    const int w = pipe.texSrc[2], h = pipe.texSrc[3];
    std::vector<uint8_t> rgba(size_t(w) * h * 4);
    std::vector<uint32_t> depth(size_t(w) * h);
    ReadEfb(pipe.texSrc[0], pipe.texSrc[1], w, h, rgba.data(), depth.data());
    MakeCopyTexture(pipe, rgba.data(), depth.data(), w, h, copies_[dest]);
}

// Hands out its own copy of the picture, so later display copies do not change it. When nothing
// was copied to `xfb`, it returns false and leaves `out` alone.
bool Reference::ReadDisplay(const void* xfb, Picture& out)
{
    auto it = displays_.find(xfb);
    if (it == displays_.end())
        return false;
    out = it->second;
    return true;
}

} // namespace GX
